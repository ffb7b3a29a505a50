#pragma once

class SourceDocument;
class SourceEditor;
class QWidget;

// Makes the editor views that the child frames put in their panes.
namespace ViewFactory {
// A new view of doc; the caller owns it through parent.
QWidget* CreateView(SourceDocument* doc, QWidget* parent);
// The editor view behind a pane widget, or nullptr.
SourceEditor* AsEditorView(QWidget* pane);
} // namespace ViewFactory
