#pragma once

#include <QTimer>
#include <QToolBar>

class CommandTarget;

// The toolbar of a window other than the main frame (the simulator window):
// its buttons take their enabled and checked states from that window's
// command handlers, not from the main frame's, and only while the toolbar is
// visible. The Toggle LED Display button (32803) starts pressed.
class UpdatingToolBar : public QToolBar {
    Q_OBJECT
public:
    static constexpr int UpdateIntervalMs = 200;

    // target answers the enable and check states; it must outlive the toolbar
    // (normally it is the toolbar's parent window).
    UpdatingToolBar(CommandTarget& target, QWidget* parent = nullptr);

    // A button for a command of the table, triggering target's HandleCommand.
    QAction* AddCommand(int id);
    // Updates every button from the target, if the toolbar is visible.
    void UpdateButtons();

private:
    CommandTarget& target_;
    QTimer timer_;
};
