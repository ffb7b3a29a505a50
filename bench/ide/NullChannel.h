#pragma once

#include "session/DebugChannel.h"

// A debug channel that does nothing: the timed IDE tools ask the editor
// nothing that matters to what they measure. simulatorOpen is what
// IsSimulatorOpen answers.
class NullChannel : public DebugChannel {
public:
    explicit NullChannel(bool simulatorOpen) : simulatorOpen_(simulatorOpen) {}

    bool IsSimulatorOpen() const override { return simulatorOpen_; }
    void OpenSimulator(QWidget&) override {}
    void RefreshSimulator() override {}
    void Run() override {}
    void StepInto() override {}
    void StepOver() override {}
    void StepOut() override {}
    void Animate() override {}
    void RunToAddress(std::uint16_t) override {}
    void StopAndClose() override {}
    void ShowInterrupts() override {}
    void ShowKitBoard() override {}
    void ShowDisassemblyAt(std::uint16_t) override {}
    void ShowExecutionLine() override {}
    void ShowExecutionLineAt(std::uint16_t) override {}
    void ShowSourceLine(std::uint16_t) override {}
    void ToggleBreakpointAt(std::uint16_t) override {}
    void SwitchBreakpointAt(std::uint16_t) override {}
    void SavePlacement(const QByteArray&) override {}

private:
    bool simulatorOpen_;
};
