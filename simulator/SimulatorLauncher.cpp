/*
 * Opens a document's simulator window after a build and ties it back to the editor view. The hooks
 * hold the view only through a QPointer, so they do nothing once the view is deleted. The view
 * keeps the window's placement in a dynamic property, restored before the window shows.
 */
#include "simulator/SimulatorLauncher.h"

#include "diag/Diagnostic.h"
#include "editor/SourceEditor.h"
#include "shell/ActiveContext.h"
#include "shell/SourceDocument.h"
#include "shell/MessageService.h"
#include "simulator/SimulatorWindow.h"

#include <QPointer>
#include <QVariant>

namespace {
// The view keeps the placement of the last window it opened.
constexpr const char* PlacementProperty = "simulatorPlacement";
} // namespace

SimulatorWindow* SimulatorOf(const SourceDocument* doc) {
    return doc ? qobject_cast<SimulatorWindow*>(doc->simulatorWindow.data()) : nullptr;
}

SimulatorWindow* OpenSimulatorAfterBuild(SourceEditor& view) {
    SourceDocument* doc = view.GetDocument();
    // With no document, or a window already open, it returns the existing one or nullptr.
    if (!doc || doc->simulatorOpen.load()) return SimulatorOf(doc);
    ActiveContext::Publish(doc, &view, view.GetFrame());
    auto* window = new SimulatorWindow(view.window());
    QPointer<SourceEditor> viewRef(&view);
    SimulatorWindow::ViewHooks hooks;
    hooks.showExecutionLine = [viewRef] {
        if (viewRef) viewRef->ShowExecutionLine();
    };
    hooks.savePlacement = [viewRef](const QByteArray& placement) {
        if (viewRef) viewRef->setProperty(PlacementProperty, placement);
    };
    window->SetViewHooks(std::move(hooks));
    window->Open();
    const QByteArray placement = view.property(PlacementProperty).toByteArray();
    // An empty placement leaves the window where Open placed it.
    if (!placement.isEmpty()) window->restoreGeometry(placement);
    window->show();
    // A Diagnostic from the debug data shows in an error box; the window still opens and
    // refreshes.
    try {
        doc->DebugData().Open(doc->Parser().GetDebugName(), DebugInfo::Mode::Read);
        doc->DebugData().Load();
    } catch (const Diagnostic& e) {
        ErrorBox(QString::fromLatin1(e.GetMessage().c_str()));
    }
    window->Refresh();
    window->Refresh();
    return window;
}
