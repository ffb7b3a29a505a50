#include "simulator/PrinterWindow.h"

#include "session/FileDialogs.h"
#include "session/KitDeviceSettings.h"
#include "session/MessageService.h"
#include "session/ScreenFit.h"
#include "simulator/LongLines.h"
#include "simulator/OutputWindowParts.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <mutex>

// Shared by the window and every printer made from it. Prints collect in
// pending; the first print after the window took the last batch posts the
// one call that takes the next. The window clears target under the lock
// before it goes, so a print on the run thread either posts its call while
// the window is alive (Qt drops posted calls of an object that is destroyed)
// or finds no window.
struct PrinterWindow::Relay {
    struct Batch {
        QByteArray text;
        qint64 prints = 0;
        qint64 lostBytes = 0;
        qint64 lostLines = 0;
    };

    std::mutex mutex;
    PrinterWindow* target = nullptr;
    Batch pending;
    bool posted = false;

    void Deliver(std::string_view text) {
        std::lock_guard lock(mutex);
        if (!target) return;
        pending.text.append(text.data(), static_cast<qsizetype>(text.size()));
        ++pending.prints;
        if (pending.text.size() > MaxPendingBytes) {
            // Down to half, so that a window far behind costs one move now
            // and then, not one per print.
            const qsizetype excess = pending.text.size() - MaxPendingBytes / 2;
            pending.lostLines += QByteArrayView(pending.text).first(excess).count('\n');
            pending.lostBytes += excess;
            pending.text.remove(0, excess);
        }
        if (posted) return;
        posted = true;
        PrinterWindow* window = target;
        QMetaObject::invokeMethod(
            window, [window] { window->TakePending(); }, Qt::QueuedConnection);
    }

    Batch Take() {
        std::lock_guard lock(mutex);
        Batch batch = std::move(pending);
        pending = Batch{};
        posted = false;
        return batch;
    }
};

namespace {
constexpr const char* PlacementName = "Printer";
} // namespace

PrinterWindow::PrinterWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), relay_(std::make_shared<Relay>()) {
    relay_->target = this;
    setObjectName(QStringLiteral("PrinterOutput"));
    setWindowTitle(QStringLiteral("LPT1 Printer Output"));

    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(AddBarAction(bar, QStringLiteral("Save As..."), QStringLiteral("saveAs"),
                         QStringLiteral("Save the printed text to a file")),
            &QAction::triggered, this, &PrinterWindow::SaveAs);
    connect(AddBarAction(bar, QStringLiteral("Clear"), QStringLiteral("clear"),
                         QStringLiteral("Clear the printer output")),
            &QAction::triggered, this, &PrinterWindow::Clear);

    view_ = NewOutputView(this);
    view_->setLineWrapMode(QPlainTextEdit::NoWrap);
    view_->setPlaceholderText(QStringLiteral("Text the program prints on LPT1 appears here."));

    status_ = new QLabel(this);
    LayOutOutputWindow(this, bar, view_, status_);
    resize(560, 400);
    flushTimer_ = new QTimer(this);
    flushTimer_->setSingleShot(true);
    connect(flushTimer_, &QTimer::timeout, this, &PrinterWindow::TakePending);
    sinceStart_.start();
    UpdateStatus();
}

PrinterWindow::~PrinterWindow() {
    std::lock_guard lock(relay_->mutex);
    relay_->target = nullptr;
}

LptPrinter PrinterWindow::MakePrinter() {
    std::shared_ptr<Relay> relay = relay_;
    return LptPrinter::ToSink([relay](std::string_view text) { relay->Deliver(text); },
                              DestinationName);
}

QString PrinterWindow::RenderPrinted(const QByteArray& text) {
    QString out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte == '\r') continue; // the carriage return of a CR LF line end
        if (byte == '\n' || byte == '\t' || (byte >= 0x20 && byte != 0x7F))
            out += QChar(byte);
        else
            out += QLatin1String("\\x") +
                   QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

// At most one batch every FlushMs: a program that prints without pause
// costs the window thread a bounded share of its time.
void PrinterWindow::TakePending() {
    const qint64 now = sinceStart_.elapsed();
    if (lastFlushMs_ >= 0 && now - lastFlushMs_ < FlushMs) {
        if (!flushTimer_->isActive())
            flushTimer_->start(static_cast<int>(FlushMs - (now - lastFlushMs_)));
        return;
    }
    lastFlushMs_ = now;
    Relay::Batch batch = relay_->Take();
    if (batch.prints == 0 && batch.lostBytes == 0) return;
    AppendBatch(batch.text, batch.prints, batch.lostBytes, batch.lostLines);
}

void PrinterWindow::AppendBatch(const QByteArray& text, qint64 prints, qint64 lostBytes,
                                qint64 lostLines) {
    total_ += lostBytes + text.size();
    prints_ += prints;
    printed_.append(text);
    if (printed_.size() > KeepBytes) printed_.remove(0, printed_.size() - KeepBytes);

    qint64 dropped = 0;
    if (lostBytes > 0) {
        // The lost text came between what is shown and this batch: what is
        // shown goes too, so the view never joins lines that were apart.
        dropped += ShownLineCount() + lostLines;
        view_->clear();
        noteShown_ = false;
        column_ = 0;
    }
    QString shown = BreakLongLines(RenderPrinted(text), MaxShownLineChars, column_);
    // A batch longer than the view keeps is cut before it is laid out.
    qsizetype from = shown.size();
    int lines = 0;
    while (from > 0 && lines < MaxLines) {
        from = shown.lastIndexOf(QLatin1Char('\n'), from - 1);
        if (from < 0) break;
        ++lines;
    }
    if (from > 0 && lines == MaxLines) {
        // The view's last line goes on in the batch's first.
        dropped += std::max(0, ShownLineCount() - 1) +
                   QStringView(shown).first(from).count(QLatin1Char('\n'));
        shown.remove(0, from + 1);
        view_->clear();
        noteShown_ = false;
    }
    QTextCursor cursor(view_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(shown);
    DropOldLines(dropped);
    view_->moveCursor(QTextCursor::End);
    view_->ensureCursorVisible();
    UpdateStatus();
    if (showOnOutput_ && !isVisible()) {
        setAttribute(Qt::WA_ShowWithoutActivating, true);
        show();
        setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
}

int PrinterWindow::ShownLineCount() const {
    const QTextDocument* doc = view_->document();
    if (doc->isEmpty()) return 0;
    return doc->blockCount() - (noteShown_ ? 1 : 0);
}

// Keeps the last MaxLines lines; the first line says how many went before.
void PrinterWindow::DropOldLines(qint64 dropped) {
    QTextDocument* doc = view_->document();
    const int first = noteShown_ ? 1 : 0;
    const int excess = doc->blockCount() - first - MaxLines;
    if (excess > 0) {
        QTextCursor cut(doc);
        cut.setPosition(doc->findBlockByNumber(first).position());
        cut.setPosition(doc->findBlockByNumber(first + excess).position(), QTextCursor::KeepAnchor);
        cut.removeSelectedText();
        dropped += excess;
    }
    if (dropped <= 0) return;
    droppedLines_ += dropped;
    const QString note = droppedLines_ == 1
                             ? QStringLiteral("1 earlier line dropped")
                             : QStringLiteral("%1 earlier lines dropped").arg(droppedLines_);
    QTextCursor head(doc);
    if (noteShown_) {
        head.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        head.insertText(note);
    } else {
        head.insertText(note + QLatin1Char('\n'));
        noteShown_ = true;
    }
}

void PrinterWindow::Clear() {
    relay_->Take();
    printed_.clear();
    total_ = 0;
    prints_ = 0;
    droppedLines_ = 0;
    column_ = 0;
    noteShown_ = false;
    view_->clear();
    UpdateStatus();
}

QString PrinterWindow::DisplayText() const {
    return view_->toPlainText();
}

bool PrinterWindow::SaveTo(const QString& path, QString* error) {
    // Written beside the target and renamed over it: a failed save keeps the
    // old file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(printed_) != printed_.size() ||
        !file.commit()) {
        if (error) *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

void PrinterWindow::SaveAs() {
    const QString path =
        FileDialogs::Service().GetSaveFileName(this, QStringLiteral("Save Printer Output"),
                                               QDir::home().filePath(QStringLiteral("lpt1.txt")),
                                               QStringLiteral("Text Files (*.txt);;All Files (*)"));
    if (path.isEmpty()) return;
    QString error;
    if (!SaveTo(path, &error))
        ErrorBox(QStringLiteral("Cannot save the printer output to \"%1\".\n%2")
                     .arg(QDir::toNativeSeparators(path), error));
}

void PrinterWindow::UpdateStatus() {
    status_->setText(QStringLiteral("Prints: %1    Characters: %2").arg(prints_).arg(total_));
}

void PrinterWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    hide();
}

void PrinterWindow::showEvent(QShowEvent* event) {
    if (!placed_) {
        placed_ = true;
        // The first time: clear of the main window's menus, on the screen.
        if (!KitWindowPlacement::Restore(this, QLatin1String(PlacementName))) PlaceNewWindow(this);
    }
    FitOnScreen(this);
    QWidget::showEvent(event);
}

void PrinterWindow::hideEvent(QHideEvent* event) {
    KitWindowPlacement::Save(this, QLatin1String(PlacementName));
    QWidget::hideEvent(event);
}
