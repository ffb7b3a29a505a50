#pragma once

#include <QString>

class QAction;
class QFont;
class QLabel;
class QPlainTextEdit;
class QToolBar;
class QWidget;

// What the kit's output windows (LPT1 printer, COM terminals) share: the
// text font, a text-only tool bar's actions, a read-only text view, and the
// bar-view-status layout.

QFont OutputFont();

// A tool bar action with the object name tests and settings find it by.
QAction* AddBarAction(QToolBar* bar, const QString& text, const QString& objectName,
                      const QString& toolTip);

// Read-only in OutputFont(), without an undo history: nothing to undo in
// output, and the history would keep every line the view drops.
QPlainTextEdit* NewOutputView(QWidget* parent);

// bar over view (which takes the room) over status, in window.
void LayOutOutputWindow(QWidget* window, QToolBar* bar, QPlainTextEdit* view, QLabel* status);
