#include "shell/ViewFactory.h"

#include "editor/CMy8085View.h"
#include "shell/CMy8085Doc.h"

namespace ViewFactory {
QWidget* CreateView(CMy8085Doc* doc, QWidget* parent) {
    auto* view = new CMy8085View(doc, parent);
    // Showing the shared text in a new editor hands the editor's default
    // line-end mode to the text; the document's own mode is set again here.
    doc->AttachView(*view);
    view->setMinimumSize(30, 30);
    return view;
}

CMy8085View* AsEditorView(QWidget* pane) { return qobject_cast<CMy8085View*>(pane); }
} // namespace ViewFactory
