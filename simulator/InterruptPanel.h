#pragma once

#include <QWidget>

#include <functional>

class Machine;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;

// Debug > Interrupts: the processor's interrupt state (IE, the masks, the
// pending requests, SID and SOD) and the buttons that raise its inputs. The
// buttons drive the machine's interrupt lines, which the run thread samples
// between two instructions, so they work while a program runs and, when it is
// stopped, at the next step. TRAP and RST 7.5 are pulses (edges); RST 6.5,
// RST 5.5 and INTR are levels held while their button is down, dropped by
// the processor when it accepts them if "Until accepted" is ticked.
class InterruptPanel : public QWidget {
    Q_OBJECT
public:
    // shown: the state to show (the published copy during a run); on: the
    // kit setting.
    InterruptPanel(Machine& machine, std::function<const Machine&()> shown,
                   std::function<bool()> on, QWidget* parent);

    // The menu of the simulator window's Interrupts button: the panel and the
    // pulses with their keys.
    QMenu* MakeMenu(QWidget* owner);
    QAction* TrapAction() const { return trap_; }
    QAction* Rst75Action() const { return rst75_; }

    void Refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPushButton* LevelButton(const QString& text, int line);
    void ApplyIntrOpcode();

    Machine& machine_;
    std::function<const Machine&()> shown_;
    std::function<bool()> on_;
    bool placed_ = false;
    QLabel* off_ = nullptr;
    QLabel* ie_ = nullptr;
    QLabel* masks_ = nullptr;
    QLabel* pending_ = nullptr;
    QLabel* sod_ = nullptr;
    QCheckBox* sid_ = nullptr;
    QCheckBox* untilAccepted_ = nullptr;
    QPushButton* levels_[3] = {};
    QLineEdit* intrOpcode_ = nullptr;
    QLabel* intrError_ = nullptr;
    QAction* trap_ = nullptr;
    QAction* rst75_ = nullptr;
    QTimer* timer_ = nullptr;
};
