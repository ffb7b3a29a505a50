#pragma once

#include "session/StatusBar.h"
#include "shell/MainCommands.h"

#include <QList>
#include <QMainWindow>

#include <memory>

class ChildFrame;
class Application;
class SourceDocument;
class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;

// The main window: the document windows in a multiple-document area, the
// menus and toolbars of its commands (MainCommands) and the status bar with
// its six panes.
class MainWindow : public QMainWindow, public StatusBar::Sink {
    Q_OBJECT
public:
    // Status-bar panes after the message pane, left to right.
    enum Pane { PaneCaret, PaneOverwrite, PaneReadOnly, PaneCapsLock, PaneNumLock, PaneCount };

    explicit MainWindow(Application& app);
    ~MainWindow() override;

    // Every command of the table has one QAction here: menus, toolbars and
    // keys share it.
    QAction* Action(int id) const { return commands_->Action(id); }
    // Runs a command as its action would; false when it is disabled or nobody
    // handled it.
    bool Execute(int id);
    bool IsEnabled(int id);
    // Works out every action's enable and check state again (they follow
    // state changes by themselves).
    void UpdateCommandUI();

    QMdiArea* MdiArea() const { return mdi_; }
    QToolBar* EditorToolBar() const { return commands_->EditorToolBar(); }
    QToolBar* DebugToolBar() const { return commands_->DebugToolBar(); }
    QMenu* DebugMenu() const { return commands_->DebugMenu(); }
    QLabel* PaneLabel(Pane pane) const { return panes_[pane]; }
    // The message pane's text.
    QString StatusText() const;
    void SetStatusText(const QString& text);
    // True while the menus of open documents are shown.
    bool ShowsDocumentMenus() const { return commands_->ShowsDocumentMenus(); }
    QList<QMenu*> CurrentMenus() const { return commands_->CurrentMenus(); }

    ChildFrame* ActiveChildFrame() const;
    QWidget* ActiveView() const;
    SourceDocument* ActiveDocument() const;
    QList<ChildFrame*> Frames() const { return frames_; }
    QList<ChildFrame*> FramesOf(const SourceDocument* doc) const;
    // A new window on doc, opened maximised and activated.
    ChildFrame* CreateChildFrame(SourceDocument* doc);
    // Closes every window of doc without asking.
    void CloseFramesOf(SourceDocument* doc);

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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateStatusBar();
    void UpdateTitles();
    void UpdateLockKeys();
    void FrameActivated(ChildFrame* frame);

    Application& app_;
    QMdiArea* mdi_;
    std::unique_ptr<MainCommands> commands_;
    QLabel* message_ = nullptr;
    QLabel* panes_[PaneCount] = {};
    QList<ChildFrame*> frames_;
    bool closingFrames_ = false;
};
