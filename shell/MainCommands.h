#pragma once

#include <QHash>
#include <QList>
#include <QObject>

#include <functional>
#include <optional>

class Application;
class MainWindow;
class SourceDocument;
class QAction;
class QMenu;
class QToolBar;

// The main window's commands: one QAction per command of the table, the two
// sets of menus (while no document is open, and while any is), the editor
// and Debug toolbars, and the actions' enable and check states.
//
// The frame's own commands (File New, Exit, the View and Window commands, the
// recent files) are connected to their slots here. The others belong to the
// active editor view or its document (see CommandTarget): a triggered one goes
// to the view, then to the document.
//
// Enable and check states are worked out again whenever something they depend
// on changes: a document window opened, closed or activated, a pane or another
// window got the focus, a document was modified, a view's selection, text or
// the clipboard changed, a simulator window opened, started or stopped a run,
// or closed, a toolbar was shown or hidden, a command ran, a menu is about to
// show.
class MainCommands : public QObject {
    Q_OBJECT
public:
    MainCommands(MainWindow& frame, Application& app);
    ~MainCommands() override;

    QAction* Action(int id) const { return actions_.value(id); }
    // Runs a command as its action would; false when it is disabled or
    // nobody handled it.
    bool Execute(int id);
    bool IsEnabled(int id);

    QToolBar* EditorToolBar() const { return editorToolBar_; }
    QToolBar* DebugToolBar() const { return debugToolBar_; }
    QMenu* DebugMenu() const { return debugMenu_; }
    QList<QMenu*> CurrentMenus() const;
    bool ShowsDocumentMenus() const { return showsDocumentMenus_; }
    // The menus of an open document while there is one, the short set before.
    void UpdateMenuBar();

    // States follow doc's changes (modified, read-only, build) and its
    // simulator window's.
    void Follow(SourceDocument* doc);
    // States follow a view's selection and text (cut, copy, undo, redo).
    void FollowView(QWidget* view);

public slots:
    void UpdateStates();

private:
    struct FrameCommand {
        std::function<void()> run;
        std::function<bool()> enabled;
        std::function<std::optional<bool>()> checked;
    };

    void CreateActions();
    void BindFrameCommands();
    void Bind(int id, std::function<void()> run, std::function<bool()> enabled = {},
              std::function<std::optional<bool>()> checked = {});
    void CreateMenus();
    QMenu* NewMenu(const QString& title);
    QMenu* Fill(QMenu* menu, std::initializer_list<int> ids);
    QMenu* AddViewOptions(QMenu* view);
    void AddSpeedMenu();
    void CreateEditorToolBar();
    void CreateDebugToolBar();
    void UpdateRecentFileMenu();
    void UpdateWindowMenu();
    void ArrangeIcons();
    // A view's or document's command: to the first of them that handles it.
    bool Dispatch(int id);

    MainWindow& frame_;
    Application& app_;
    QHash<int, QAction*> actions_;
    QHash<int, FrameCommand> frameCommands_;
    QAction* recentPlaceholder_ = nullptr;
    QList<QMenu*> noDocumentMenus_;
    QList<QMenu*> documentMenus_;
    QMenu* debugMenu_ = nullptr;
    QMenu* windowMenu_ = nullptr;
    QList<QAction*> windowListActions_;
    bool showsDocumentMenus_ = false;
    QToolBar* editorToolBar_ = nullptr;
    QToolBar* debugToolBar_ = nullptr;
};
