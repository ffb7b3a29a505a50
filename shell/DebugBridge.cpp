/*
 * Keeps one bridge per document, a direct child QObject of it that Of finds again with findChild,
 * so every view and the simulator window share it. Views register through AddView; commands from
 * the editor go to the simulator window only while the document's simulatorOpen flag is set, and
 * the window's requests go to the view that opened it or, if that one has gone, to the first
 * surviving view. OpenSimulator makes the window, docks it or shows it on its own, and signals
 * StateChanged on open, close and run changes.
 */
#include "shell/DebugBridge.h"

#include "editor/SourceEditor.h"
#include "session/SourceDocument.h"
#include "shell/DockWorkspace.h"
#include "simulator/SimulatorWindow.h"

#include <QMainWindow>
#include <QVariant>

namespace {
// The view keeps the placement of the last window it opened.
constexpr const char* PlacementProperty = "simulatorPlacement";
} // namespace

DebugBridge& DebugBridge::Of(SourceDocument& doc) {
    // The constructor makes doc the parent, so a search of direct children finds the bridge that
    // an earlier call made, and each document gets only one.
    if (auto* bridge = doc.findChild<DebugBridge*>(QString(), Qt::FindDirectChildrenOnly))
        return *bridge;
    // Owned by doc through the QObject parent, so no one deletes it by hand.
    return *new DebugBridge(doc);
}

DebugBridge::DebugBridge(SourceDocument& doc) : QObject(&doc), doc_(doc) {}

void DebugBridge::AddView(SourceEditor& view) {
    // Destroyed views have become null QPointers; dropping them first keeps the list from growing
    // with dead entries. The same view added twice is kept twice.
    views_.removeAll(nullptr);
    views_.append(&view);
}

SourceEditor* DebugBridge::View() const {
    // The opener wins; otherwise the earliest added view still alive is used, and nullptr means
    // the document has no view left.
    if (opener_) return opener_;
    for (const QPointer<SourceEditor>& view : views_)
        if (view) return view;
    return nullptr;
}

SimulatorWindow* DebugBridge::Window() const {
    // Gated on the document's flag and not on window_, which lives on after closing until it is
    // deleted, so a closed window gets no more commands.
    return doc_.simulatorOpen ? qobject_cast<SimulatorWindow*>(doc_.simulatorWindow.data())
                              : nullptr;
}

bool DebugBridge::IsWindowClosing(SourceDocument& doc) {
    auto* bridge = doc.findChild<DebugBridge*>(QString(), Qt::FindDirectChildrenOnly);
    // Closing means the window object still exists and the document no longer calls it open, but
    // its closed signal, which sets windowClosed_, has not come yet.
    return bridge && bridge->window_ && !doc.simulatorOpen && !bridge->windowClosed_;
}

void DebugBridge::DestroyWindowOf(SourceDocument& doc) {
    auto* bridge = doc.findChild<DebugBridge*>(QString(), Qt::FindDirectChildrenOnly);
    // A closing window is left alone while it waits for its run thread; deleting a null window_
    // does nothing.
    if (bridge && !IsWindowClosing(doc)) delete bridge->window_.data();
}

bool DebugBridge::IsSimulatorOpen() const {
    return doc_.simulatorOpen;
}

void DebugBridge::OpenSimulator(QWidget& view) {
    // One simulator window per document; a second request while one is open does nothing.
    if (doc_.simulatorOpen) return;
    // opener_ stays null when the view is not a SourceEditor, and View then falls back to the
    // registered views.
    opener_ = qobject_cast<SourceEditor*>(&view);
    auto* window = new SimulatorWindow(doc_, *this, view.window());
    window_ = window;
    windowClosed_ = false;
    window->Open();
    // In the one-window layout the window's parts dock in the main window.
    auto* main = qobject_cast<QMainWindow*>(view.window());
    // The workspace declines outside the One Window layout or while it already docks another
    // simulator; the window then shows on its own, at the geometry the opening view last saved, or
    // at the default when none was saved.
    if (!main || !DockWorkspace::Of(*main).Adopt(*window)) {
        const QByteArray placement = view.property(PlacementProperty).toByteArray();
        if (!placement.isEmpty()) window->restoreGeometry(placement);
        window->show();
    }
    window->Refresh();
    window->Refresh();
    // While the window is open the execution line is PC's; none after it.
    connect(window, &SimulatorWindow::closed, this, [this] {
        // Once closed the window is no longer closing, so IsWindowClosing turns false and
        // DestroyWindowOf may delete it.
        windowClosed_ = true;
        if (SourceEditor* v = View()) v->ClearExecutionLine();
        emit StateChanged();
    });
    connect(window, &SimulatorWindow::RunStateChanged, this, &DebugBridge::StateChanged);
    // A PC without a source line has no line to mark.
    int line = 0;
    // FindLine fills line and reports whether PC maps to a source line; only then is the mark set.
    if (SourceEditor* v = View(); v && doc_.DebugData().FindLine(doc_.GetMachine().PC, line))
        v->MarkExecutionLine();
    emit StateChanged();
}

void DebugBridge::RefreshSimulator() {
    // Each simulator command below goes through Window(), so it is silently dropped when no
    // simulator is open.
    if (SimulatorWindow* window = Window()) window->Refresh();
}

void DebugBridge::Run() {
    if (SimulatorWindow* window = Window()) window->Run();
}

void DebugBridge::StepInto() {
    if (SimulatorWindow* window = Window()) window->StepInto();
}

void DebugBridge::StepOver() {
    if (SimulatorWindow* window = Window()) window->StepOver();
}

void DebugBridge::StepOut() {
    if (SimulatorWindow* window = Window()) window->StepOut();
}

void DebugBridge::StepBack() {
    if (SimulatorWindow* window = Window()) window->StepBack();
}

void DebugBridge::ReverseRun() {
    if (SimulatorWindow* window = Window()) window->ReverseRun();
}

void DebugBridge::Animate() {
    if (SimulatorWindow* window = Window()) window->Animate();
}

void DebugBridge::RunToAddress(std::uint16_t address) {
    if (SimulatorWindow* window = Window()) window->RunToAddress(address);
}

void DebugBridge::StopAndClose() {
    if (SimulatorWindow* window = Window()) window->StopAndClose();
}

void DebugBridge::ShowInterrupts() {
    if (SimulatorWindow* window = Window()) window->ShowInterrupts();
}

void DebugBridge::ShowKitBoard() {
    if (SimulatorWindow* window = Window()) window->ShowKitBoard();
}

void DebugBridge::ShowDisassemblyAt(std::uint16_t address) {
    if (SimulatorWindow* window = Window()) window->ShowDisassemblyAt(address);
}

void DebugBridge::ShowExecutionLine() {
    // Each editor request below goes to View(); with no view left it does nothing.
    if (SourceEditor* view = View()) view->ShowExecutionLine();
}

void DebugBridge::ShowExecutionLineAt(std::uint16_t pc) {
    if (SourceEditor* view = View()) view->ShowExecutionLineAt(pc);
}

void DebugBridge::ShowSourceLine(std::uint16_t address) {
    if (SourceEditor* view = View()) view->ShowSourceLine(address);
}

void DebugBridge::ToggleBreakpointAt(std::uint16_t address) {
    if (SourceEditor* view = View()) view->ToggleBreakpointAt(address);
}

void DebugBridge::SwitchBreakpointAt(std::uint16_t address) {
    if (SourceEditor* view = View()) view->SwitchBreakpointAt(address);
}

void DebugBridge::SavePlacement(const QByteArray& placement) {
    // Stored as a dynamic property on the view, which OpenSimulator reads back from the view that
    // opens the next window.
    if (SourceEditor* view = View()) view->setProperty(PlacementProperty, placement);
}
