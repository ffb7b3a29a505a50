#include "simulator/SimulatorWindow.h"

#include "core/RunController.h"
#include "res/Commands.h"
#include "session/DebugChannel.h"
#include "session/SourceDocument.h"
#include "session/StatusBar.h"
#include "simulator/TStateBar.h"

// Step Back and Reverse Run: the run controller undoes instructions on the
// window thread (undoing never waits), then the window shows the machine as
// after a step.

void SimulatorWindow::StepBack() {
    if (!CanStart()) return; // not while a command runs
    bool outside = false;
    if (!controller_->StepBack(1, &outside)) {
        StatusBar::SetStatusText(QStringLiteral("Nothing to step back: the history is empty"));
        return;
    }
    ShowUndone(outside);
}

void SimulatorWindow::ReverseRun() {
    if (!CanStart()) return;
    bool outside = false;
    if (controller_->ReverseRun(&outside) == 0) {
        StatusBar::SetStatusText(QStringLiteral("Nothing to step back: the history is empty"));
        return;
    }
    ShowUndone(outside);
}

// Every panel, the LED display, the T-state row and the editor's execution
// line at the state stepped back to.
void SimulatorWindow::ShowUndone(bool outside) {
    GetTStateBar()->BeginCommand(doc_.GetMachine().tstates, false);
    ShowAtPc(); // the panels, the LED display and the T-state row
    ShowInEditor([this] { channel_.ShowExecutionLine(); });
    // Once per command, after the execution line's mini help.
    if (outside)
        StatusBar::SetStatusText(
            QStringLiteral("Stepped back over output that stays: bytes sent or received on a "
                           "serial port, printed text and tones are not undone"));
}

void SimulatorWindow::MachineEdited() {
    if (IsRunThreadActive()) return;
    controller_->ClearHistory();
    ShowTStates();
}
