#pragma once

#include "core/WatchExpression.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Machine;

// One breakpoint: the saved byte is what the trap opcode replaces while armed.
struct BreakpointEntry {
    std::uint16_t address = 0;
    std::uint8_t savedByte = 0;
    bool enabled = true;
    int line = -1; // 0-based source line, -1 when set without one
    // A conditional breakpoint stops only where its condition holds, and with
    // a hit count only on that hit of the condition (counted over the
    // document's runs until ResetHits). Neither: the trap stops at once.
    std::shared_ptr<const WatchExpression> condition;
    unsigned hitTarget = 0; // 0: every hit
    unsigned hits = 0;

    bool IsConditional() const { return condition != nullptr || hitTarget > 0; }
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
    void AddBreakpoint(std::uint16_t address, int line, bool enabled,
                       std::shared_ptr<const WatchExpression> condition = nullptr,
                       unsigned hitTarget = 0);
    // Remove the first / the last entry at address; false when there is none.
    bool RemoveBreakpoint(std::uint16_t address);
    bool RemoveLastBreakpoint(std::uint16_t address);
    void ClearBreakpoints() { entries_.clear(); }

    // Look-ups use the first entry at address.
    bool BreakpointExists(std::uint16_t address) const;
    bool IsBreakpointEnabled(std::uint16_t address) const;
    void EnableBreakpoint(std::uint16_t address, bool enabled);

    const std::vector<BreakpointEntry>& Breakpoints() const { return entries_; }

    // Condition and hit count of the first entry at address (nullptr and 0
    // for none); the entry's hits start again. False when there is no entry.
    bool SetCondition(std::uint16_t address, std::shared_ptr<const WatchExpression> condition,
                      unsigned hitTarget);
    void ResetHits();
    // Every entry at address takes byte as the one under its trap.
    void RecaptureSavedByte(std::uint16_t address, std::uint8_t byte);

    // At a trap at address: whether the run stops there. Every enabled entry
    // at address is asked; a plain one stops, a conditional one counts a hit
    // where its condition holds on regs and read, and stops on its target.
    // A condition that cannot be evaluated (a division by zero) stops.
    bool ShouldStop(std::uint16_t address, const Registers& regs,
                    const WatchExpression::ByteReader& read);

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
