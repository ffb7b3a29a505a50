#pragma once

#include "simulator/SimulatorWindow.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QDockWidget;
class QMainWindow;
class QMenu;
class QToolBar;
class QWidget;

// The main window's layouts, chosen in View > Layout and remembered:
// "Separate Windows", where the simulator window and its LED display are
// windows of their own, and "One Window", where the simulator's panels, its
// toolbar, the T-state row and the LED display dock around the editor.
//
// Docked, the parts form the Debug layout: it appears when a simulator opens,
// is kept in the settings with the main window's state when it closes, and
// comes back as it was left the next time. One simulator docks at a time;
// another opened meanwhile is a window of its own. The kit's terminals and
// printer output dock beside the panels while it is docked.
//
// The simulator's keys act in its docks only (F5 in a panel is the
// simulator's Run, in the editor the editor's), so that they shadow none of
// the main window's.
class DockWorkspace : public QObject {
    Q_OBJECT
public:
    enum class Layout { SeparateWindows, OneWindow };

    static constexpr const char* LayoutKey = "Frame/Layout";
    static constexpr const char* DebugStateKey = "Frame/DebugLayoutState";

    // The main window's workspace, made on first use.
    static DockWorkspace& Of(QMainWindow& main);
    ~DockWorkspace() override;

    // View > Layout.
    QMenu* LayoutMenu() const { return menu_; }
    Layout Current() const { return layout_; }
    void SetLayout(Layout layout);

    // A simulator window that just opened: docked in the One Window layout
    // (true), else left to show as a window of its own (false).
    bool Adopt(SimulatorWindow& window);
    SimulatorWindow* Docked() const { return window_; }
    // The dock of a part ("Instructions", "Memory", "Registers", "Flags",
    // "Stack", "Ports", "Symbols", "TStates", "Led", "KitBoard"), while docked.
    QDockWidget* Dock(const QString& name) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit DockWorkspace(QMainWindow& main);

    void DockWindow(SimulatorWindow& window);
    // Parts back into the window; show: the window shows again.
    void Undock(bool show);
    QDockWidget* MakeDock(const QString& name, const QString& title, QWidget* content);
    void ArrangeDefault();
    void SizeDefault();
    void SaveDebugState();
    void BringForward();
    SimulatorWindow* OpenWindow() const;
    // The kit's terminals and printer output dock too while a simulator is
    // docked, each as it shows.
    void WatchDevices();
    void DockDevice(QWidget* device);
    void ReleaseDevices(bool show);

    QMainWindow& main_;
    QMenu* menu_ = nullptr;
    QAction* separate_ = nullptr;
    QAction* oneWindow_ = nullptr;
    Layout layout_ = Layout::SeparateWindows;
    QPointer<SimulatorWindow> window_;
    QList<QDockWidget*> docks_;
    QToolBar* toolBar_ = nullptr;
    QList<QPointer<QWidget>> devices_; // docked device windows
};
