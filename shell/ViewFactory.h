#pragma once

class CMy8085Doc;
class CMy8085View;
class QWidget;

// Makes the editor views that the child frames put in their panes.
namespace ViewFactory {
// A new view of doc; the caller owns it through parent.
QWidget* CreateView(CMy8085Doc* doc, QWidget* parent);
// The editor view behind a pane widget, or nullptr.
CMy8085View* AsEditorView(QWidget* pane);
} // namespace ViewFactory
