#pragma once

#include "session/CommandTarget.h"
#include "session/StatusBar.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QTimer>

class ChildFrame;
class Application;
class SourceDocument;
class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;

// The main window: the document windows in a multiple-document area, the
// menus (one set while no document is open, one while any is), the editor
// toolbar and the status bar with its six panes.
//
// Every command of the table has one QAction here (menus, toolbar and keys
// share it). A triggered command goes to the active view, then to its
// document, then to this frame (see CommandTarget); enable states are
// refreshed the same way when a menu opens and a few times a second.
class MainWindow : public QMainWindow, public CommandTarget, public StatusBar::Sink {
    Q_OBJECT
public:
    // Status-bar panes after the message pane, left to right.
    enum Pane { PaneCaret, PaneOverwrite, PaneReadOnly, PaneCapsLock, PaneNumLock, PaneCount };

    explicit MainWindow(Application& app);
    ~MainWindow() override;

    QAction* Action(int id) const { return actions_.value(id); }
    // Runs a command along the route; false when it is disabled or nobody
    // handled it.
    bool Execute(int id);
    bool IsEnabled(int id);
    void UpdateCommandUI();

    QMdiArea* MdiArea() const { return mdi_; }
    QToolBar* EditorToolBar() const { return toolBar_; }
    QToolBar* DebugToolBar() const { return debugToolBar_; }
    QMenu* DebugMenu() const { return debugMenu_; }
    QLabel* PaneLabel(Pane pane) const { return panes_[pane]; }
    // The message pane's text.
    QString StatusText() const;
    void SetStatusText(const QString& text);
    // True while menu 129 (documents open) is shown.
    bool ShowsDocumentMenus() const { return documentMenus_; }
    QList<QMenu*> CurrentMenus() const;

    ChildFrame* ActiveChildFrame() const;
    QWidget* ActiveView() const;
    SourceDocument* ActiveDocument() const;
    QList<ChildFrame*> Frames() const { return frames_; }
    QList<ChildFrame*> FramesOf(const SourceDocument* doc) const;
    // A new window on doc, opened maximised and activated.
    ChildFrame* CreateChildFrame(SourceDocument* doc);
    // Closes every window of doc without asking.
    void CloseFramesOf(SourceDocument* doc);

    // CommandTarget: application and frame commands.
    bool HandleCommand(int id) override;
    std::optional<bool> IsCommandEnabled(int id) override;
    std::optional<bool> IsCommandChecked(int id) override;

    // StatusBar::Sink.
    void ShowStatusText(const QString& text) override;
    void ShowPrompt(const QString& text) override;
    void ShowCaretPosition(int line, int column) override;
    void ShowOverwrite(bool on) override;
    void ShowReadOnly(bool on) override;

signals:
    void FrameClosed(SourceDocument* doc);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void AddSpeedMenu(); // Debug > Speed
    void CreateToolBar();
    void CreateDebugToolBar();
    QMenu* AddViewOptions(QMenu* view);
    void CreateStatusBar();
    void UpdateMenuBar();
    void UpdateRecentFileMenu();
    void UpdateWindowMenu();
    void UpdateTitles();
    void UpdateLockKeys();
    void FrameActivated(ChildFrame* frame);
    QList<CommandTarget*> Route() const;
    QMenu* NewMenu(const QString& title);

    Application& app_;
    QMdiArea* mdi_;
    QToolBar* toolBar_ = nullptr;
    QToolBar* debugToolBar_ = nullptr;
    QMenu* debugMenu_ = nullptr;
    QLabel* message_ = nullptr;
    QLabel* panes_[PaneCount] = {};
    QHash<int, QAction*> actions_;
    QAction* recentPlaceholder_ = nullptr;
    QList<QMenu*> noDocumentMenus_;
    QList<QMenu*> documentMenus129_;
    QMenu* windowMenu_ = nullptr;
    QList<QAction*> windowListActions_;
    bool documentMenus_ = false;
    QList<ChildFrame*> frames_;
    QTimer updateTimer_;
    bool closingFrames_ = false;
};
