/*
 * Builds the parts the output windows share: a 10-point fixed-pitch font, tool bar actions given
 * an object name and tool tip, a read-only output view in that font with no undo history, and a
 * vertical layout that puts the bar, the view and a status label in the window.
 */
#include "simulator/OutputWindowParts.h"

#include <QAction>
#include <QFont>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

QFont OutputFont() {
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPointSize(10);
    return font;
}

QAction* AddBarAction(QToolBar* bar, const QString& text, const QString& objectName,
                      const QString& toolTip) {
    QAction* action = bar->addAction(text);
    action->setObjectName(objectName);
    action->setToolTip(toolTip);
    return action;
}

QPlainTextEdit* NewOutputView(QWidget* parent) {
    auto* view = new QPlainTextEdit(parent);
    view->setReadOnly(true);
    view->setUndoRedoEnabled(false);
    view->setFont(OutputFont());
    return view;
}

void LayOutOutputWindow(QWidget* window, QToolBar* bar, QPlainTextEdit* view, QLabel* status) {
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    layout->addWidget(bar);
    // Stretch factor 1 gives the view all the height that the bar and the status label leave.
    layout->addWidget(view, 1);
    layout->addWidget(status);
}
