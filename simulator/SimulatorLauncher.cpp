#include "simulator/SimulatorLauncher.h"

#include "asm/CMyException.h"
#include "editor/CMy8085View.h"
#include "shell/CActiveContext.h"
#include "shell/CMy8085Doc.h"
#include "shell/MessageService.h"
#include "simulator/CSimulatorDlg.h"

#include <QPointer>
#include <QVariant>

namespace {
// The view keeps the placement of the last window it opened.
constexpr const char* PlacementProperty = "simulatorPlacement";
} // namespace

CSimulatorDlg* SimulatorOf(const CMy8085Doc* doc) {
    return doc ? qobject_cast<CSimulatorDlg*>(doc->simulatorWindow.data()) : nullptr;
}

CSimulatorDlg* OpenSimulatorAfterBuild(CMy8085View& view) {
    CMy8085Doc* doc = view.GetDocument();
    if (!doc || doc->simulatorOpen.load()) return SimulatorOf(doc);
    CActiveContext::Publish(doc, &view, view.GetFrame());
    auto* window = new CSimulatorDlg(view.window());
    QPointer<CMy8085View> viewRef(&view);
    CSimulatorDlg::ViewHooks hooks;
    hooks.showExecutionLine = [viewRef] {
        if (viewRef) viewRef->ShowExecutionLine();
    };
    hooks.savePlacement = [viewRef](const QByteArray& placement) {
        if (viewRef) viewRef->setProperty(PlacementProperty, placement);
    };
    window->SetViewHooks(std::move(hooks));
    window->Open();
    const QByteArray placement = view.property(PlacementProperty).toByteArray();
    if (!placement.isEmpty()) window->restoreGeometry(placement);
    window->show();
    try {
        doc->DebugData().Open(doc->Parser().GetDebugName(), CdebugData::Mode::Read);
        doc->DebugData().Load();
    } catch (const CMyException& e) {
        ErrorBox(QString::fromLatin1(e.GetMessage().c_str()));
    }
    window->Refresh();
    window->Refresh();
    return window;
}
