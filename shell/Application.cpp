#include "shell/Application.h"

#include "editor/EditorPreferences.h"
#include "res/Commands.h"
#include "session/FileDialogs.h"
#include "session/MessageService.h"
#include "session/PrintSetup.h"
#include "session/ScreenFit.h"
#include "session/SourceDocument.h"
#include "session/StatusBar.h"
#include "session/Theme.h"
#include "shell/AboutBox.h"
#include "shell/ChildFrame.h"
#include "shell/DebugBridge.h"
#include "shell/MainWindow.h"
#include "shell/ShellOpen.h"
#include "shell/StartupSplash.h"

#include <QApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QTimer>
#include <QUrl>
#include <Qsci/qsciprinter.h>

namespace {
Application* theApp = nullptr;

QStringList LocalFiles(const QMimeData* mime) {
    QStringList files;
    if (!mime || !mime->hasUrls()) return files;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) files.append(url.toLocalFile());
    return files;
}
} // namespace

Application::Application(QObject* parent) : QObject(parent), recentFiles_(RecentFileCount) {
    theApp = this;
    qApp->installEventFilter(this);
    PrintSetup::SetProvider([this]() -> QsciPrinter& { return Printer(); });
}

Application::~Application() {
    qApp->removeEventFilter(this);
    PrintSetup::SetProvider({});
    // A simulator window refers to its document and to the views; the views
    // refer to their document: windows, then views, then documents.
    for (const auto& doc : documents_)
        DebugBridge::DestroyWindowOf(*doc);
    mainFrame_.reset();
    documents_.clear();
    if (theApp == this) theApp = nullptr;
}

Application* Application::Instance() {
    return theApp;
}

bool Application::InitInstance(const QStringList& arguments) {
    QStringList files;
    bool splash = true;
    for (const QString& arg : arguments) {
        if (arg == QLatin1String("--no-splash"))
            splash = false;
        else if (!arg.startsWith(QLatin1String("--")))
            files.append(arg);
    }
    StartupSplash::EnableSplashScreen(splash);
    recentFiles_.Load();
    Theme::ApplyStored();
    EditorPreferences::Load();
    FitDialogsOnScreen();

    mainFrame_ = std::make_unique<MainWindow>(*this);
    connect(mainFrame_.get(), &MainWindow::FrameClosed, this, &Application::FrameClosed,
            Qt::QueuedConnection);

    // Every named file in its own window, in the order given; as for a
    // single file, one that cannot be opened ends start-up.
    if (files.isEmpty()) {
        if (!OnFileNew()) return false;
    }
    for (const QString& file : files)
        if (!OpenDocumentFile(file)) return false;
    mainFrame_->show();
    return true;
}

void Application::AddDocument(std::unique_ptr<SourceDocument> doc) {
    SourceDocument* raw = doc.get();
    connect(raw, &SourceDocument::PathNameChanged, this,
            [this](const QString& path) { recentFiles_.Add(path); });
    if (!raw->GetPathName().isEmpty()) recentFiles_.Add(raw->GetPathName());
    documents_.push_back(std::move(doc));
    mainFrame_->CreateChildFrame(raw);
}

SourceDocument* Application::OnFileNew() {
    auto doc = std::make_unique<SourceDocument>();
    doc->OnNewDocument(QStringLiteral("noname%1").arg(++untitledCount_));
    SourceDocument* raw = doc.get();
    AddDocument(std::move(doc));
    return raw;
}

void Application::OnFileOpen() {
    QString dir;
    if (SourceDocument* doc = mainFrame_->ActiveDocument(); doc && !doc->GetPathName().isEmpty())
        dir = QFileInfo(doc->GetPathName()).absolutePath();
    for (const QString& path :
         FileDialogs::GetOpenFileNames(mainFrame_.get(), QStringLiteral("Open"), dir))
        OpenDocumentFile(path);
}

SourceDocument* Application::OpenDocumentFile(const QString& path) {
    const QString full = QFileInfo(path).absoluteFilePath();
    for (const auto& doc : documents_) {
        if (doc->GetPathName() == full) {
            const QList<ChildFrame*> frames = mainFrame_->FramesOf(doc.get());
            if (!frames.isEmpty()) mainFrame_->MdiArea()->setActiveSubWindow(frames.first());
            recentFiles_.Add(full);
            return doc.get();
        }
    }
    auto doc = std::make_unique<SourceDocument>();
    if (!doc->OnOpenDocument(full)) {
        ErrorBox(QStringLiteral("Failed to open document.\n%1: %2").arg(full, doc->LastError()));
        return nullptr;
    }
    SourceDocument* raw = doc.get();
    AddDocument(std::move(doc));
    return raw;
}

void Application::OpenRecentFile(int index) {
    const QStringList& entries = recentFiles_.Entries();
    if (index < 0 || index >= entries.size()) return;
    const QString path = entries[index];
    if (!OpenDocumentFile(path)) recentFiles_.Remove(recentFiles_.Entries().indexOf(path));
}

bool Application::CanClose(SourceDocument* doc) {
    if (!doc->SaveModified()) return false; // Cancel: the user's own choice
    if (!doc->simulatorOpen) return true;
    // The document stays while its program is debugged: its simulator window
    // comes forward and the status bar says what to do.
    if (QWidget* window = doc->simulatorWindow) {
        window->show();
        window->raise();
        window->activateWindow();
    }
    StatusBar::SetStatusText(QLatin1String(StopDebuggingFirst));
    return false;
}

bool Application::CloseDocument(SourceDocument* doc) {
    if (!CanClose(doc)) return false;
    mainFrame_->CloseFramesOf(doc);
    return true;
}

bool Application::CloseAllDocuments() {
    for (const auto& doc : documents_)
        if (!doc->SaveModified()) return false;
    for (const auto& doc : documents_) {
        if (doc->simulatorOpen) return CanClose(doc.get()); // saved already: refuses
        // A window waiting for its run to end: the next Exit finds it gone.
        if (DebugBridge::IsWindowClosing(*doc)) return false;
    }
    for (const auto& doc : documents_) {
        // A window closed a moment ago may still wait to be deleted.
        DebugBridge::DestroyWindowOf(*doc);
        mainFrame_->CloseFramesOf(doc.get());
    }
    documents_.clear();
    return true;
}

void Application::MainWindowClosed() {
    // The kit's terminals and printer window, and any window left open, go
    // with the main window; they only hide when closed, which would keep the
    // event loop waiting for them.
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != mainFrame_.get() && w->isVisible()) windows.append(w);
    for (const QPointer<QWidget>& w : windows) {
        if (w) w->close();
        if (w && w->isVisible()) w->hide();
    }
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void Application::FrameClosed(SourceDocument* doc) {
    // The document goes with its last window.
    for (auto it = documents_.begin(); it != documents_.end(); ++it) {
        if (it->get() != doc) continue;
        if (!mainFrame_->FramesOf(doc).isEmpty()) return;
        if (DebugBridge::IsWindowClosing(*doc)) {
            // Its simulator window still waits for the run to end: later.
            QTimer::singleShot(20, this, [this, doc] { FrameClosed(doc); });
            return;
        }
        DebugBridge::DestroyWindowOf(*doc);
        documents_.erase(it);
        return;
    }
}

QList<SourceDocument*> Application::Documents() const {
    QList<SourceDocument*> list;
    for (const auto& doc : documents_)
        list.append(doc.get());
    return list;
}

QsciPrinter& Application::Printer() {
    if (!printer_) {
        printer_ = std::make_unique<QsciPrinter>(QPrinter::HighResolution);
        PrintSetup::ApplyDefaults(*printer_);
    }
    return *printer_;
}

void Application::OnFilePrintSetup() {
    QPageSetupDialog dialog(&Printer(), mainFrame_.get());
    dialog.exec();
}

void Application::OnAppAbout() {
    AboutBox about(mainFrame_.get());
    about.exec();
}

bool Application::HandleDrop(QWidget* target, QEvent* event) {
    if (!mainFrame_ || target->window() != mainFrame_.get()) return false;
    auto* drop = static_cast<QDropEvent*>(event);
    const QStringList files = LocalFiles(drop->mimeData());
    if (files.isEmpty()) return false;
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (event->type() == QEvent::Drop) {
        mainFrame_->activateWindow();
        for (const QString& file : files)
            OpenDocumentFile(file);
    }
    return true;
}

bool Application::eventFilter(QObject* watched, QEvent* event) {
    if (StartupSplash::PreTranslateAppMessage(watched, event)) return true;
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);

    switch (event->type()) {
    case QEvent::KeyRelease:
        // A release ends the previous press, so a new press at a reused
        // address still counts.
        lastKeyPress_ = nullptr;
        return false;
    case QEvent::KeyPress: {
        // A key event travels up the parents until one accepts it; act on
        // its first delivery only.
        if (event == lastKeyPress_) return false;
        lastKeyPress_ = event;
        QTimer::singleShot(0, this, [this, event] {
            if (lastKeyPress_ == event) lastKeyPress_ = nullptr;
        });
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier && !key->isAutoRepeat())
            OpenHtmlHelp();
        return false;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return HandleDrop(widget, event);
    default:
        return false;
    }
}

#include "moc_Application.cpp"
