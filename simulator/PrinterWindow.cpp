#include "simulator/PrinterWindow.h"

#include "session/FileDialogs.h"
#include "session/KitDeviceSettings.h"
#include "session/MessageService.h"
#include "session/ScreenFit.h"

#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSaveFile>
#include <QTextCursor>
#include <QToolBar>
#include <QVBoxLayout>

#include <mutex>

// Shared by the window and every printer made from it. The window clears
// target under the lock before it goes, so a print on the run thread either
// posts its call while the window is alive (Qt drops posted calls of an
// object that is destroyed) or finds no window.
struct PrinterWindow::Relay {
    std::mutex mutex;
    PrinterWindow* target = nullptr;

    void Deliver(std::string_view text) {
        QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
        std::lock_guard lock(mutex);
        if (!target) return;
        PrinterWindow* window = target;
        QMetaObject::invokeMethod(
            window, [window, bytes] { window->AppendPrinted(bytes); }, Qt::QueuedConnection);
    }
};

namespace {
QFont PrinterFont() {
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPointSize(10);
    return font;
}

constexpr const char* PlacementName = "Printer";
} // namespace

PrinterWindow::PrinterWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), relay_(std::make_shared<Relay>()) {
    relay_->target = this;
    setObjectName(QStringLiteral("PrinterOutput"));
    setWindowTitle(QStringLiteral("LPT1 Printer Output"));

    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QAction* save = bar->addAction(QStringLiteral("Save As..."));
    save->setObjectName(QStringLiteral("saveAs"));
    save->setToolTip(QStringLiteral("Save the printed text to a file"));
    connect(save, &QAction::triggered, this, &PrinterWindow::SaveAs);
    QAction* clear = bar->addAction(QStringLiteral("Clear"));
    clear->setObjectName(QStringLiteral("clear"));
    clear->setToolTip(QStringLiteral("Clear the printer output"));
    connect(clear, &QAction::triggered, this, &PrinterWindow::Clear);

    view_ = new QPlainTextEdit(this);
    view_->setReadOnly(true);
    view_->setFont(PrinterFont());
    view_->setLineWrapMode(QPlainTextEdit::NoWrap);
    view_->setPlaceholderText(QStringLiteral("Text the program prints on LPT1 appears here."));

    status_ = new QLabel(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    layout->addWidget(bar);
    layout->addWidget(view_, 1);
    layout->addWidget(status_);
    resize(560, 400);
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

void PrinterWindow::AppendPrinted(const QByteArray& text) {
    printed_.append(text);
    ++prints_;
    QTextCursor cursor(view_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(RenderPrinted(text));
    view_->moveCursor(QTextCursor::End);
    view_->ensureCursorVisible();
    UpdateStatus();
    if (showOnOutput_ && !isVisible()) {
        setAttribute(Qt::WA_ShowWithoutActivating, true);
        show();
        setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
}

void PrinterWindow::Clear() {
    printed_.clear();
    prints_ = 0;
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
    status_->setText(
        QStringLiteral("Prints: %1    Characters: %2").arg(prints_).arg(printed_.size()));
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
