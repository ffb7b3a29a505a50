#pragma once

#include <cstdint>

// What the editor asks of a document's simulator window. The window that a
// document publishes in SourceDocument::simulatorWindow implements it.
class ISimulatorWindow {
public:
    virtual ~ISimulatorWindow() = default;
    // Every panel refills from the machine and repaints.
    virtual void Refresh() = 0;
    // Step Over's run with a temporary breakpoint at address.
    virtual void RunToAddress(std::uint16_t address) = 0;
    // The Instructions panel shows address and marks it.
    virtual void ShowDisassemblyAt(std::uint16_t address) = 0;
};
