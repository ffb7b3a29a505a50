#pragma once

#include <cstdint>
#include <vector>

class Machine;

// One breakpoint: the saved byte is what the trap opcode replaces while armed.
struct BreakpointEntry {
    std::uint16_t address = 0;
    std::uint8_t savedByte = 0;
    bool enabled = true;
    int line = -1; // 0-based source line, -1 when set without one
};

// The breakpoints of one document, in insertion order, and their arming into
// the machine's memory as trap opcodes for the duration of a run. Not locked:
// during a run, edit it through the run controller.
class BreakpointList {
public:
    static constexpr std::uint8_t TrapOpcode = 0x08;

    explicit BreakpointList(Machine& machine) : machine_(machine) {}
    virtual ~BreakpointList() = default;

    // Removes the first entry for address, or appends an enabled one without a
    // line; never makes a second entry for an address.
    void ToggleBreakpoint(std::uint16_t address);
    // Appends without looking for an existing entry at address.
    void AddBreakpoint(std::uint16_t address, int line, bool enabled);
    // Remove the first / the last entry at address; false when there is none.
    bool RemoveBreakpoint(std::uint16_t address);
    bool RemoveLastBreakpoint(std::uint16_t address);
    void ClearBreakpoints() { entries_.clear(); }

    // Look-ups use the first entry at address.
    bool BreakpointExists(std::uint16_t address) const;
    bool IsBreakpointEnabled(std::uint16_t address) const;
    void EnableBreakpoint(std::uint16_t address, bool enabled);

    const std::vector<BreakpointEntry>& Breakpoints() const { return entries_; }

    // With reRead, every entry first captures the byte now at its address (all
    // captures come before any trap is written); then the trap opcode goes to
    // the address of every enabled entry.
    void ArmBreakpoints(bool reRead);
    // Writes every entry's saved byte back, enabled or not.
    void DisarmBreakpoints();

private:
    BreakpointEntry* Find(std::uint16_t address);
    const BreakpointEntry* Find(std::uint16_t address) const;

    Machine& machine_;
    std::vector<BreakpointEntry> entries_;
};
