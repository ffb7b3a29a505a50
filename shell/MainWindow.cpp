/*
 * The application's main window: it builds one action per command of the command table, two sets
 * of menus (one while no document window is open, one while any is), the editor and Debug toolbars
 * and a status bar with indicator panes. It also keeps the list of child frames, each showing one
 * document, and retitles them when several show the same document. A triggered action goes to
 * Execute, which asks the active view, then its document, then this window (Route) to enable and
 * handle the command. Enable and check states are refreshed by UpdateCommandUI on a 250 ms timer,
 * when a menu is about to show, after each command and when windows or toolbars change.
 */
#include "shell/MainWindow.h"

#include "editor/EditorPreferences.h"
#include "res/Commands.h"
#include "session/CommandTable.h"
#include "session/RunCommands.h"
#include "session/ScreenFit.h"
#include "session/RunSpeed.h"
#include "session/SourceDocument.h"
#include "session/Theme.h"
#include "shell/Application.h"
#include "shell/ChildFrame.h"
#include "shell/DockWorkspace.h"
#include "shell/KitDevicesDialog.h"
#include "shell/LockKeys.h"
#include "shell/Pictures.h"
#include "shell/Settings.h"
#include "shell/ShellOpen.h"
#include "shell/StartupSplash.h"
#include "shell/ViewFactory.h"
#include "simulator/SimToolIcons.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>

namespace {
// The editor toolbar; 0 is a separator.
constexpr int ToolBarButtons[] = {
    ID_FILE_NEW,
    ID_FILE_OPEN,
    ID_FILE_SAVE,
    0,
    ID_EDIT_CUT,
    ID_EDIT_COPY,
    ID_EDIT_PASTE,
    0,
    ID_FILE_PRINT,
    0,
    ID_BUILD,
    ID_DISASSEMBLY,
    0,
    ID_EDIT_UNDO,
    ID_EDIT_REDO,
    0,
    ID_EDIT_FIND,
    ID_EDIT_REPEAT,
    ID_EDIT_FIND_PREVIOUS,
    ID_EDIT_REPLACE,
    0,
    ID_EDIT_TOGGLE_BOOKMARK,
    ID_EDIT_NEXT_BOOKMARK,
    ID_EDIT_PREV_BOOKMARK,
    ID_EDIT_CLEAR_ALL_BOOKMARKS,
    0,
    ID_APP_ABOUT,
    ID_PREFERENCES_TOOLBAR,
};

// The Debug toolbar: the run commands with the simulator window's pictures.
constexpr int DebugToolBarButtons[] = {
    ID_DEBUG_RUN,
    ID_DEBUG_STEP_INTO,
    ID_DEBUG_STEP_OVER,
    ID_DEBUG_STEP_OUT,
    ID_RUN_TO_CURSOR_F10,
    0,
    ID_STOP_DEBUGGING,
    ID_DEBUG_RESTART,
    0,
    ID_DEBUG_ANIMATE,
    0,
    ID_TOGGLE_BREAKPOINT_F9,
    ID_ENABLE_BREAKPOINT,
};

// Both markers sit in the same id lists as commands, so a command id equal to 0 or -1 in such a
// list would be read as a marker.
constexpr int RecentFileMarker = -1;
constexpr int Separator = 0;
} // namespace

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

    // The order matters: menus and toolbars look their actions up in actions_, so CreateActions
    // comes first, and CreateDebugToolBar measures toolBar_, so CreateToolBar runs before it.
    CreateActions();
    Theme::FollowPalette(this);
    CreateMenus();
    AddSpeedMenu();
    CreateToolBar();
    CreateDebugToolBar();
    CreateStatusBar();
    UpdateMenuBar();

    QSettings settings;
    // Each bar is shown when no setting has been stored yet.
    toolBar_->setVisible(settings.value(Settings::ShowToolbar, true).toBool());
    debugToolBar_->setVisible(settings.value(Settings::ShowDebugToolbar, true).toBool());
    statusBar()->setVisible(settings.value(Settings::ShowStatusBar, true).toBool());
    // A placement no window could have saved (negative or tiny) is ignored.
    if (!RestoreSavedGeometry(this, settings.value(Settings::MainGeometry).toByteArray()))
        resize(1000, 700);
    // A place remembered on a larger or another monitor comes back on screen.
    FitOnScreen(this, this);

    StatusBar::SetSink(this);
    // Polled, because lock key changes and some state changes reach this window through no signal.
    connect(&updateTimer_, &QTimer::timeout, this, [this] {
        UpdateCommandUI();
        UpdateLockKeys();
    });
    updateTimer_.start(250);
    // A first pass now, so the states are right before the first timer tick.
    UpdateCommandUI();

    StartupSplash::ShowSplashScreen(this);
}

MainWindow::~MainWindow() {
    // The sink is cleared only if it still points here, so a sink set by another object is left
    // alone.
    if (StatusBar::CurrentSink() == this) StatusBar::SetSink(nullptr);
    // The windows go first, while everything they report to still exists.
    updateTimer_.stop();
    // Stops FrameActivated from running while the frames are being deleted.
    disconnect(mdi_, nullptr, this, nullptr);
    // The frames are taken out of frames_ and disconnected before deletion, so their destroyed
    // handlers never edit the list being iterated and never call UpdateTitles, UpdateMenuBar or
    // emit FrameClosed from a half-destroyed window.
    const QList<ChildFrame*> frames = frames_;
    frames_.clear();
    for (ChildFrame* f : frames) {
        disconnect(f, nullptr, this, nullptr);
        delete f;
    }
}

void MainWindow::CreateActions() {
    for (const CommandInfo& info : CommandTable::All()) {
        // Every action triggers Execute rather than a handler of its own, so the enable check and
        // routing are the same for menus, toolbars and keys.
        QAction* action = CommandTable::MakeAction(info.id, this);
        Theme::SetToolIcon(action, Pictures::CommandIcon(info.id));
        action->setIconVisibleInMenu(false);
        const int id = info.id;
        connect(action, &QAction::triggered, this, [this, id] { Execute(id); });
        actions_.insert(id, action);
        addAction(action); // keys work wherever the focus is in this window
    }
    // These ids are expected in the command table; operator[] on an absent id inserts and returns
    // a null pointer.
    actions_[ID_VIEW_TOOLBAR]->setCheckable(true);
    actions_[ID_VIEW_STATUS_BAR]->setCheckable(true);
    actions_[ID_VIEW_DEBUG_TOOLBAR]->setCheckable(true);
    actions_[ID_VIEW_LINE_NUMBERS]->setCheckable(true);
    // A QActionGroup is exclusive by default, so checking one theme unchecks the other two.
    auto* themes = new QActionGroup(this);
    for (int id : {ID_VIEW_THEME_SYSTEM, ID_VIEW_THEME_LIGHT, ID_VIEW_THEME_DARK}) {
        actions_[id]->setCheckable(true);
        themes->addAction(actions_[id]);
    }
    // Shown, disabled, in place of the recent entries while the list is empty.
    recentPlaceholder_ = new QAction(QStringLiteral("Recent File"), this);
    recentPlaceholder_->setEnabled(false);
}

QMenu* MainWindow::NewMenu(const QString& title) {
    auto* menu = new QMenu(title, this);
    // Every menu refreshes the states just before it opens, so it never shows stale enables
    // between timer ticks.
    connect(menu, &QMenu::aboutToShow, this, &MainWindow::UpdateCommandUI);
    return menu;
}

void MainWindow::CreateMenus() {
    // An id list becomes menu entries: Separator adds a separator, RecentFileMarker adds the
    // placeholder and every recent-file action and hooks the menu to UpdateRecentFileMenu, and any
    // other id adds that command's action.
    auto fill = [this](QMenu* menu, std::initializer_list<int> ids) {
        for (int id : ids) {
            if (id == Separator) {
                menu->addSeparator();
            } else if (id == RecentFileMarker) {
                menu->addAction(recentPlaceholder_);
                // The recent-file commands have consecutive ids starting at ID_FILE_MRU_FIRST, one
                // per slot.
                for (int i = 0; i < RecentFileCount; ++i)
                    menu->addAction(actions_[ID_FILE_MRU_FIRST + i]);
                connect(menu, &QMenu::aboutToShow, this, &MainWindow::UpdateRecentFileMenu);
            } else {
                menu->addAction(actions_[id]);
            }
        }
        return menu;
    };

    // Menu 128: no document open.
    noDocumentMenus_ = {
        fill(NewMenu(QStringLiteral("&File")),
             {ID_FILE_NEW, ID_FILE_OPEN, Separator, ID_FILE_PRINT_SETUP, Separator,
              RecentFileMarker, Separator, ID_APP_EXIT}),
        AddViewOptions(
            fill(NewMenu(QStringLiteral("&View")), {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR})),
        fill(NewMenu(QStringLiteral("&Help")), {ID_APP_ABOUT}),
    };

    // Menu 129: documents open.
    windowMenu_ = fill(NewMenu(QStringLiteral("&Window")),
                       {ID_WINDOW_NEW, ID_WINDOW_CASCADE, ID_WINDOW_TILE, ID_WINDOW_ARRANGE});
    // The list of open windows below the fixed entries is rebuilt each time the menu opens.
    connect(windowMenu_, &QMenu::aboutToShow, this, &MainWindow::UpdateWindowMenu);
    // debugMenu_ is assigned inside this list, so it is the same menu object that the bar shows.
    documentMenus129_ = {
        fill(NewMenu(QStringLiteral("&File")),
             {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_CLOSE, ID_FILE_SAVE, ID_FILE_SAVE_AS, Separator,
              ID_FILE_EXPORT_LISTING, ID_FILE_EXPORT_HEX, ID_FILE_EXPORT_BINARY, Separator,
              ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW, ID_FILE_PRINT_SETUP, Separator,
              RecentFileMarker, Separator, ID_APP_EXIT}),
        fill(NewMenu(QStringLiteral("&Edit")),
             {ID_EDIT_UNDO, ID_EDIT_REDO, Separator, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE,
              ID_EDIT_SELECT_ALL, Separator, ID_EDIT_FIND, ID_EDIT_REPEAT, ID_EDIT_REPLACE,
              ID_EDIT_GOTO_LINE, Separator, ID_EDIT_PREFERENCES, ID_EDIT_KIT_DEVICES}),
        AddViewOptions(
            fill(NewMenu(QStringLiteral("&View")), {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR})),
        windowMenu_,
        // Every run command with its key; their enable rules are the
        // simulator window's (session/RunCommands).
        debugMenu_ =
            fill(NewMenu(QStringLiteral("&Debug")),
                 {ID_DEBUG_COMPILE, ID_DEBUG_RUN, ID_DEBUG_STEP_INTO, ID_DEBUG_STEP_OVER,
                  ID_DEBUG_STEP_OUT, ID_RUN_TO_CURSOR_F10, ID_DEBUG_ANIMATE, Separator,
                  ID_STOP_DEBUGGING, ID_DEBUG_RESTART, Separator, ID_TOGGLE_BREAKPOINT_F9,
                  ID_ENABLE_BREAKPOINT, Separator, ID_DEBUG_BREAKPOINTS, ID_DEBUG_INTERRUPTS}),
        fill(NewMenu(QStringLiteral("&Help")), {ID_HELP_HTML, Separator, ID_APP_ABOUT}),
    };
    // Sets the recent entries' visibility and texts once, before either File menu has been opened.
    UpdateRecentFileMenu();
}

void MainWindow::CreateToolBar() {
    toolBar_ = new QToolBar(QStringLiteral("Toolbar"), this);
    toolBar_->setObjectName(QStringLiteral("editorToolBar"));
    toolBar_->setIconSize(QSize(16, 16));
    toolBar_->setAllowedAreas(Qt::AllToolBarAreas);
    for (int id : ToolBarButtons) {
        if (id == 0)
            toolBar_->addSeparator();
        else
            toolBar_->addAction(actions_[id]);
    }
    // Actions are shared with the menus, so a button and its menu entry always have the same
    // enable and check state.
    addToolBar(Qt::TopToolBarArea, toolBar_);
    // Hiding the bar from its context menu must also update the check mark of View > Toolbar.
    connect(toolBar_, &QToolBar::visibilityChanged, this, [this] { UpdateCommandUI(); });
}

// Line numbers, the Debug toolbar and the theme, below Toolbar and Status Bar.
QMenu* MainWindow::AddViewOptions(QMenu* view) {
    view->addAction(actions_[ID_VIEW_DEBUG_TOOLBAR]);
    view->addAction(actions_[ID_VIEW_LINE_NUMBERS]);
    // Called once for each View menu, so the actions, the layout menu and a new Theme submenu are
    // added to both sets of menus.
    view->addMenu(DockWorkspace::Of(*this).LayoutMenu());
    QMenu* theme = view->addMenu(QStringLiteral("T&heme"));
    for (int id : {ID_VIEW_THEME_SYSTEM, ID_VIEW_THEME_LIGHT, ID_VIEW_THEME_DARK})
        theme->addAction(actions_[id]);
    connect(theme, &QMenu::aboutToShow, this, &MainWindow::UpdateCommandUI);
    return view;
}

// The buttons reuse the run commands' actions but replace their icons with the simulator window's
// pictures. A command listed in pictures uses the picture given there, and any other command uses
// RunCommands::SimulatorButtonOf. The static table is built on the first call.
void MainWindow::CreateDebugToolBar() {
    debugToolBar_ = new QToolBar(QStringLiteral("Debug"), this);
    debugToolBar_->setObjectName(QStringLiteral("debugToolBar"));
    debugToolBar_->setAllowedAreas(Qt::AllToolBarAreas);
    for (int id : DebugToolBarButtons) {
        if (id == 0) {
            debugToolBar_->addSeparator();
            continue;
        }
        // The simulator's picture of the same command.
        static const QHash<int, int> pictures{
            {ID_DEBUG_STEP_OUT, ID_SIM_STEP_OUT},
            {ID_STOP_DEBUGGING, ID_SIM_STOP},
            {ID_DEBUG_RESTART, ID_SIM_REFRESH},
            {ID_TOGGLE_BREAKPOINT_F9, ID_SIM_TOGGLE_BREAKPOINT},
            {ID_ENABLE_BREAKPOINT, ID_SIM_ENABLE_BREAKPOINT},
        };
        Theme::SetToolIcon(actions_[id],
                           SimToolIcon(pictures.value(id, RunCommands::SimulatorButtonOf(id))));
        debugToolBar_->addAction(actions_[id]);
    }
    // A second row where one would push buttons into the overflow menu (a
    // narrow screen or a large scale factor).
    const QScreen* screen = this->screen();
    // With toolbar hints of 500 and 400 pixels, 500 + 400 + 40 = 940 exceeds an available width of
    // 900, so a break is added and the Debug toolbar starts a new row.
    if (screen && toolBar_->sizeHint().width() + debugToolBar_->sizeHint().width() + 40 >
                      screen->availableGeometry().width())
        addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, debugToolBar_);
    connect(debugToolBar_, &QToolBar::visibilityChanged, this, [this] { UpdateCommandUI(); });
}

void MainWindow::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("statusBar"));
    // The message pane is a plain label; prompts of menus and buttons cover
    // it while they are shown.
    message_ = new QLabel(QStringLiteral("Ready"), this);
    message_->setObjectName(QStringLiteral("messagePane"));
    // Without this, a long message would set the label's minimum width and could force the window
    // wider. With it, the text is cut off instead.
    message_->setMinimumWidth(1);
    bar->addWidget(message_, 1);
    // texts is indexed by pane number. Each pane's minimum width is the width of its widest text
    // plus 8 pixels, so the bar doesn't shift when an indicator turns on or off. The caret pane is
    // measured from fourteen '=' characters instead.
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

QList<QMenu*> MainWindow::CurrentMenus() const {
    // documentMenus_ is the flag telling which set is in the bar; documentMenus129_ holds the
    // menus of that set.
    return documentMenus_ ? documentMenus129_ : noDocumentMenus_;
}

void MainWindow::UpdateMenuBar() {
    const bool documents = !frames_.isEmpty();
    // The set is rebuilt only when the flag changes. An empty bar, as on the first call, is filled
    // even when the flag already matches.
    if (documents == documentMenus_ && !menuBar()->actions().isEmpty()) return;
    documentMenus_ = documents;
    // The menus have this window as their parent, so clearing the bar removes them without
    // deleting them, and they are reused later.
    menuBar()->clear();
    for (QMenu* menu : CurrentMenus())
        menuBar()->addMenu(menu);
}

void MainWindow::UpdateRecentFileMenu() {
    const QStringList& entries = app_.RecentFiles().Entries();
    // The placeholder shows only while there are no entries. Slots without an entry are hidden
    // below.
    recentPlaceholder_->setVisible(entries.isEmpty());
    const QString home = QDir::homePath();
    for (int i = 0; i < RecentFileCount; ++i) {
        QAction* action = actions_[ID_FILE_MRU_FIRST + i];
        const bool used = i < entries.size();
        action->setVisible(used);
        if (!used) continue;
        QString shown = QDir::toNativeSeparators(entries[i]);
        // A path under the home folder is shortened: with home "/home/a", "/home/a/src/x.asm"
        // becomes "~/src/x.asm".
        if (shown.startsWith(home + QLatin1Char('/')))
            shown = QLatin1Char('~') + shown.mid(home.size());
        // Text is "&" plus the slot number, giving the first entry an Alt+1 mnemonic. Any "&" in
        // the path is doubled so it shows literally and isn't taken as a mnemonic.
        action->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(
            shown.replace(QLatin1Char('&'), QLatin1String("&&"))));
        action->setStatusTip(QStringLiteral("Open this document"));
    }
}

void MainWindow::UpdateWindowMenu() {
    // The list from the last opening, with its separator, is removed first. Each action is deleted
    // later, since this runs inside the menu's aboutToShow.
    for (QAction* a : windowListActions_) {
        windowMenu_->removeAction(a);
        a->deleteLater();
    }
    windowListActions_.clear();
    const QList<QMdiSubWindow*> windows = mdi_->subWindowList();
    if (windows.isEmpty()) return;
    windowListActions_.append(windowMenu_->addSeparator());
    int n = 0;
    for (QMdiSubWindow* w : windows) {
        // "[*]" is Qt's modified-placeholder in the child titles and would show literally in a
        // menu entry.
        QString title = w->windowTitle().replace(QLatin1String("[*]"), QString());
        QAction* a = windowMenu_->addAction(QStringLiteral("&%1 %2").arg(++n).arg(title));
        a->setCheckable(true);
        a->setChecked(w == mdi_->currentSubWindow());
        // The captured window pointer stays valid only until the menu is rebuilt on its next
        // opening.
        connect(a, &QAction::triggered, this, [this, w] { mdi_->setActiveSubWindow(w); });
        windowListActions_.append(a);
    }
}

ChildFrame* MainWindow::ActiveChildFrame() const {
    // Null when no window is active or the active one is not a ChildFrame.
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
    // Frames come back in frames_ order, which is the order they were created. The result is a
    // copy, so callers can delete frames while walking it.
    QList<ChildFrame*> result;
    for (ChildFrame* f : frames_)
        if (f->GetDocument() == doc) result.append(f);
    return result;
}

ChildFrame* MainWindow::CreateChildFrame(SourceDocument* doc) {
    auto* frame = new ChildFrame(doc);
    frame->setWindowIcon(Pictures::AppIcon());
    frames_.append(frame);
    // While CloseFramesOf runs, every window may close without asking. Otherwise only the
    // document's last window lets app_.CanClose decide.
    frame->closeGuard = [this](ChildFrame* f) {
        if (closingFrames_) return true;
        // Only the document's last window asks.
        return FramesOf(f->GetDocument()).size() > 1 || app_.CanClose(f->GetDocument());
    };
    // Runs for every way a frame goes away. When the last frame closes, the menu bar returns to
    // the no-document set. FrameClosed is emitted after frames_ no longer holds the frame.
    connect(frame, &QObject::destroyed, this, [this, frame, doc] {
        frames_.removeAll(frame);
        UpdateTitles();
        UpdateMenuBar();
        emit FrameClosed(doc);
        UpdateCommandUI();
    });
    connect(frame, &ChildFrame::ViewActivated, this, [this, frame] {
        if (frame == ActiveChildFrame()) FrameActivated(frame);
    });
    // These connections use the frame as context, so they end when the frame is destroyed even
    // though the document lives on.
    connect(doc, &SourceDocument::TitleChanged, frame, [this] { UpdateTitles(); });
    connect(doc, &SourceDocument::ModifiedChanged, frame,
            [frame](bool m) { frame->setWindowModified(m); });
    mdi_->addSubWindow(frame);
    UpdateTitles();
    UpdateMenuBar();
    frame->showMaximized();
    mdi_->setActiveSubWindow(frame);
    if (QWidget* view = frame->CurrentView()) view->setFocus();
    // Called directly as well, so the status reporter and the states follow the new window at
    // once.
    FrameActivated(frame);
    return frame;
}

void MainWindow::CloseFramesOf(SourceDocument* doc) {
    // Setting the flag makes each closeGuard return true, so closing a document asks at most once
    // instead of once per window.
    closingFrames_ = true;
    for (ChildFrame* f : FramesOf(doc)) {
        f->close();
        delete f; // now, so that the document can go right after
    }
    closingFrames_ = false;
}

void MainWindow::UpdateTitles() {
    // With two windows on "a.asm", titles are "a.asm:1[*]" and "a.asm:2[*]", numbered in frames_
    // order. A document with one window gets no number.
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
    if (!frame) {
        UpdateCommandUI();
        return;
    }
    QWidget* view = frame->CurrentView();
    // The status bar's caret and mode panes now report the active pane of the newly active window.
    StatusBar::SetReporter(ViewFactory::AsEditorView(view));
    UpdateCommandUI();
}

// The view comes before its document and the window comes last, so a view or document can override
// a frame command. The view is included only if it is a CommandTarget, hence the dynamic_cast.
QList<CommandTarget*> MainWindow::Route() const {
    QList<CommandTarget*> route;
    if (auto* view = dynamic_cast<CommandTarget*>(ActiveView())) route.append(view);
    if (SourceDocument* doc = ActiveDocument()) route.append(doc);
    route.append(const_cast<MainWindow*>(this));
    return route;
}

bool MainWindow::IsEnabled(int id) {
    for (CommandTarget* target : Route())
        if (std::optional<bool> enabled = target->IsCommandEnabled(id)) return *enabled;
    const CommandInfo* info = CommandTable::Find(id);
    return info && info->rule == EnableRule::Always;
}

bool MainWindow::Execute(int id) {
    if (!IsEnabled(id)) return false;
    bool handled = false;
    // The first target that returns true stops the walk. States are refreshed after any enabled
    // attempt, handled or not.
    for (CommandTarget* target : Route()) {
        if (target->HandleCommand(id)) {
            handled = true;
            break;
        }
    }
    UpdateCommandUI();
    return handled;
}

void MainWindow::UpdateCommandUI() {
    // The same rule as IsEnabled, but the route is built once for the whole pass.
    const QList<CommandTarget*> route = Route();
    for (auto it = actions_.cbegin(); it != actions_.cend(); ++it) {
        QAction* action = it.value();
        std::optional<bool> enabled;
        for (CommandTarget* target : route)
            if ((enabled = target->IsCommandEnabled(it.key()))) break;
        if (!enabled) {
            const CommandInfo* info = CommandTable::Find(it.key());
            enabled = info && info->rule == EnableRule::Always;
        }
        action->setEnabled(*enabled);
        // A checkable action with no answer from any target keeps its current check state.
        if (action->isCheckable()) {
            for (CommandTarget* target : route) {
                if (std::optional<bool> checked = target->IsCommandChecked(it.key())) {
                    action->setChecked(*checked);
                    break;
                }
            }
        }
    }
}

bool MainWindow::HandleCommand(int id) {
    // A recent-file id maps to its slot: ID_FILE_MRU_FIRST + 2 opens entry 2, the third in the
    // list.
    if (id >= ID_FILE_MRU_FIRST && id < ID_FILE_MRU_FIRST + RecentFileCount) {
        app_.OpenRecentFile(id - ID_FILE_MRU_FIRST);
        return true;
    }
    ChildFrame* frame = ActiveChildFrame();
    // Every listed case returns true even when it had nothing to act on, such as no active frame,
    // so the command goes no further along the route.
    switch (id) {
    case ID_FILE_NEW:
        app_.OnFileNew();
        return true;
    case ID_FILE_OPEN:
        app_.OnFileOpen();
        return true;
    case ID_FILE_CLOSE:
        if (SourceDocument* doc = ActiveDocument()) app_.CloseDocument(doc);
        return true;
    case ID_FILE_PRINT_SETUP:
        app_.OnFilePrintSetup();
        return true;
    case ID_APP_EXIT:
        // Goes through closeEvent, which can still refuse when a document isn't closed.
        close();
        return true;
    case ID_APP_ABOUT:
        app_.OnAppAbout();
        return true;
    case ID_HELP_HTML:
    case ID_HELP_F1:
        OpenHtmlHelp();
        return true;
    case ID_VIEW_TOOLBAR:
        toolBar_->setVisible(!toolBar_->isVisible());
        return true;
    case ID_VIEW_STATUS_BAR:
        statusBar()->setVisible(!statusBar()->isVisible());
        return true;
    case ID_VIEW_DEBUG_TOOLBAR:
        // isHidden reflects only an explicit hide, unlike isVisible, which is also false while the
        // main window itself isn't shown.
        debugToolBar_->setVisible(debugToolBar_->isHidden());
        return true;
    case ID_VIEW_LINE_NUMBERS:
        EditorPreferences::SetLineNumbers(!EditorPreferences::LineNumbers());
        return true;
    case ID_VIEW_THEME_SYSTEM:
        Theme::Apply(Theme::Choice::System);
        return true;
    case ID_VIEW_THEME_LIGHT:
        Theme::Apply(Theme::Choice::Light);
        return true;
    case ID_VIEW_THEME_DARK:
        Theme::Apply(Theme::Choice::Dark);
        return true;
    case ID_WINDOW_NEW:
        if (frame) CreateChildFrame(frame->GetDocument());
        return true;
    case ID_WINDOW_CASCADE:
        mdi_->cascadeSubWindows();
        return true;
    case ID_WINDOW_TILE:
        mdi_->tileSubWindows();
        return true;
    case ID_WINDOW_ARRANGE: {
        // Minimised windows in a row along the bottom edge.
        int x = 0;
        for (QMdiSubWindow* w : mdi_->subWindowList()) {
            if (!w->isMinimized()) continue;
            w->move(x, mdi_->viewport()->height() - w->height());
            x += w->width();
        }
        return true;
    }
    case ID_PREV_PANE:
        if (frame) frame->ActivateNextPane(true);
        return true;
    case ID_EDIT_KIT_DEVICES:
        KitDevicesDialog::Run(this);
        return true;
    default:
        return false;
    }
}

std::optional<bool> MainWindow::IsCommandEnabled(int id) {
    // A slot is enabled only when it has an entry: with three recent files, slots 0 to 2 are
    // enabled.
    if (id >= ID_FILE_MRU_FIRST && id < ID_FILE_MRU_FIRST + RecentFileCount)
        return id - ID_FILE_MRU_FIRST < app_.RecentFiles().Entries().size();
    const bool hasFrame = ActiveChildFrame() != nullptr;
    switch (id) {
    case ID_FILE_NEW:
    case ID_FILE_OPEN:
    case ID_FILE_PRINT_SETUP:
    case ID_APP_EXIT:
    case ID_APP_ABOUT:
    case ID_HELP_HTML:
    case ID_HELP_F1:
    case ID_VIEW_TOOLBAR:
    case ID_VIEW_STATUS_BAR:
    case ID_VIEW_DEBUG_TOOLBAR:
    case ID_VIEW_LINE_NUMBERS:
    case ID_VIEW_THEME_SYSTEM:
    case ID_VIEW_THEME_LIGHT:
    case ID_VIEW_THEME_DARK:
        return true;
    case ID_FILE_CLOSE:
    case ID_WINDOW_NEW:
    case ID_WINDOW_CASCADE:
    case ID_WINDOW_TILE:
    case ID_WINDOW_ARRANGE:
        return hasFrame;
    case ID_PREV_PANE:
        // Switching panes needs more than one view in the active window.
        return hasFrame && ActiveChildFrame()->Views().size() > 1;
    default:
        // No answer here leaves the decision to the command table's rule.
        return std::nullopt;
    }
}

// The checks are read from the widgets and settings themselves, so they stay right however the
// state was changed.
std::optional<bool> MainWindow::IsCommandChecked(int id) {
    if (id == ID_VIEW_TOOLBAR) return !toolBar_->isHidden();
    if (id == ID_VIEW_STATUS_BAR) return !statusBar()->isHidden();
    if (id == ID_VIEW_DEBUG_TOOLBAR) return !debugToolBar_->isHidden();
    if (id == ID_VIEW_LINE_NUMBERS) return EditorPreferences::LineNumbers();
    if (id == ID_VIEW_THEME_SYSTEM) return Theme::Current() == Theme::Choice::System;
    if (id == ID_VIEW_THEME_LIGHT) return Theme::Current() == Theme::Choice::Light;
    if (id == ID_VIEW_THEME_DARK) return Theme::Current() == Theme::Choice::Dark;
    return std::nullopt;
}

QString MainWindow::StatusText() const {
    // A shown prompt covers the message label, so it is what the status bar currently reads.
    const QString prompt = statusBar()->currentMessage();
    return prompt.isEmpty() ? message_->text() : prompt;
}

void MainWindow::SetStatusText(const QString& text) {
    StatusBar::SetStatusText(text);
}

void MainWindow::ShowStatusText(const QString& text) {
    // Clears any prompt first, since a prompt would hide the new text.
    statusBar()->clearMessage();
    message_->setText(text);
}

void MainWindow::ShowPrompt(const QString& text) {
    // An empty prompt clears the temporary message and uncovers the message label.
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
    // When the query fails, both panes keep what they last showed.
    if (!LockKeys::Query(caps, num)) return;
    panes_[PaneCapsLock]->setText(caps ? QStringLiteral("CAP") : QString());
    panes_[PaneNumLock]->setText(num ? QStringLiteral("NUM") : QString());
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // If any document refuses to close, the window stays open and nothing is saved.
    if (!app_.CloseAllDocuments()) {
        event->ignore();
        return;
    }
    QSettings settings;
    // These are the values the constructor reads back on the next start.
    settings.setValue(Settings::ShowToolbar, !toolBar_->isHidden());
    settings.setValue(Settings::ShowStatusBar, !statusBar()->isHidden());
    settings.setValue(Settings::ShowDebugToolbar, !debugToolBar_->isHidden());
    settings.setValue(Settings::MainGeometry, saveGeometry());
    event->accept();
    app_.MainWindowClosed();
}

// Debug > Speed, after the Debug menu's own entries: full speed or the kit
// clock, shared with every simulator window's Speed button.
void MainWindow::AddSpeedMenu() {
    // The Debug menu is found by its title with the mnemonic "&" removed ("&Debug" becomes
    // "Debug"). The Speed submenu then follows the Debug entries, because this runs after
    // CreateMenus. The lambda lets RunSpeed look up actions by command id.
    for (QMenu* menu : documentMenus129_) {
        if (menu->title().remove(QLatin1Char('&')) != QLatin1String("Debug")) continue;
        menu->addSeparator();
        menu->addMenu(RunSpeed::Instance().MakeMenu(this, [this](int id) { return actions_[id]; }));
    }
}

#include "moc_MainWindow.cpp"
