#pragma once

#include <functional>

class SourceDocument;
class SourceEditor;
class QWidget;

// Makes the editor views that the child frames put in their panes.
namespace ViewFactory {
// A new view of doc; the caller owns it through parent.
QWidget* CreateView(SourceDocument* doc, QWidget* parent);
// The pane under a frame's views that keeps doc's last build error; a double
// click moves the caret of currentView().
QWidget* CreateErrorPane(SourceDocument* doc, std::function<QWidget*()> currentView);
// The editor view behind a pane widget, or nullptr.
SourceEditor* AsEditorView(QWidget* pane);
} // namespace ViewFactory
