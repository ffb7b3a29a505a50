#pragma once

#include "core/PseudoTerminal.h"

#include <QByteArray>
#include <QString>
#include <QTimer>
#include <QWidget>

class QAction;
class QKeyEvent;
class QLabel;
class QPlainTextEdit;
class QSocketNotifier;

// The built-in terminal of a kit serial port. It owns a pseudo-terminal pair
// whose program side (DevicePath) the kit opens as the port's device, shows
// every byte the program sends (printable characters as text, the others as
// hex escapes, or everything as a hex dump) and sends what the user types.
//
// It runs on the window thread only and never blocks: the master side is
// non-blocking and read when a socket notifier says bytes are there; typed
// bytes that the line cannot take yet wait until it can. Closing the window
// only hides it: the pair and what was received stay across runs.
class TerminalWindow : public QWidget {
    Q_OBJECT
public:
    // Received bytes kept for the hex view and for switching views.
    static constexpr qsizetype KeepBytes = 256 * 1024;

    explicit TerminalWindow(const QString& portName, QWidget* parent = nullptr);
    ~TerminalWindow() override;

    const QString& PortName() const { return portName_; }
    // The program's side of the pair; empty when no pair could be made.
    QString DevicePath() const;
    // Why there is no pair, when there is none.
    QString Problem() const { return problem_; }

    // Sends bytes to the program as if typed.
    void SendBytes(const QByteArray& bytes);
    // Empties the display and what was received.
    void Clear();
    void SetHexView(bool hex);
    bool IsHexView() const { return hexView_; }
    // Whether the window shows itself (without taking the focus) when the
    // program sends something while it is hidden.
    void SetShowOnOutput(bool show) { showOnOutput_ = show; }

    // The last KeepBytes bytes received since the last Clear, and how many
    // came before them.
    const QByteArray& Received() const { return received_; }
    qint64 TotalReceived() const { return total_; }
    qint64 TotalSent() const { return sent_; }
    // The text shown, once pending bytes have been drawn.
    QString DisplayText();
    QPlainTextEdit* View() const { return view_; }

    // Printable ASCII as text, a backslash as "\\", every other byte as
    // "\xNN" (upper-case hex); a line break follows each "\x0A".
    static QString RenderText(const QByteArray& bytes);
    // Lines of 16 bytes: offset, the bytes in hex, the printable ones as
    // text; firstOffset is the offset of bytes[0], a multiple of 16.
    static QString RenderHex(const QByteArray& bytes, qint64 firstOffset);

signals:
    void BytesReceived(qint64 total);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void ReadMaster();
    void WriteMaster();
    void FlushDisplay();
    void Redraw();
    void UpdateStatus();
    // Bytes a key press sends; empty for keys the view keeps (copy, moves).
    QByteArray BytesForKey(const QKeyEvent* event) const;
    QString PlacementKey() const;

    QString portName_;
    QString problem_;
    PseudoTerminal pty_;
    QSocketNotifier* readNotifier_ = nullptr;
    QSocketNotifier* writeNotifier_ = nullptr;
    QTimer flushTimer_;
    QTimer retryTimer_;

    QPlainTextEdit* view_ = nullptr;
    QAction* hexAction_ = nullptr;
    QLabel* status_ = nullptr;

    QByteArray received_;
    qint64 total_ = 0;    // bytes received since Clear
    qint64 dropped_ = 0;  // of those, no longer in received_
    qint64 rendered_ = 0; // of those, drawn in the view
    int column_ = 0;      // length of the view's last line (text view)
    QByteArray outgoing_; // typed, not yet taken by the line
    qint64 sent_ = 0;
    bool hexView_ = false;
    bool showOnOutput_ = true;
    bool placed_ = false;
};
