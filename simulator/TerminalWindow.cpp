/*
 * Runs a terminal window over a pseudo-terminal pair. Bytes the program writes come in on the
 * master through ReadMaster, collect in received_ and are drawn by FlushDisplay at most every
 * FlushMs. Key presses go through eventFilter and BytesForKey into outgoing_, which WriteMaster
 * drains as far as the line takes it. Three counters tie the buffer to the view: total_ counts
 * bytes since Clear, dropped_ those trimmed from the front of received_, and rendered_ those
 * already drawn, so received_[0] is byte number dropped_. Switching views, or losing bytes before
 * they were drawn, sends drawing through Redraw, which rebuilds the whole view from received_.
 */
#include "simulator/TerminalWindow.h"

#include "session/KitDeviceSettings.h"
#include "session/ScreenFit.h"
#include "simulator/LongLines.h"
#include "simulator/OutputWindowParts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QTextCursor>
#include <QToolBar>

namespace {
// Longest read per notification, so a flood cannot starve the window thread.
constexpr std::size_t ReadChunk = 64 * 1024;
// Received bytes are drawn at most this often.
constexpr int FlushMs = 30;
// After a read error the master is looked at again after this pause.
constexpr int RetryMs = 500;
// Sixteen bytes per hex-dump line, split into two groups of eight; every line starts at an offset
// that is a multiple of this.
constexpr int BytesPerHexLine = 16;
// Lines kept in the view.
constexpr int MaxLines = 20000;

// Printable ASCII only, 0x20 to 0x7E; tab, line feed and DEL count as unprintable.
bool Printable(unsigned byte) {
    return byte >= 0x20 && byte < 0x7F;
}

// Two upper-case hex digits with a leading zero, for example 10 gives 0A.
QString HexByte(unsigned char byte) {
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
}
} // namespace

TerminalWindow::TerminalWindow(const QString& portName, QWidget* parent)
    : QWidget(parent, Qt::Window), portName_(portName) {
    // The object name and PlacementKey both carry the port name, so each port's terminal keeps its
    // own saved place.
    setObjectName(QStringLiteral("Terminal") + portName_);
    setWindowTitle(QStringLiteral("%1 Terminal").arg(portName_));

    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    hexAction_ = AddBarAction(bar, QStringLiteral("Hex View"), QStringLiteral("hexView"),
                              QStringLiteral("Show the received bytes as a hex dump"));
    // Its toggled signal drives SetHexView, so the button's checked state and hexView_ move
    // together.
    hexAction_->setCheckable(true);
    connect(hexAction_, &QAction::toggled, this, &TerminalWindow::SetHexView);
    connect(AddBarAction(bar, QStringLiteral("Clear"), QStringLiteral("clear"),
                         QStringLiteral("Clear the terminal")),
            &QAction::triggered, this, &TerminalWindow::Clear);

    view_ = NewOutputView(this);
    view_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The view drops its oldest lines past MaxLines; received_ is capped separately by KeepBytes.
    view_->setMaximumBlockCount(MaxLines);
    view_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view_->setPlaceholderText(
        QStringLiteral("What the program sends on %1 appears here; what you type "
                       "here is sent to the program.")
            .arg(portName_));
    // Key presses in the view are caught by eventFilter and become bytes for the program rather
    // than edits.
    view_->installEventFilter(this);
    setFocusProxy(view_);

    status_ = new QLabel(this);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LayOutOutputWindow(this, bar, view_, status_);
    resize(640, 360);

    // ReadMaster starts this only when it is idle, so all bytes arriving within FlushMs are drawn
    // in one batch.
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(FlushMs);
    connect(&flushTimer_, &QTimer::timeout, this, &TerminalWindow::FlushDisplay);
    retryTimer_.setSingleShot(true);
    retryTimer_.setInterval(RetryMs);
    // Turns reading back on after the pause a read error set; the null check covers a window whose
    // pair never opened.
    connect(&retryTimer_, &QTimer::timeout, this, [this] {
        if (readNotifier_) readNotifier_->setEnabled(true);
    });

    // The write notifier starts disabled and is enabled only while outgoing_ holds bytes, since a
    // notifier on a writable descriptor would keep firing.
    if (pty_.Open()) {
        readNotifier_ = new QSocketNotifier(pty_.MasterFd(), QSocketNotifier::Read, this);
        connect(readNotifier_, &QSocketNotifier::activated, this, &TerminalWindow::ReadMaster);
        writeNotifier_ = new QSocketNotifier(pty_.MasterFd(), QSocketNotifier::Write, this);
        writeNotifier_->setEnabled(false);
        connect(writeNotifier_, &QSocketNotifier::activated, this, &TerminalWindow::WriteMaster);
    } else {
        // Without a pair the notifiers stay null, DevicePath is empty and the status line shows
        // this error instead of the device.
        problem_ = QString::fromStdString(pty_.LastError());
    }
    UpdateStatus();
}

TerminalWindow::~TerminalWindow() {
    // The notifiers go before the descriptor they watch.
    delete readNotifier_;
    // Deleted by hand because, as child objects, they would otherwise be destroyed only by the
    // base destructor, after the pair is closed.
    delete writeNotifier_;
    readNotifier_ = writeNotifier_ = nullptr;
    pty_.Close();
}

QString TerminalWindow::DevicePath() const {
    return QString::fromStdString(pty_.SlavePath());
}

QString TerminalWindow::PlacementKey() const {
    return QStringLiteral("Terminal") + portName_;
}

void TerminalWindow::ReadMaster() {
    std::string bytes;
    // Reads at most ReadChunk bytes; a negative count is an error, zero means nothing was there.
    const long n = pty_.ReadAvailable(bytes, ReadChunk);
    if (n < 0) {
        // Not expected while the pair is held open; pause rather than spin.
        readNotifier_->setEnabled(false);
        retryTimer_.start();
        problem_ = QString::fromStdString(pty_.LastError());
        UpdateStatus();
        return;
    }
    if (n == 0) return;
    // Example of the trim: holding KeepBytes - 40 bytes and reading 100 leaves 60 too many, which
    // are removed from the front and added to dropped_, so received_[0] stays byte number
    // dropped_.
    received_.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
    total_ += n;
    if (received_.size() > KeepBytes) {
        const qsizetype excess = received_.size() - KeepBytes;
        received_.remove(0, excess);
        dropped_ += excess;
    }
    if (!flushTimer_.isActive()) flushTimer_.start();
    if (showOnOutput_ && !isVisible()) {
        // The attribute is set only around this show, so the program's output does not take the
        // focus, while later shows by the user activate the window as usual.
        setAttribute(Qt::WA_ShowWithoutActivating, true);
        show();
        setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
    // Carries the running total since Clear, not the count of this read.
    emit BytesReceived(total_);
}

void TerminalWindow::SendBytes(const QByteArray& bytes) {
    // Without an open pair nothing is queued, so typing into a terminal whose pair failed goes
    // nowhere.
    if (bytes.isEmpty() || !pty_.IsOpen()) return;
    outgoing_.append(bytes);
    WriteMaster();
}

// Called directly after each SendBytes and again by the write notifier whenever the line can take
// more.
void TerminalWindow::WriteMaster() {
    if (!outgoing_.isEmpty()) {
        const long n = pty_.WriteSome(std::string_view(outgoing_.constData(), outgoing_.size()));
        // A partial write removes only the bytes taken and zero keeps them all queued; an error
        // drops the whole queue and records the problem for the status line.
        if (n > 0) {
            outgoing_.remove(0, n);
            sent_ += n;
        } else if (n < 0) {
            problem_ = QString::fromStdString(pty_.LastError());
            outgoing_.clear();
        }
    }
    // Whatever the line could not take yet goes when it can.
    if (writeNotifier_) writeNotifier_->setEnabled(!outgoing_.isEmpty());
    UpdateStatus();
}

// The backslash is doubled so it cannot be read as the start of an escape. Example: A, 0x0D, 0x0A
// render as A\x0D\x0A followed by a real line break.
QString TerminalWindow::RenderText(const QByteArray& bytes) {
    QString text;
    text.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte == '\\') {
            text += QLatin1String("\\\\");
        } else if (Printable(byte)) {
            text += QLatin1Char(ch);
        } else {
            text += QLatin1String("\\x") + HexByte(byte);
            if (byte == '\n') text += QLatin1Char('\n');
        }
    }
    return text;
}

// Each line is the offset in eight upper-case hex digits, two spaces, the bytes in hex each
// followed by a space with an extra space after the eighth, a space, then the bytes as text with a
// dot for each unprintable one; a short last line gets three spaces per missing byte so its text
// column lines up.
QString TerminalWindow::RenderHex(const QByteArray& bytes, qint64 firstOffset) {
    QStringList lines;
    for (qsizetype start = 0; start < bytes.size(); start += BytesPerHexLine) {
        const QByteArray line = bytes.mid(start, BytesPerHexLine);
        QString hex, ascii;
        for (qsizetype i = 0; i < BytesPerHexLine; ++i) {
            if (i == BytesPerHexLine / 2) hex += QLatin1Char(' ');
            if (i < line.size()) {
                const auto byte = static_cast<unsigned char>(line[i]);
                hex += HexByte(byte) + QLatin1Char(' ');
                ascii += Printable(byte) ? QLatin1Char(line[i]) : QLatin1Char('.');
            } else {
                hex += QLatin1String("   ");
            }
        }
        lines << QStringLiteral("%1  %2 %3")
                     .arg(QStringLiteral("%1")
                              .arg(firstOffset + start, 8, 16, QLatin1Char('0'))
                              .toUpper(),
                          hex, ascii);
    }
    return lines.join(QLatin1Char('\n'));
}

void TerminalWindow::FlushDisplay() {
    // Stopped first because DisplayText also calls this directly, and a timer left running would
    // flush again for nothing.
    flushTimer_.stop();
    if (rendered_ == total_) return;
    // Bytes not yet drawn have already been trimmed from received_, so the view cannot be
    // continued where it ends and is rebuilt from what is kept.
    if (rendered_ < dropped_) {
        Redraw();
        return;
    }
    QTextCursor cursor(view_->document());
    cursor.movePosition(QTextCursor::End);
    // Only the bytes after rendered_ are rendered and appended; column_ carries the length of the
    // view's last line so line breaking continues from there.
    if (!hexView_) {
        // Long lines are cut, so that a program that never sends a line
        // feed does not make one line that is laid out again on every flush.
        cursor.insertText(BreakLongLines(RenderText(received_.mid(rendered_ - dropped_)),
                                         MaxShownLineChars, column_));
    } else {
        // Redraw the last, partly filled line together with the new bytes.
        const qint64 lineStart = rendered_ / BytesPerHexLine * BytesPerHexLine;
        // Example: rendered_ 20, total_ 40, dropped_ 0 give lineStart and from 16, so the line
        // showing bytes 16 to 19 is deleted and bytes 16 to 39 are drawn as the lines at 00000010
        // and 00000020.
        const qint64 from = std::max(lineStart, dropped_);
        if (rendered_ % BytesPerHexLine != 0) {
            // The cursor sits at the end of the last block, so selecting back to its start and
            // removing it deletes the partial line and leaves the cursor where its replacement
            // goes.
            cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        } else if (!view_->document()->isEmpty()) {
            cursor.insertText(QStringLiteral("\n"));
        }
        cursor.insertText(RenderHex(received_.mid(from - dropped_), from));
    }
    rendered_ = total_;
    view_->ensureCursorVisible();
    view_->moveCursor(QTextCursor::End);
    UpdateStatus();
}

void TerminalWindow::Redraw() {
    view_->clear();
    // Hex lines start on a multiple of 16 bytes.
    const qint64 from =
        hexView_ ? (dropped_ + BytesPerHexLine - 1) / BytesPerHexLine * BytesPerHexLine : dropped_;
    // In hex view from is dropped_ rounded up to a multiple of 16, for example dropped_ 100 gives
    // 112, so bytes 100 to 111 are left out rather than shown on a line with an offset that is not
    // a multiple of 16.
    const QByteArray bytes = received_.mid(from - dropped_);
    // The whole text is laid out fresh, so line breaking starts at column 0.
    column_ = 0;
    view_->setPlainText(hexView_ ? RenderHex(bytes, from)
                                 : BreakLongLines(RenderText(bytes), MaxShownLineChars, column_));
    rendered_ = total_;
    view_->moveCursor(QTextCursor::End);
    UpdateStatus();
}

QString TerminalWindow::DisplayText() {
    // Pending bytes are drawn first so the text returned covers everything received.
    FlushDisplay();
    return view_->toPlainText();
}

void TerminalWindow::Clear() {
    received_.clear();
    // Sent bytes and anything still in outgoing_ are kept; only received data and its drawing
    // start over.
    total_ = dropped_ = rendered_ = 0;
    column_ = 0;
    flushTimer_.stop();
    view_->clear();
    UpdateStatus();
}

void TerminalWindow::SetHexView(bool hex) {
    // setChecked emits toggled, which calls this again with the same value; that inner call sets
    // hexView_ and redraws, and this call then returns at the check below.
    if (hexAction_->isChecked() != hex) hexAction_->setChecked(hex); // comes back here
    if (hexView_ == hex) return;
    hexView_ = hex;
    Redraw();
}

void TerminalWindow::UpdateStatus() {
    QString text = problem_.isEmpty() ? QStringLiteral("%1 on %2").arg(portName_, DevicePath())
                                      : QStringLiteral("%1: %2").arg(portName_, problem_);
    text += QStringLiteral("    Received: %1    Sent: %2").arg(total_).arg(sent_);
    if (!outgoing_.isEmpty()) text += QStringLiteral(" (%1 waiting)").arg(outgoing_.size());
    status_->setText(text);
}

QByteArray TerminalWindow::BytesForKey(const QKeyEvent* event) const {
    // Only these four modifiers take part in the comparisons below; other flags, such as the
    // keypad one, are masked off.
    const auto mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                            Qt::AltModifier | Qt::MetaModifier);
    const int key = event->key();
    // Ctrl+Shift+C copies and Ctrl+Shift+V pastes, so Ctrl+C stays a byte.
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && (key == Qt::Key_C || key == Qt::Key_V))
        return {};
    switch (key) {
    // Return and Enter send a carriage return, Backspace 0x08, Escape 0x1B and Delete 0x7F.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QByteArray(1, '\r');
    case Qt::Key_Backspace:
        return QByteArray(1, '\b');
    case Qt::Key_Tab:
        return QByteArray(1, '\t');
    case Qt::Key_Escape:
        return QByteArray(1, '\x1B');
    case Qt::Key_Delete:
        return QByteArray(1, '\x7F');
    default:
        break;
    }
    // Ctrl with a letter sends that letter's control code, 1 for A up to 26 for Z, so Ctrl+C sends
    // 3.
    if (mods == Qt::ControlModifier && key >= Qt::Key_A && key <= Qt::Key_Z)
        return QByteArray(1, static_cast<char>(key - Qt::Key_A + 1));
    // Other combinations with Ctrl, Alt or Meta send nothing and are left to the view.
    if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return {};
    QByteArray bytes;
    // Only printable ASCII and the characters 0xA0 to 0xFF become bytes, one each; keys without
    // such text, such as arrows, give an empty result.
    for (const QChar ch : event->text())
        if (Printable(ch.unicode()) || (ch.unicode() >= 0xA0 && ch.unicode() <= 0xFF))
            bytes += static_cast<char>(ch.unicode());
    return bytes;
}

bool TerminalWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const auto mods = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
        if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && key->key() == Qt::Key_C) {
            view_->copy();
            return true;
        }
        if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && key->key() == Qt::Key_V) {
            // Pasted text goes out as Latin-1 bytes through the same queue as typed keys.
            SendBytes(QApplication::clipboard()->text().toLatin1());
            return true;
        }
        const QByteArray bytes = BytesForKey(key);
        // Keys that give no bytes reach the view, so selecting and scrolling with the keyboard
        // still work.
        if (!bytes.isEmpty()) {
            SendBytes(bytes);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TerminalWindow::closeEvent(QCloseEvent* event) {
    // Only hidden: the port keeps its pair and its history.
    event->ignore();
    hide();
}

void TerminalWindow::showEvent(QShowEvent* event) {
    if (!placed_) {
        // The saved place for this port is restored on the first show if there is one, else a new
        // spot is chosen; later shows only fit the window on the screen.
        placed_ = true;
        // The first time: clear of the main window's menus, on the screen.
        if (!KitWindowPlacement::Restore(this, PlacementKey())) PlaceNewWindow(this);
    }
    FitOnScreen(this);
    QWidget::showEvent(event);
}

void TerminalWindow::hideEvent(QHideEvent* event) {
    // Saved on every hide, including the one closeEvent causes.
    KitWindowPlacement::Save(this, PlacementKey());
    QWidget::hideEvent(event);
}
