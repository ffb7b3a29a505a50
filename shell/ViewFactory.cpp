#include "shell/ViewFactory.h"

#include "editor/BuildErrorPane.h"
#include "editor/SourceEditor.h"
#include "session/SourceDocument.h"
#include "shell/DebugBridge.h"

namespace ViewFactory {
QWidget* CreateView(SourceDocument* doc, QWidget* parent) {
    DebugBridge& bridge = DebugBridge::Of(*doc);
    auto* view = new SourceEditor(doc, bridge, parent);
    bridge.AddView(*view);
    // Showing the shared text in a new editor hands the editor's default
    // line-end mode to the text; the document's own mode is set again here.
    doc->AttachView(*view);
    view->setMinimumSize(30, 30);
    return view;
}

QWidget* CreateErrorPane(SourceDocument* doc, std::function<QWidget*()> currentView) {
    return new BuildErrorPane(*doc, std::move(currentView));
}

SourceEditor* AsEditorView(QWidget* pane) {
    return qobject_cast<SourceEditor*>(pane);
}
} // namespace ViewFactory
