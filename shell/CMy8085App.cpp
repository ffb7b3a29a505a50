/*
 * Runs the application, one instance per process. The constructor installs the object as an event
 * filter on qApp, so eventFilter sees every event of every object first. InitInstance reads the
 * command line and recent files, builds the main frame and opens the first document. documents_
 * owns the documents, while the main frame holds their child frames. FrameClosed, queued from the
 * main frame, deletes a document once its last frame is gone. The filter offers each event to the
 * splash, then watches F1, routes keys to registered simulator windows and takes file drops on the
 * main window.
 */
#include "shell/CMy8085App.h"

#include "res/Commands.h"
#include "shell/CAboutBox.h"
#include "shell/CChildFrame.h"
#include "shell/CMainFrame.h"
#include "shell/CMy8085Doc.h"
#include "shell/CStartupSplash.h"
#include "shell/FileDialogs.h"
#include "shell/MessageService.h"
#include "shell/ShellOpen.h"

#include <QApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QTimer>
#include <QUrl>

namespace {
// Cleared in the destructor only while it still points at that object, so destroying an older
// instance never unregisters a newer one.
CMy8085App* theApp = nullptr;

// Only local-file URLs count; null or URL-less data gives an empty list, which makes HandleDrop
// decline the drag.
QStringList LocalFiles(const QMimeData* mime) {
    QStringList files;
    if (!mime || !mime->hasUrls()) return files;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) files.append(url.toLocalFile());
    return files;
}
} // namespace

CMy8085App::CMy8085App(QObject* parent) : QObject(parent), recentFiles_(RecentFileCount) {
    theApp = this;
    qApp->installEventFilter(this);
}

CMy8085App::~CMy8085App() {
    qApp->removeEventFilter(this);
    // The main frame, which CreateChildFrame was handed each document, is destroyed before the
    // documents it was given.
    mainFrame_.reset();
    documents_.clear();
    if (theApp == this) theApp = nullptr;
}

CMy8085App* CMy8085App::Instance() { return theApp; }

// Example: {"--no-splash", "a.asm", "--x", "b.asm"} gives no splash and files {a.asm, b.asm};
// unknown "--" options are dropped.
bool CMy8085App::InitInstance(const QStringList& arguments) {
    QStringList files;
    bool splash = true;
    for (const QString& arg : arguments) {
        if (arg == QLatin1String("--no-splash"))
            splash = false;
        else if (!arg.startsWith(QLatin1String("--")))
            files.append(arg);
    }
    CStartupSplash::EnableSplashScreen(splash);
    recentFiles_.Load();

    // Must exist before any document, since AddDocument calls CreateChildFrame on it.
    mainFrame_ = std::make_unique<CMainFrame>(*this);
    // Queued, so FrameClosed runs later from the event loop rather than inside the main frame's
    // emit.
    connect(mainFrame_.get(), &CMainFrame::FrameClosed, this, &CMy8085App::FrameClosed, Qt::QueuedConnection);

    // Only the first named file is opened; a failure here returns false before the main frame is
    // ever shown.
    if (files.isEmpty()) {
        if (!OnFileNew()) return false;
    } else if (!OpenDocumentFile(files.first())) {
        return false;
    }
    mainFrame_->show();
    return true;
}

void CMy8085App::AddDocument(std::unique_ptr<CMy8085Doc> doc) {
    CMy8085Doc* raw = doc.get();
    // Keeps the recent list following renames such as Save As; an untitled document with an empty
    // path is not added at first.
    connect(raw, &CMy8085Doc::PathNameChanged, this, [this](const QString& path) { recentFiles_.Add(path); });
    if (!raw->GetPathName().isEmpty()) recentFiles_.Add(raw->GetPathName());
    documents_.push_back(std::move(doc));
    // The document is already owned by documents_ when its frame is created.
    mainFrame_->CreateChildFrame(raw);
}

CMy8085Doc* CMy8085App::OnFileNew() {
    auto doc = std::make_unique<CMy8085Doc>();
    // Pre-increment makes the first name noname1; the counter never goes down, so a later new
    // document gets the next number even after noname1 closes.
    doc->OnNewDocument(QStringLiteral("noname%1").arg(++untitledCount_));
    CMy8085Doc* raw = doc.get();
    AddDocument(std::move(doc));
    return raw;
}

void CMy8085App::OnFileOpen() {
    QString dir;
    // The dialog starts in the active document's folder, or with an empty dir when there is none
    // or it is untitled.
    if (CMy8085Doc* doc = mainFrame_->ActiveDocument(); doc && !doc->GetPathName().isEmpty())
        dir = QFileInfo(doc->GetPathName()).absolutePath();
    for (const QString& path : FileDialogs::GetOpenFileNames(mainFrame_.get(), QStringLiteral("Open"), dir))
        OpenDocumentFile(path);
}

CMy8085Doc* CMy8085App::OpenDocumentFile(const QString& path) {
    // Made absolute so that "a.asm" and "./a.asm" match the same open document, which is then only
    // activated and moved up the recent list.
    const QString full = QFileInfo(path).absoluteFilePath();
    for (const auto& doc : documents_) {
        if (doc->GetPathName() == full) {
            const QList<CChildFrame*> frames = mainFrame_->FramesOf(doc.get());
            if (!frames.isEmpty()) mainFrame_->MdiArea()->setActiveSubWindow(frames.first());
            recentFiles_.Add(full);
            return doc.get();
        }
    }
    auto doc = std::make_unique<CMy8085Doc>();
    // On failure the unopened document is destroyed when doc goes out of scope; it is never added.
    if (!doc->OnOpenDocument(full)) {
        ErrorBox(QStringLiteral("Failed to open document.\n%1: %2").arg(full, doc->LastError()));
        return nullptr;
    }
    CMy8085Doc* raw = doc.get();
    AddDocument(std::move(doc));
    return raw;
}

void CMy8085App::OpenRecentFile(int index) {
    const QStringList& entries = recentFiles_.Entries();
    if (index < 0 || index >= entries.size()) return;
    // Copied because entries refers to the list itself; the failed entry is then found again by
    // its path.
    const QString path = entries[index];
    if (!OpenDocumentFile(path)) recentFiles_.Remove(recentFiles_.Entries().indexOf(path));
}

bool CMy8085App::CloseDocument(CMy8085Doc* doc) {
    if (!doc->CanCloseDocument()) return false;
    mainFrame_->CloseFramesOf(doc);
    return true;
}

// Three passes: the save question for every document first, so a Cancel leaves all open; then any
// open simulator refuses the whole exit; only then are frames closed and documents deleted.
// Documents saved in the first pass stay saved when the second refuses.
bool CMy8085App::CloseAllDocuments() {
    for (const auto& doc : documents_)
        if (!doc->SaveModified()) return false;
    for (const auto& doc : documents_) {
        if (doc->simulatorOpen.load()) {
            doc->CanCloseDocument(); // brings its simulator window forward
            return false;
        }
    }
    for (const auto& doc : documents_) mainFrame_->CloseFramesOf(doc.get());
    documents_.clear();
    return true;
}

void CMy8085App::FrameClosed(CMy8085Doc* doc) {
    // The document goes with its last window.
    for (auto it = documents_.begin(); it != documents_.end(); ++it) {
        if (it->get() != doc) continue;
        // A document with frames still open (another window of it) stays. The return right after
        // erase keeps the invalidated iterator from being used.
        if (mainFrame_->FramesOf(doc).isEmpty()) documents_.erase(it);
        return;
    }
}

QList<CMy8085Doc*> CMy8085App::Documents() const {
    QList<CMy8085Doc*> list;
    for (const auto& doc : documents_) list.append(doc.get());
    return list;
}

QPrinter& CMy8085App::Printer() {
    // Made on first use and kept, so Print Setup choices carry over to later printing.
    if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer_;
}

void CMy8085App::OnFilePrintSetup() {
    QPageSetupDialog dialog(&Printer(), mainFrame_.get());
    dialog.exec();
}

void CMy8085App::OnAppAbout() {
    CAboutBox about(mainFrame_.get());
    about.exec();
}

// A non-null sink registers or replaces the window's entry and a null sink removes it; a null
// window is ignored.
void CMy8085App::SetSimulatorWindow(QWidget* window, SimulatorKeySink* sink) {
    if (!window) return;
    if (sink)
        simulatorWindows_.insert(window, sink);
    else
        simulatorWindows_.remove(window);
}

bool CMy8085App::HandleDrop(QWidget* target, QEvent* event) {
    // Only drags over the main window are taken; others, and drags without local files, go on to
    // the widget as usual.
    if (!mainFrame_ || target->window() != mainFrame_.get()) return false;
    auto* drop = static_cast<QDropEvent*>(event);
    const QStringList files = LocalFiles(drop->mimeData());
    if (files.isEmpty()) return false;
    drop->setDropAction(Qt::CopyAction);
    // Enter and move are accepted as a copy so the drag shows it may drop; only the drop itself
    // opens the files. Returning true keeps the event from the target widget.
    drop->accept();
    if (event->type() == QEvent::Drop) {
        mainFrame_->activateWindow();
        for (const QString& file : files) OpenDocumentFile(file);
    }
    return true;
}

bool CMy8085App::eventFilter(QObject* watched, QEvent* event) {
    // An event the splash consumes reaches nothing else.
    if (CStartupSplash::PreTranslateAppMessage(watched, event)) return true;
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);

    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // A key event travels up the parents until one accepts it; act on
        // its first delivery only. A press ends the previous release and a
        // release the previous press, so a new event at a reused address
        // still counts.
        const bool press = event->type() == QEvent::KeyPress;
        // Example: a press P goes to a child, is not accepted, and Qt sends the same P to the
        // parent; the second pass finds last == P and stops here. The zero-time timer clears last
        // once delivery is over.
        const QEvent*& last = press ? lastKeyPress_ : lastKeyRelease_;
        (press ? lastKeyRelease_ : lastKeyPress_) = nullptr;
        if (event == last) return false;
        last = event;
        QTimer::singleShot(0, this, [this, event] {
            if (lastKeyPress_ == event) lastKeyPress_ = nullptr;
            if (lastKeyRelease_ == event) lastKeyRelease_ = nullptr;
        });
        auto* key = static_cast<QKeyEvent*>(event);
        // One help request per physical press: no modifiers, no auto-repeats, no releases.
        if (event->type() == QEvent::KeyPress && key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier &&
            !key->isAutoRepeat())
            OpenHtmlHelp();
        // The first registered window that is the target or one of its ancestors gets the key.
        // Returning false afterwards still lets the widget itself receive it.
        for (auto it = simulatorWindows_.cbegin(); it != simulatorWindows_.cend(); ++it) {
            if (it.key() == widget || it.key()->isAncestorOf(widget)) {
                if (event->type() == QEvent::KeyPress)
                    it.value()->KeyDownNotify(*key);
                else
                    it.value()->KeyUpNotify(*key);
                break;
            }
        }
        return false;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: return HandleDrop(widget, event);
    default: return false;
    }
}

#include "moc_CMy8085App.cpp"
