#include "shell/ViewFactory.h"

#include "shell/PlainSourceView.h"

namespace ViewFactory {
QWidget* CreateView(CMy8085Doc* doc, QWidget* parent) { return new PlainSourceView(doc, parent); }

CMy8085View* AsEditorView(QWidget*) { return nullptr; }
} // namespace ViewFactory
