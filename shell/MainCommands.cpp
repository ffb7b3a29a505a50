/*
 * Builds and runs the main window's commands: one QAction per command-table entry, the two menu
 * sets, the editor and Debug toolbars, and the enabled and checked state of each action. Commands
 * the frame or application runs itself are registered with Bind in frameCommands_; every other
 * action goes through Execute, which asks the active view and then the active document through
 * Dispatch. IsEnabled asks in the same order, then falls back to the frame's rule and finally the
 * command table's Always rule. UpdateStates recomputes every action and is called on focus,
 * clipboard, menu, toolbar and document changes.
 */
#include "shell/MainCommands.h"

#include "editor/EditorPreferences.h"
#include "editor/SourceEditor.h"
#include "res/Commands.h"
#include "session/CommandTable.h"
#include "session/CommandTarget.h"
#include "session/Pictures.h"
#include "session/RunCommands.h"
#include "session/RunSpeed.h"
#include "session/SourceDocument.h"
#include "session/Theme.h"
#include "shell/Application.h"
#include "shell/ChildFrame.h"
#include "shell/DebugBridge.h"
#include "shell/DockWorkspace.h"
#include "shell/KitDevicesDialog.h"
#include "shell/MainWindow.h"
#include "shell/ShellOpen.h"
#include "shell/TestsPane.h"
#include "shell/ViewFactory.h"
#include "simulator/SimToolIcons.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>

namespace {
// In the id lists, 0 stands for a separator and -1 for the place of the recent-file entries, so
// neither value can be a command id.
constexpr int Separator = 0;
constexpr int RecentFileMarker = -1;

// The editor toolbar.
constexpr int EditorToolBarButtons[] = {
    ID_FILE_NEW,
    ID_FILE_OPEN,
    ID_FILE_SAVE,
    Separator,
    ID_EDIT_CUT,
    ID_EDIT_COPY,
    ID_EDIT_PASTE,
    Separator,
    ID_FILE_PRINT,
    Separator,
    ID_BUILD,
    ID_DISASSEMBLY,
    Separator,
    ID_EDIT_UNDO,
    ID_EDIT_REDO,
    Separator,
    ID_EDIT_FIND,
    ID_EDIT_REPEAT,
    ID_EDIT_FIND_PREVIOUS,
    ID_EDIT_REPLACE,
    Separator,
    ID_EDIT_TOGGLE_BOOKMARK,
    ID_EDIT_NEXT_BOOKMARK,
    ID_EDIT_PREV_BOOKMARK,
    ID_EDIT_CLEAR_ALL_BOOKMARKS,
    Separator,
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
    Separator,
    ID_STOP_DEBUGGING,
    ID_DEBUG_RESTART,
    Separator,
    ID_DEBUG_ANIMATE,
    Separator,
    ID_TOGGLE_BREAKPOINT_F9,
    ID_ENABLE_BREAKPOINT,
};

// Same order as the themes array in BindFrameCommands, which pairs the two by index.
constexpr int ThemeCommands[] = {ID_VIEW_THEME_SYSTEM, ID_VIEW_THEME_LIGHT, ID_VIEW_THEME_DARK};
} // namespace

// The order is needed: actions must exist before Bind and Fill look them up, the Debug menu must
// exist before AddSpeedMenu appends to it, and the editor toolbar must exist before the Debug
// toolbar measures it.
MainCommands::MainCommands(MainWindow& frame, Application& app) : frame_(frame), app_(app) {
    CreateActions();
    BindFrameCommands();
    CreateMenus();
    AddSpeedMenu();
    CreateEditorToolBar();
    CreateDebugToolBar();
    // The focus moving between our windows and panes, and the clipboard, change
    // what the active view can do.
    connect(qApp, &QApplication::focusChanged, this, &MainCommands::UpdateStates);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            &MainCommands::UpdateStates);
}

MainCommands::~MainCommands() = default;

void MainCommands::CreateActions() {
    // Each table entry gets one action parented to the frame; the same action is later placed in
    // menus and toolbars, so one state change shows everywhere.
    for (const CommandInfo& info : CommandTable::All()) {
        QAction* action = CommandTable::MakeAction(info.id, &frame_);
        Theme::SetToolIcon(action, Pictures::CommandIcon(info.id));
        action->setIconVisibleInMenu(false);
        actions_.insert(info.id, action);
        frame_.addAction(action); // keys work wherever the focus is in the main window
    }
    // These show on/off state, so they get check marks, set by the checked rules in
    // BindFrameCommands.
    for (int id : {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, ID_VIEW_DEBUG_TOOLBAR, ID_VIEW_LINE_NUMBERS,
                   ID_VIEW_TESTS})
        actions_[id]->setCheckable(true);
    // A QActionGroup is exclusive by default, so checking one theme unchecks the other two.
    auto* themes = new QActionGroup(this);
    for (int id : ThemeCommands) {
        actions_[id]->setCheckable(true);
        themes->addAction(actions_[id]);
    }
    // A disabled entry that UpdateRecentFileMenu shows only while the recent-file list is empty.
    recentPlaceholder_ = new QAction(QStringLiteral("Recent File"), &frame_);
    recentPlaceholder_->setEnabled(false);
}

void MainCommands::Bind(int id, std::function<void()> run, std::function<bool()> enabled,
                        std::function<std::optional<bool>()> checked) {
    // run is copied into the table before the lambda below moves it, so reversing these two
    // statements would store an empty function. An empty enabled rule means always enabled.
    frameCommands_.insert(id, {run, std::move(enabled), std::move(checked)});
    // A bound action's trigger runs the slot directly, without asking IsEnabled, and then
    // refreshes every state.
    connect(actions_[id], &QAction::triggered, this, [this, run = std::move(run)] {
        run();
        UpdateStates();
    });
}

// The frame's and the application's commands, each with its slot and, where
// it is not always enabled, its rule.
void MainCommands::BindFrameCommands() {
    // Shared rule for the commands that act on a child window.
    const auto hasFrame = [this] { return frame_.ActiveChildFrame() != nullptr; };
    Bind(ID_FILE_NEW, [this] { app_.OnFileNew(); });
    Bind(ID_FILE_OPEN, [this] { app_.OnFileOpen(); });
    Bind(
        ID_FILE_CLOSE,
        [this] {
            if (SourceDocument* doc = frame_.ActiveDocument()) app_.CloseDocument(doc);
        },
        hasFrame);
    Bind(ID_FILE_PRINT_SETUP, [this] { app_.OnFilePrintSetup(); });
    // Entry i is enabled only while the list has more than i items: with 2 recent files, entries 0
    // and 1 are enabled and the rest are not.
    for (int i = 0; i < RecentFileCount; ++i)
        Bind(
            ID_FILE_MRU_FIRST + i, [this, i] { app_.OpenRecentFile(i); },
            [this, i] { return i < app_.RecentFiles().Entries().size(); });
    Bind(ID_APP_EXIT, [this] { frame_.close(); });
    Bind(ID_APP_ABOUT, [this] { app_.OnAppAbout(); });
    Bind(ID_HELP_HTML, &OpenHtmlHelp);
    Bind(ID_HELP_F1, &OpenHtmlHelp);

    // Passing isHidden() to setVisible flips the toolbar, and the checked rule reports what is
    // shown now. The same pattern serves the status bar, the Debug toolbar and the tests dock.
    Bind(
        ID_VIEW_TOOLBAR, [this] { editorToolBar_->setVisible(editorToolBar_->isHidden()); }, {},
        [this] { return !editorToolBar_->isHidden(); });
    Bind(
        ID_VIEW_STATUS_BAR,
        [this] { frame_.statusBar()->setVisible(frame_.statusBar()->isHidden()); }, {},
        [this] { return !frame_.statusBar()->isHidden(); });
    Bind(
        ID_VIEW_DEBUG_TOOLBAR, [this] { debugToolBar_->setVisible(debugToolBar_->isHidden()); }, {},
        [this] { return !debugToolBar_->isHidden(); });
    Bind(
        ID_VIEW_LINE_NUMBERS,
        [] { EditorPreferences::SetLineNumbers(!EditorPreferences::LineNumbers()); }, {},
        [] { return EditorPreferences::LineNumbers(); });
    const Theme::Choice themes[] = {Theme::Choice::System, Theme::Choice::Light,
                                    Theme::Choice::Dark};
    // 3 is the length of both themes and ThemeCommands.
    for (int i = 0; i < 3; ++i) {
        const Theme::Choice choice = themes[i];
        Bind(
            ThemeCommands[i], [choice] { Theme::Apply(choice); }, {},
            [choice] { return Theme::Current() == choice; });
    }

    Bind(
        ID_WINDOW_NEW,
        [this] {
            if (ChildFrame* f = frame_.ActiveChildFrame())
                frame_.CreateChildFrame(f->GetDocument());
        },
        hasFrame);
    Bind(
        ID_WINDOW_CASCADE, [this] { frame_.MdiArea()->cascadeSubWindows(); }, hasFrame);
    Bind(
        ID_WINDOW_TILE, [this] { frame_.MdiArea()->tileSubWindows(); }, hasFrame);
    Bind(
        ID_WINDOW_ARRANGE, [this] { ArrangeIcons(); }, hasFrame);
    Bind(
        ID_PREV_PANE,
        [this] {
            if (ChildFrame* f = frame_.ActiveChildFrame()) f->ActivateNextPane(true);
        },
        [this] {
            ChildFrame* f = frame_.ActiveChildFrame();
            return f && f->Views().size() > 1;
        });
    Bind(ID_EDIT_KIT_DEVICES, [this] { KitDevicesDialog::Run(&frame_); });
    Bind(
        ID_VIEW_TESTS,
        [this] {
            // TestsPane::Of is used only when running the command, since the checked rule must not
            // make the pane.
            QDockWidget* dock = TestsPane::Of(frame_).Dock();
            dock->setVisible(dock->isHidden());
        },
        {},
        [this] {
            // Asking makes no pane: it is made when first shown.
            const auto* dock = frame_.findChild<QDockWidget*>(QStringLiteral("dockTests"),
                                                              Qt::FindDirectChildrenOnly);
            return dock && !dock->isHidden();
        });
    Bind(
        ID_TESTS_RUN, [this] { TestsPane::Of(frame_).RunTests(); },
        [this] { return frame_.ActiveDocument() != nullptr; });

    // Everything else is the active view's or its document's.
    for (auto it = actions_.cbegin(); it != actions_.cend(); ++it) {
        // Bound commands already have their trigger connection from Bind; connecting them here as
        // well would run them twice.
        if (frameCommands_.contains(it.key())) continue;
        const int id = it.key();
        // Each remaining action goes through Execute, which checks IsEnabled before dispatching.
        connect(it.value(), &QAction::triggered, this, [this, id] { Execute(id); });
    }
}

// Minimised windows in a row along the bottom edge.
void MainCommands::ArrangeIcons() {
    // Only minimised windows move; each is set on the viewport's bottom edge and x grows by its
    // width, so two 160-pixel icons land at x 0 and 160.
    QMdiArea* mdi = frame_.MdiArea();
    int x = 0;
    for (QMdiSubWindow* w : mdi->subWindowList()) {
        if (!w->isMinimized()) continue;
        w->move(x, mdi->viewport()->height() - w->height());
        x += w->width();
    }
}

QMenu* MainCommands::NewMenu(const QString& title) {
    auto* menu = new QMenu(title, &frame_);
    // Each menu refreshes every action's state just before it opens.
    connect(menu, &QMenu::aboutToShow, this, &MainCommands::UpdateStates);
    return menu;
}

QMenu* MainCommands::Fill(QMenu* menu, std::initializer_list<int> ids) {
    for (int id : ids) {
        if (id == Separator) {
            menu->addSeparator();
        } else if (id == RecentFileMarker) {
            menu->addAction(recentPlaceholder_);
            for (int i = 0; i < RecentFileCount; ++i)
                menu->addAction(actions_[ID_FILE_MRU_FIRST + i]);
            connect(menu, &QMenu::aboutToShow, this, &MainCommands::UpdateRecentFileMenu);
        } else {
            menu->addAction(actions_[id]);
        }
    }
    return menu;
}

void MainCommands::CreateMenus() {
    // Two menu sets share the same actions: noDocumentMenus_ for a frame with no child windows,
    // documentMenus_ otherwise. UpdateMenuBar puts one set or the other on the bar.
    noDocumentMenus_ = {
        Fill(NewMenu(QStringLiteral("&File")),
             {ID_FILE_NEW, ID_FILE_OPEN, Separator, ID_FILE_PRINT_SETUP, Separator,
              RecentFileMarker, Separator, ID_APP_EXIT}),
        AddViewOptions(
            Fill(NewMenu(QStringLiteral("&View")), {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR})),
        Fill(NewMenu(QStringLiteral("&Help")), {ID_APP_ABOUT}),
    };

    // Made before documentMenus_, which lists it; its window list is rebuilt each time it opens.
    windowMenu_ = Fill(NewMenu(QStringLiteral("&Window")),
                       {ID_WINDOW_NEW, ID_WINDOW_CASCADE, ID_WINDOW_TILE, ID_WINDOW_ARRANGE});
    connect(windowMenu_, &QMenu::aboutToShow, this, &MainCommands::UpdateWindowMenu);
    // Every run command with its key; their enable rules are the simulator
    // window's (session/RunCommands).
    debugMenu_ = Fill(NewMenu(QStringLiteral("&Debug")),
                      {ID_DEBUG_COMPILE,     ID_DEBUG_RUN,      ID_DEBUG_STEP_INTO,
                       ID_DEBUG_STEP_OVER,   ID_DEBUG_STEP_OUT, ID_RUN_TO_CURSOR_F10,
                       ID_DEBUG_ANIMATE,     Separator,         ID_DEBUG_STEP_BACK,
                       ID_DEBUG_REVERSE_RUN, Separator,         ID_STOP_DEBUGGING,
                       ID_DEBUG_RESTART,     Separator,         ID_TOGGLE_BREAKPOINT_F9,
                       ID_ENABLE_BREAKPOINT, Separator,         ID_DEBUG_BREAKPOINTS,
                       ID_DEBUG_INTERRUPTS,  ID_DEBUG_KIT_BOARD});
    // The recent-file marker is expanded in both File menus, so the recent-file actions sit in
    // both.
    documentMenus_ = {
        Fill(NewMenu(QStringLiteral("&File")),
             {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_CLOSE, ID_FILE_SAVE, ID_FILE_SAVE_AS, Separator,
              ID_FILE_EXPORT_LISTING, ID_FILE_EXPORT_HEX, ID_FILE_EXPORT_BINARY, Separator,
              ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW, ID_FILE_PRINT_SETUP, Separator,
              RecentFileMarker, Separator, ID_APP_EXIT}),
        Fill(NewMenu(QStringLiteral("&Edit")),
             {ID_EDIT_UNDO, ID_EDIT_REDO, Separator, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE,
              ID_EDIT_SELECT_ALL, Separator, ID_EDIT_FIND, ID_EDIT_REPEAT, ID_EDIT_REPLACE,
              ID_EDIT_GOTO_LINE, Separator, ID_EDIT_PREFERENCES, ID_EDIT_KIT_DEVICES}),
        AddViewOptions(
            Fill(NewMenu(QStringLiteral("&View")), {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR})),
        windowMenu_,
        debugMenu_,
        Fill(NewMenu(QStringLiteral("&Help")), {ID_HELP_HTML, Separator, ID_APP_ABOUT}),
    };
    // Sets the recent entries' visibility and text before any menu is first shown.
    UpdateRecentFileMenu();
}

// Line numbers, the Debug toolbar and the theme, below Toolbar and Status Bar.
QMenu* MainCommands::AddViewOptions(QMenu* view) {
    // Called for both View menus, so the same actions and submenus are added to each.
    view->addAction(actions_[ID_VIEW_DEBUG_TOOLBAR]);
    view->addAction(actions_[ID_VIEW_LINE_NUMBERS]);
    view->addAction(actions_[ID_VIEW_TESTS]);
    view->addMenu(DockWorkspace::Of(frame_).LayoutMenu());
    QMenu* theme = view->addMenu(QStringLiteral("T&heme"));
    for (int id : ThemeCommands)
        theme->addAction(actions_[id]);
    // The Theme submenu has its own aboutToShow, so its check marks are refreshed when it opens.
    connect(theme, &QMenu::aboutToShow, this, &MainCommands::UpdateStates);
    return view;
}

// Debug > Speed, after the Debug menu's own entries: full speed or the kit
// clock, shared with every simulator window's Speed button.
void MainCommands::AddSpeedMenu() {
    // MakeMenu gets a lookup from id to this object's actions.
    debugMenu_->addSeparator();
    debugMenu_->addMenu(
        RunSpeed::Instance().MakeMenu(&frame_, [this](int id) { return actions_[id]; }));
}

void MainCommands::CreateEditorToolBar() {
    editorToolBar_ = new QToolBar(QStringLiteral("Toolbar"), &frame_);
    editorToolBar_->setObjectName(QStringLiteral("editorToolBar"));
    // Only the editor toolbar has its icon size fixed to 16 by 16.
    editorToolBar_->setIconSize(QSize(16, 16));
    editorToolBar_->setAllowedAreas(Qt::AllToolBarAreas);
    for (int id : EditorToolBarButtons) {
        if (id == Separator)
            editorToolBar_->addSeparator();
        else
            editorToolBar_->addAction(actions_[id]);
    }
    frame_.addToolBar(Qt::TopToolBarArea, editorToolBar_);
    connect(editorToolBar_, &QToolBar::visibilityChanged, this, &MainCommands::UpdateStates);
}

void MainCommands::CreateDebugToolBar() {
    debugToolBar_ = new QToolBar(QStringLiteral("Debug"), &frame_);
    debugToolBar_->setObjectName(QStringLiteral("debugToolBar"));
    debugToolBar_->setAllowedAreas(Qt::AllToolBarAreas);
    // The simulator's picture of the same command.
    const QHash<int, int> pictures{
        {ID_DEBUG_STEP_OUT, ID_SIM_STEP_OUT},
        {ID_STOP_DEBUGGING, ID_SIM_STOP},
        {ID_DEBUG_RESTART, ID_SIM_REFRESH},
        {ID_TOGGLE_BREAKPOINT_F9, ID_SIM_TOGGLE_BREAKPOINT},
        {ID_ENABLE_BREAKPOINT, ID_SIM_ENABLE_BREAKPOINT},
    };
    for (int id : DebugToolBarButtons) {
        if (id == Separator) {
            debugToolBar_->addSeparator();
            continue;
        }
        // This replaces the icon set in CreateActions: the simulator picture from the map above
        // when there is one, otherwise the one RunCommands::SimulatorButtonOf gives for the id.
        Theme::SetToolIcon(actions_[id],
                           SimToolIcon(pictures.value(id, RunCommands::SimulatorButtonOf(id))));
        debugToolBar_->addAction(actions_[id]);
    }
    // A second row where one would push buttons into the overflow menu (a
    // narrow screen or a large scale factor).
    const QScreen* screen = frame_.screen();
    // Decided once, at construction: with hints of 700 and 400 pixels plus the 40-pixel margin,
    // 1140 exceeds a 1024-pixel screen, so the Debug toolbar goes on a new row.
    if (screen && editorToolBar_->sizeHint().width() + debugToolBar_->sizeHint().width() + 40 >
                      screen->availableGeometry().width())
        frame_.addToolBarBreak(Qt::TopToolBarArea);
    frame_.addToolBar(Qt::TopToolBarArea, debugToolBar_);
    connect(debugToolBar_, &QToolBar::visibilityChanged, this, &MainCommands::UpdateStates);
}

QList<QMenu*> MainCommands::CurrentMenus() const {
    return showsDocumentMenus_ ? documentMenus_ : noDocumentMenus_;
}

void MainCommands::UpdateMenuBar() {
    // The bar is rebuilt only when the presence of child frames changes, or on the first call
    // while the bar is still empty. The menus are parented to the frame, so clearing the bar
    // leaves them in place to be added back.
    const bool documents = !frame_.Frames().isEmpty();
    QMenuBar* bar = frame_.menuBar();
    if (documents == showsDocumentMenus_ && !bar->actions().isEmpty()) return;
    showsDocumentMenus_ = documents;
    bar->clear();
    for (QMenu* menu : CurrentMenus())
        bar->addMenu(menu);
}

void MainCommands::UpdateRecentFileMenu() {
    const QStringList& entries = app_.RecentFiles().Entries();
    // The placeholder shows only when there is nothing to list.
    recentPlaceholder_->setVisible(entries.isEmpty());
    const QString home = QDir::homePath();
    for (int i = 0; i < RecentFileCount; ++i) {
        QAction* action = actions_[ID_FILE_MRU_FIRST + i];
        const bool used = i < entries.size();
        action->setVisible(used);
        if (!used) continue;
        QString shown = QDir::toNativeSeparators(entries[i]);
        // A path under the home directory is shortened: with home "/home/u", "/home/u/src/a.asm"
        // is shown as "~/src/a.asm".
        if (shown.startsWith(home + QLatin1Char('/')))
            shown = QLatin1Char('~') + shown.mid(home.size());
        // The entry number becomes the mnemonic, and each '&' in the path is doubled so that
        // "R&D.asm" shows its ampersand instead of underlining a letter.
        action->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(
            shown.replace(QLatin1Char('&'), QLatin1String("&&"))));
        action->setStatusTip(QStringLiteral("Open this document"));
    }
}

void MainCommands::UpdateWindowMenu() {
    // The list is rebuilt each time the menu opens; the old entries, its separator included, are
    // taken out and deleted later through the event loop.
    for (QAction* a : windowListActions_) {
        windowMenu_->removeAction(a);
        a->deleteLater();
    }
    windowListActions_.clear();
    QMdiArea* mdi = frame_.MdiArea();
    const QList<QMdiSubWindow*> windows = mdi->subWindowList();
    if (windows.isEmpty()) return;
    windowListActions_.append(windowMenu_->addSeparator());
    int n = 0;
    for (QMdiSubWindow* w : windows) {
        // "[*]" is Qt's marker for the modified flag in window titles and is dropped from the
        // list.
        QString title = w->windowTitle().replace(QLatin1String("[*]"), QString());
        QAction* a = windowMenu_->addAction(QStringLiteral("&%1 %2").arg(++n).arg(title));
        a->setCheckable(true);
        a->setChecked(w == mdi->currentSubWindow());
        // Choosing an entry activates that child window; the check mark shows the current one.
        connect(a, &QAction::triggered, this, [mdi, w] { mdi->setActiveSubWindow(w); });
        windowListActions_.append(a);
    }
}

void MainCommands::Follow(SourceDocument* doc) {
    // Qt::UniqueConnection keeps repeated calls for one document from connecting twice and
    // refreshing twice per change.
    for (auto signal : {&SourceDocument::ModifiedChanged, &SourceDocument::FileReadOnlyChanged})
        connect(doc, signal, this, &MainCommands::UpdateStates, Qt::UniqueConnection);
    connect(doc, &SourceDocument::BuildErrorChanged, this, &MainCommands::UpdateStates,
            Qt::UniqueConnection);
    connect(&DebugBridge::Of(*doc), &DebugBridge::StateChanged, this, &MainCommands::UpdateStates,
            Qt::UniqueConnection);
}

void MainCommands::FollowView(QWidget* view) {
    // Only editor views are followed; for any other view nothing is connected.
    SourceEditor* editor = ViewFactory::AsEditorView(view);
    if (!editor) return;
    connect(editor, &QsciScintilla::selectionChanged, this, &MainCommands::UpdateStates,
            Qt::UniqueConnection);
    connect(editor, &QsciScintilla::textChanged, this, &MainCommands::UpdateStates,
            Qt::UniqueConnection);
}

// The first answer wins: the active view, then the active document, then a bound command's rule
// (none means enabled), then the table's rule. An id found nowhere is disabled.
bool MainCommands::IsEnabled(int id) {
    if (QWidget* view = frame_.ActiveView())
        if (auto* target = dynamic_cast<CommandTarget*>(view))
            if (std::optional<bool> enabled = target->IsCommandEnabled(id)) return *enabled;
    if (SourceDocument* doc = frame_.ActiveDocument())
        if (std::optional<bool> enabled = doc->IsCommandEnabled(id)) return *enabled;
    if (auto own = frameCommands_.constFind(id); own != frameCommands_.cend())
        return !own->enabled || own->enabled();
    const CommandInfo* info = CommandTable::Find(id);
    return info && info->rule == EnableRule::Always;
}

bool MainCommands::Dispatch(int id) {
    // With no active view the cast gives null, and only the document is asked.
    if (auto* view = dynamic_cast<CommandTarget*>(frame_.ActiveView()))
        if (view->HandleCommand(id)) return true;
    if (SourceDocument* doc = frame_.ActiveDocument())
        if (doc->HandleCommand(id)) return true;
    return false;
}

bool MainCommands::Execute(int id) {
    // A disabled command does nothing and returns false. A bound command counts as handled; any
    // other is handled only when the view or the document takes it.
    if (!IsEnabled(id)) return false;
    bool handled = true;
    if (auto own = frameCommands_.constFind(id); own != frameCommands_.cend())
        own->run();
    else
        handled = Dispatch(id);
    UpdateStates();
    return handled;
}

void MainCommands::UpdateStates() {
    // Only bound commands with a checked rule get their check mark set here; a rule that returns
    // no value leaves the mark as it is.
    for (auto it = actions_.cbegin(); it != actions_.cend(); ++it) {
        QAction* action = it.value();
        action->setEnabled(IsEnabled(it.key()));
        if (!action->isCheckable()) continue;
        if (auto own = frameCommands_.constFind(it.key());
            own != frameCommands_.cend() && own->checked)
            if (std::optional<bool> checked = own->checked()) action->setChecked(*checked);
    }
}

#include "moc_MainCommands.cpp"
