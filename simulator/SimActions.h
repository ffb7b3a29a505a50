#pragma once

#include <QList>
#include <QObject>

#include <map>

class InterruptPanel;
class QAction;
class QKeyEvent;
class QToolBar;
class QWidget;
class SimulatorWindow;

// The simulator window's commands: every action made from the command table,
// the toolbar that shows them along the window's right edge, and the
// window's key table. Each action's triggered signal goes to the window's
// slot for it.
class SimActions : public QObject {
    Q_OBJECT
public:
    explicit SimActions(SimulatorWindow& window);

    // The toolbar with its buttons, the Speed and Interrupts menus and the
    // device windows' buttons; interrupts: the panel whose menu it shows.
    void BuildToolBar(InterruptPanel* interrupts);
    // The window's key table on the actions (after BuildToolBar).
    void BuildKeys();
    // Each action to the window's slot.
    void Connect();

    QToolBar* ToolBar() const { return toolBar_; }
    // The action of a command, or nullptr.
    QAction* Action(int commandId) const;
    // Enable states by whether a program runs.
    void UpdateEnabled(bool running);
    // Every action with keys of the window's key table.
    QList<QAction*> KeyActions() const;
    // The action whose keys include the event's, or nullptr.
    QAction* ForKey(const QKeyEvent* event) const;
    // Where the keys act: the window (its own top-level window), or only
    // where the window's router sends them (the one-window layout).
    void SetKeysWindowWide(bool on);

private:
    QAction* Make(int id);

    SimulatorWindow& window_;
    QToolBar* toolBar_ = nullptr;
    std::map<int, QAction*> actions_;
    QAction* nothing_ = nullptr; // Ctrl+F5: taken so that it does nothing
};
