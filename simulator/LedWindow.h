#pragma once

#include "simulator/LedElements.h"
#include "simulator/PanelHost.h"

#include <QWidget>

#include <memory>
#include <vector>

// The kit's display: eight seven-segment digits with decimal points in groups
// of 2, 4 and 2 on a black panel, drawn from the machine's LED digits at every
// paint. A tool window of the simulator window, created hidden; its close box
// only hides it.
class LedWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int DigitCount = 8;

    LedWindow(PanelHost& host, QWidget* owner);
    ~LedWindow() override;

    const std::vector<std::unique_ptr<LedElement>>& Elements() const { return elements_; }
    // Digit i (0 to 7, left to right).
    const LedDigit& Digit(int i) const;

signals:
    // The user closed the window with its close box.
    void LedClosed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Append(std::unique_ptr<LedElement> element);

    PanelHost& host_;
    std::vector<std::unique_ptr<LedElement>> elements_;
    std::vector<const LedDigit*> digits_;
    QPoint cursor_{25, 25};
};
