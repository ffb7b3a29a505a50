/*
 * Keeps a secondary window's toolbar buttons in step with that window's command handlers by
 * polling them on a timer, and sends each button's trigger to the same handler object.
 */
#include "shell/UpdatingToolBar.h"

#include "res/Commands.h"
#include "shell/CommandTable.h"
#include "shell/CommandTarget.h"

#include <QAction>

UpdatingToolBar::UpdatingToolBar(CommandTarget& target, QWidget* parent) : QToolBar(parent), target_(target) {
    connect(&timer_, &QTimer::timeout, this, &UpdatingToolBar::UpdateButtons);
    // Polling starts at construction and lasts the toolbar's lifetime; UpdateButtons does nothing
    // while it is hidden.
    timer_.start(UpdateIntervalMs);
}

QAction* UpdatingToolBar::AddCommand(int id) {
    QAction* action = CommandTable::MakeAction(id, this);
    if (id == ID_SIM_TOGGLE_LED) {
        action->setCheckable(true);
        action->setChecked(true);
    }
    connect(action, &QAction::triggered, this, [this, id] { target_.HandleCommand(id); });
    addAction(action);
    return action;
}

void UpdatingToolBar::UpdateButtons() {
    if (!isVisible()) return;
    for (QAction* action : actions()) {
        const int id = CommandTable::IdOf(action);
        // Actions without a table id are left alone, and an empty answer from the target leaves
        // that state unchanged.
        if (id == 0) continue;
        if (std::optional<bool> enabled = target_.IsCommandEnabled(id)) action->setEnabled(*enabled);
        if (action->isCheckable())
            if (std::optional<bool> checked = target_.IsCommandChecked(id)) action->setChecked(*checked);
    }
}

#include "moc_UpdatingToolBar.cpp"
