#pragma once

#include "core/LptPrinter.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QWidget>

#include <memory>

class QPlainTextEdit;
class QLabel;
class QTimer;

// The printer output window: the text of the kit's print services, as
// printed, with Save As and Clear. Closing it only hides it.
//
// Prints arrive on the thread that executes the program through the sink of
// MakePrinter(), which collects them and hands them to the window thread in
// batches (one queued call outstanding at most) and never touches a widget
// itself. However much a program prints, the window keeps a bounded tail:
// the last MaxLines lines under a line that says how many went before, and
// the last KeepBytes bytes as printed for Save As.
class PrinterWindow : public QWidget {
    Q_OBJECT
public:
    // Lines kept in the view (lines longer than MaxShownLineChars count as
    // several).
    static constexpr int MaxLines = 10000;
    // Bytes as printed kept for Save As.
    static constexpr qsizetype KeepBytes = 4 * 1024 * 1024;
    // Printed bytes waiting for the window thread at most; a window that
    // falls further behind loses the oldest of them (counted as dropped).
    static constexpr qsizetype MaxPendingBytes = 4 * 1024 * 1024;
    // Batches are shown at most this often.
    static constexpr int FlushMs = 30;

    explicit PrinterWindow(QWidget* parent = nullptr);
    ~PrinterWindow() override;

    // A printer whose text goes to this window. It may outlive the window:
    // text printed after the window is gone is dropped.
    LptPrinter MakePrinter();

    // Adds printed text (window thread).
    void AppendPrinted(const QByteArray& text) { AppendBatch(text, 1, 0, 0); }
    // Adds a batch of prints, after lostBytes bytes (lostLines lines) that
    // were printed before it but never reached the window.
    void AppendBatch(const QByteArray& text, qint64 prints, qint64 lostBytes, qint64 lostLines);
    void Clear();
    // Writes the text as printed (line ends as the program sent them); false
    // with error set when the file cannot be written.
    bool SaveTo(const QString& path, QString* error = nullptr);
    // Asks for a file name and saves; failures are reported with ErrorBox.
    void SaveAs();

    // The last KeepBytes bytes printed since Clear, and how many in all.
    const QByteArray& Printed() const { return printed_; }
    qint64 TotalPrinted() const { return total_; }
    // Lines no longer shown (the first line of the view says so).
    qint64 DroppedLines() const { return droppedLines_; }
    int ShownLineCount() const;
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
    void TakePending();
    void DropOldLines(qint64 lostLines);

    std::shared_ptr<Relay> relay_;
    QPlainTextEdit* view_ = nullptr;
    QLabel* status_ = nullptr;
    QTimer* flushTimer_ = nullptr;
    QElapsedTimer sinceStart_;
    qint64 lastFlushMs_ = -1;
    QByteArray printed_;
    qint64 total_ = 0;
    qint64 prints_ = 0;
    qint64 droppedLines_ = 0;
    int column_ = 0;         // length of the view's last line
    bool noteShown_ = false; // the first line counts the dropped lines
    bool showOnOutput_ = true;
    bool placed_ = false;
};
