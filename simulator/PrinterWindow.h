#pragma once

#include "core/LptPrinter.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <memory>

class QPlainTextEdit;
class QLabel;

// The printer output window: the text of the kit's print services, as
// printed, with Save As and Clear. Closing it only hides it.
//
// Prints arrive on the thread that executes the program through the sink of
// MakePrinter(), which hands each text to the window thread with a queued
// call and never touches a widget itself.
class PrinterWindow : public QWidget {
    Q_OBJECT
public:
    explicit PrinterWindow(QWidget* parent = nullptr);
    ~PrinterWindow() override;

    // A printer whose text goes to this window. It may outlive the window:
    // text printed after the window is gone is dropped.
    LptPrinter MakePrinter();

    // Adds printed text (window thread).
    void AppendPrinted(const QByteArray& text);
    void Clear();
    // Writes the text as printed (line ends as the program sent them); false
    // with error set when the file cannot be written.
    bool SaveTo(const QString& path, QString* error = nullptr);
    // Asks for a file name and saves; failures are reported with ErrorBox.
    void SaveAs();

    const QByteArray& Printed() const { return printed_; }
    QString DisplayText() const;
    void SetShowOnOutput(bool show) { showOnOutput_ = show; }

    // The text as the view shows it: carriage returns dropped, other control
    // characters except tab and line feed as "\xNN", bytes from 0x80 as
    // Latin-1.
    static QString RenderPrinted(const QByteArray& text);

    // Name of the destination in messages ("Text printed on LPT1 goes to ...").
    static constexpr const char* DestinationName = "the printer output window";

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Relay;
    void UpdateStatus();

    std::shared_ptr<Relay> relay_;
    QPlainTextEdit* view_ = nullptr;
    QLabel* status_ = nullptr;
    QByteArray printed_;
    int prints_ = 0;
    bool showOnOutput_ = true;
    bool placed_ = false;
};
