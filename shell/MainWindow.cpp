#include "shell/MainWindow.h"

#include "session/Pictures.h"
#include "session/ScreenFit.h"
#include "session/SourceDocument.h"
#include "session/Theme.h"
#include "shell/Application.h"
#include "shell/ChildFrame.h"
#include "shell/LockKeys.h"
#include "shell/Settings.h"
#include "shell/StartupSplash.h"
#include "shell/ViewFactory.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>

MainWindow::MainWindow(Application& app) : app_(app), mdi_(new QMdiArea(this)) {
    setObjectName(QStringLiteral("mainFrame"));
    setWindowTitle(QStringLiteral("Orvanta"));
    setWindowIcon(Pictures::AppIcon());
    setAcceptDrops(true);
    mdi_->setViewMode(QMdiArea::SubWindowView);
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdi_);
    connect(mdi_, &QMdiArea::subWindowActivated, this,
            [this](QMdiSubWindow* w) { FrameActivated(qobject_cast<ChildFrame*>(w)); });

    commands_ = std::make_unique<MainCommands>(*this, app_);
    Theme::FollowPalette(this);
    CreateStatusBar();
    commands_->UpdateMenuBar();

    QSettings settings;
    EditorToolBar()->setVisible(settings.value(Settings::ShowToolbar, true).toBool());
    DebugToolBar()->setVisible(settings.value(Settings::ShowDebugToolbar, true).toBool());
    statusBar()->setVisible(settings.value(Settings::ShowStatusBar, true).toBool());
    // A placement no window could have saved (negative or tiny) is ignored.
    if (!RestoreSavedGeometry(this, settings.value(Settings::MainGeometry).toByteArray()))
        resize(1000, 700);
    // A place remembered on a larger or another monitor comes back on screen.
    FitOnScreen(this, this);

    StatusBar::SetSink(this);
    // Caps Lock and Num Lock change with a key, or while another program has
    // the keyboard.
    qApp->installEventFilter(this);
    UpdateLockKeys();
    UpdateCommandUI();

    StartupSplash::ShowSplashScreen(this);
}

MainWindow::~MainWindow() {
    if (StatusBar::CurrentSink() == this) StatusBar::SetSink(nullptr);
    qApp->removeEventFilter(this);
    // The focus moves from window to window while they go: nothing may
    // report it any more. Then the commands, and the windows while everything
    // they report to still exists.
    disconnect(mdi_, nullptr, this, nullptr);
    const QList<ChildFrame*> frames = frames_;
    frames_.clear();
    for (ChildFrame* f : frames)
        disconnect(f, nullptr, this, nullptr);
    commands_.reset();
    qDeleteAll(frames);
}

void MainWindow::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("statusBar"));
    // The message pane is a plain label; prompts of menus and buttons cover
    // it while they are shown.
    message_ = new QLabel(QStringLiteral("Ready"), this);
    message_->setObjectName(QStringLiteral("messagePane"));
    message_->setMinimumWidth(1);
    bar->addWidget(message_, 1);
    const QStringList texts{QString(), QStringLiteral("OVR"), QStringLiteral("READ"),
                            QStringLiteral("CAP"), QStringLiteral("NUM")};
    for (int i = 0; i < PaneCount; ++i) {
        auto* label = new QLabel(this);
        label->setAlignment(Qt::AlignCenter);
        label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        const QString widest = i == PaneCaret ? QString(14, QLatin1Char('=')) : texts[i];
        label->setMinimumWidth(QFontMetrics(label->font()).horizontalAdvance(widest) + 8);
        bar->addPermanentWidget(label);
        panes_[i] = label;
    }
}

ChildFrame* MainWindow::ActiveChildFrame() const {
    return qobject_cast<ChildFrame*>(mdi_->currentSubWindow());
}

QWidget* MainWindow::ActiveView() const {
    ChildFrame* frame = ActiveChildFrame();
    return frame ? frame->CurrentView() : nullptr;
}

SourceDocument* MainWindow::ActiveDocument() const {
    ChildFrame* frame = ActiveChildFrame();
    return frame ? frame->GetDocument() : nullptr;
}

QList<ChildFrame*> MainWindow::FramesOf(const SourceDocument* doc) const {
    QList<ChildFrame*> result;
    for (ChildFrame* f : frames_)
        if (f->GetDocument() == doc) result.append(f);
    return result;
}

ChildFrame* MainWindow::CreateChildFrame(SourceDocument* doc) {
    auto* frame = new ChildFrame(doc);
    frame->setWindowIcon(Pictures::AppIcon());
    frames_.append(frame);
    frame->closeGuard = [this](ChildFrame* f) {
        if (closingFrames_) return true;
        // Only the document's last window asks.
        return FramesOf(f->GetDocument()).size() > 1 || app_.CanClose(f->GetDocument());
    };
    connect(frame, &QObject::destroyed, this, [this, frame, doc] {
        frames_.removeAll(frame);
        UpdateTitles();
        commands_->UpdateMenuBar();
        emit FrameClosed(doc);
        UpdateCommandUI();
    });
    connect(frame, &ChildFrame::ViewActivated, this, [this, frame] {
        if (frame == ActiveChildFrame()) FrameActivated(frame);
    });
    connect(doc, &SourceDocument::TitleChanged, frame, [this] { UpdateTitles(); });
    connect(doc, &SourceDocument::ModifiedChanged, frame,
            [frame](bool m) { frame->setWindowModified(m); });
    commands_->Follow(doc);
    mdi_->addSubWindow(frame);
    UpdateTitles();
    commands_->UpdateMenuBar();
    frame->showMaximized();
    mdi_->setActiveSubWindow(frame);
    if (QWidget* view = frame->CurrentView()) view->setFocus();
    FrameActivated(frame);
    return frame;
}

void MainWindow::CloseFramesOf(SourceDocument* doc) {
    closingFrames_ = true;
    for (ChildFrame* f : FramesOf(doc)) {
        f->close();
        delete f; // now, so that the document can go right after
    }
    closingFrames_ = false;
}

void MainWindow::UpdateTitles() {
    QHash<const SourceDocument*, int> counts, seen;
    for (ChildFrame* f : frames_)
        ++counts[f->GetDocument()];
    for (ChildFrame* f : frames_) {
        const SourceDocument* doc = f->GetDocument();
        QString title = doc->GetTitle();
        if (counts[doc] > 1) title += QStringLiteral(":%1").arg(++seen[doc]);
        f->setWindowTitle(title + QStringLiteral("[*]"));
        f->setWindowModified(doc->IsModified());
    }
}

void MainWindow::FrameActivated(ChildFrame* frame) {
    if (!commands_) return; // the window is going
    if (!frame) {
        UpdateCommandUI();
        return;
    }
    QWidget* view = frame->CurrentView();
    StatusBar::SetReporter(ViewFactory::AsEditorView(view));
    commands_->FollowView(view);
    UpdateCommandUI();
}

bool MainWindow::Execute(int id) {
    return commands_->Execute(id);
}

bool MainWindow::IsEnabled(int id) {
    return commands_->IsEnabled(id);
}

void MainWindow::UpdateCommandUI() {
    if (commands_) commands_->UpdateStates();
}

QString MainWindow::StatusText() const {
    const QString prompt = statusBar()->currentMessage();
    return prompt.isEmpty() ? message_->text() : prompt;
}

void MainWindow::SetStatusText(const QString& text) {
    StatusBar::SetStatusText(text);
}

void MainWindow::ShowStatusText(const QString& text) {
    statusBar()->clearMessage();
    message_->setText(text);
}

void MainWindow::ShowPrompt(const QString& text) {
    if (text.isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(text);
}

void MainWindow::ShowCaretPosition(int line, int column) {
    panes_[PaneCaret]->setText(StatusBar::CaretText(line, column));
}

void MainWindow::ShowOverwrite(bool on) {
    panes_[PaneOverwrite]->setText(on ? QStringLiteral("OVR") : QString());
}

void MainWindow::ShowReadOnly(bool on) {
    panes_[PaneReadOnly]->setText(on ? QStringLiteral("READ") : QString());
}

void MainWindow::UpdateLockKeys() {
    bool caps = false, num = false;
    if (!LockKeys::Query(caps, num)) return;
    panes_[PaneCapsLock]->setText(caps ? QStringLiteral("CAP") : QString());
    panes_[PaneNumLock]->setText(num ? QStringLiteral("NUM") : QString());
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!app_.CloseAllDocuments()) {
        event->ignore();
        return;
    }
    QSettings settings;
    settings.setValue(Settings::ShowToolbar, !EditorToolBar()->isHidden());
    settings.setValue(Settings::ShowStatusBar, !statusBar()->isHidden());
    settings.setValue(Settings::ShowDebugToolbar, !DebugToolBar()->isHidden());
    settings.setValue(Settings::MainGeometry, saveGeometry());
    event->accept();
    app_.MainWindowClosed();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_CapsLock || key == Qt::Key_NumLock) UpdateLockKeys();
        break;
    }
    case QEvent::ApplicationStateChange:
        UpdateLockKeys();
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

#include "moc_MainWindow.cpp"
