#pragma once

#include "res/Commands.h"

#include <QKeySequence>
#include <QList>
#include <QString>

class QAction;
class QObject;

// What a command's enable state is when no view, document or frame answers
// for it (see CommandTarget).
enum class EnableRule {
    Routed, // disabled unless a command target enables it
    Always, // enabled unless a command target disables it
};

// One row of the command table: everything a QAction needs.
struct CommandInfo {
    int id;
    QString text;    // menu text, accelerator text after a tab as the menu shows it
    QString prompt;  // status-bar prompt
    QString tooltip; // toolbar tooltip
    QList<QKeySequence> keys;
    EnableRule rule;
};

namespace CommandTable {
// Every command, in the order of the command numbers' groups.
const QList<CommandInfo>& All();
// The row of a command, or nullptr.
const CommandInfo* Find(int id);
// A QAction made from the row (text, prompt, tooltip, keys, object name
// "cmd<id>", data = id), owned by parent.
QAction* MakeAction(int id, QObject* parent);
// The command id an action was made for, or 0.
int IdOf(const QAction* action);
} // namespace CommandTable
