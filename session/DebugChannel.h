#pragma once

#include <QByteArray>

#include <cstdint>

class QWidget;

// The one channel between a document's editor views and its simulator
// window. Neither side knows the other's class: the editor view and the
// Breakpoints dialog call the first group, the simulator window and its
// Instructions panel call the second. The shell implements it once per
// document and hands it to both at construction.
//
// Everything runs on the window thread.
class DebugChannel {
public:
    virtual ~DebugChannel() = default;

    // What the editor asks of the simulator window. Without an open window
    // these do nothing.
    virtual bool IsSimulatorOpen() const = 0;
    // After a successful Build: opens the document's simulator window over
    // view's window; the window talks back to view.
    virtual void OpenSimulator(QWidget& view) = 0;
    // Every panel refills from the machine and repaints.
    virtual void RefreshSimulator() = 0;
    virtual void Run() = 0;
    virtual void StepInto() = 0;
    virtual void StepOver() = 0;
    virtual void StepOut() = 0;
    virtual void Animate() = 0;
    // Undo one instruction; undo back to a breakpoint or the history's start.
    // Not pure: a channel without a history does nothing.
    virtual void StepBack() {}
    virtual void ReverseRun() {}
    // Step Over's run with a temporary breakpoint at address.
    virtual void RunToAddress(std::uint16_t address) = 0;
    virtual void StopAndClose() = 0;
    // The Instructions panel shows address and marks it.
    virtual void ShowDisassemblyAt(std::uint16_t address) = 0;
    // The window comes forward with its Interrupts panel shown.
    virtual void ShowInterrupts() = 0;
    // The kit board shows, with the focus.
    virtual void ShowKitBoard() = 0;

    // What the simulator window asks of the editor view that opened it.
    // Marks the execution line at PC, the document's only one; raises
    // Diagnostic (and leaves no line marked) when PC has no source line.
    virtual void ShowExecutionLine() = 0;
    // The same for a PC the window was handed by a run under way (the
    // machine itself belongs to the run thread then).
    virtual void ShowExecutionLineAt(std::uint16_t pc) = 0;
    // Moves the caret to the source line of address; raises Diagnostic when
    // the address has no source line.
    virtual void ShowSourceLine(std::uint16_t address) = 0;
    // Breakpoint commands by address: the list and the line marks together.
    virtual void ToggleBreakpointAt(std::uint16_t address) = 0;
    virtual void SwitchBreakpointAt(std::uint16_t address) = 0;
    // Keeps the window's placement for the next window of the view.
    virtual void SavePlacement(const QByteArray& placement) = 0;
};
