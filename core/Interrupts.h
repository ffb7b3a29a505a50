#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// The 8085's interrupt inputs, in priority order (TRAP first).
enum class InterruptLine : std::uint8_t { Trap, Rst75, Rst65, Rst55, Intr, None };

// "TRAP", "RST 7.5", "RST 6.5", "RST 5.5", "INTR".
const char* InterruptLineName(InterruptLine line);

// What a single step did when it accepted an interrupt instead of executing
// an instruction.
struct InterruptAcceptance {
    InterruptLine line = InterruptLine::None;
    std::uint16_t vector = 0;
    // "interrupt RST 7.5 -> 003C"
    std::string Text() const;
};

// The processor's interrupt state: a value, so that the snapshot copies it.
// RIM's and SIM's bit layouts are the data sheet's.
struct InterruptState {
    static constexpr std::uint8_t MaskAll = 0x07; // M7.5 M6.5 M5.5 in bits 2..0

    // The kit setting "Interrupts". Off, EI, DI, RIM and SIM change nothing
    // and nothing interrupts the program.
    bool on = false;

    bool ie = false;          // interrupt-enable flip-flop
    std::uint8_t ieDelay = 0; // EI: IE turns on when the next instruction completes
    std::uint8_t masks = MaskAll;
    bool latch75 = false;     // RST 7.5 edge, kept until accepted or reset by SIM
    bool trapPending = false; // TRAP edge, kept until accepted
    // Levels as sampled at the last instruction boundary.
    bool level65 = false, level55 = false, intr = false;
    bool sid = false, sod = false;
    // The first RIM after a TRAP reads the IE from before it.
    bool afterTrap = false, ieBeforeTrap = false;
    // HLT executed with something that can end it: PC stays on the HLT.
    bool halted = false;
    // A TRAP still to come (the command line's schedule) can end a HLT.
    bool trapExpected = false;
    // EI, DI, RIM or SIM ran while the setting was off (cleared per run).
    bool usedWhileOff = false;
    // The last step's acceptance (line None: it executed an instruction).
    InterruptAcceptance last;

    // RIM's byte: SID, I7.5 I6.5 I5.5, IE, M7.5 M6.5 M5.5.
    std::uint8_t RimByte() const;
    // I7.5 I6.5 I5.5 in bits 2..0.
    std::uint8_t Pending() const;
    // The highest request that would be accepted at this boundary.
    InterruptLine Next() const;
    // Reset: IE off, all masked, the latch clear, SOD 0. The setting, the
    // input levels and SID (inputs) are kept.
    void Reset();
};

// The interrupt inputs as the outside drives them, from any thread: the
// IDE's panel, the command line's schedule, the tests. The machine samples
// them between two instructions. A change clears the run loop's go flag (when
// one is attached), so that a running program meets it within one
// instruction; the loop's owner takes the change and lets the loop go on.
class InterruptLines {
public:
    // A rising edge on TRAP or RST 7.5.
    void Pulse(InterruptLine line);
    // RST 6.5, RST 5.5 or INTR held high or low. With untilAccepted, the line
    // drops by itself when the processor accepts it.
    void SetLevel(InterruptLine line, bool high, bool untilAccepted = false);
    void SetSid(bool high);
    // What INTR puts on the bus: an RST n, or CALL (CDh) with its address.
    // Returns false (and keeps the old one) for any other opcode.
    bool SetIntrInstruction(std::uint8_t opcode, std::uint16_t address = 0);
    // Drops every level and unconsumed edge (SID stays).
    void Clear();

    // Readers.
    bool Level(InterruptLine line) const;
    bool Sid() const { return sid_.load(std::memory_order_acquire); }
    bool EdgeWaiting(InterruptLine line) const;
    std::uint8_t IntrOpcode() const { return intr_.load(std::memory_order_acquire) & 0xFF; }
    std::uint16_t IntrAddress() const {
        return static_cast<std::uint16_t>(intr_.load(std::memory_order_acquire) >> 8);
    }

    // For the machine (the executing thread).
    std::uint32_t TakeEdges() { return edges_.exchange(0, std::memory_order_acq_rel); }
    std::uint32_t Levels() const { return levels_.load(std::memory_order_acquire); }
    void Accepted(InterruptLine line);
    // For the run loop's owner: whether anything changed since the last call.
    bool TakeChanged() { return changed_.exchange(false, std::memory_order_acq_rel); }
    // The run loop's go flag that a change clears; Detach only if still go.
    void AttachGoFlag(std::atomic<bool>* go) { go_.store(go, std::memory_order_release); }
    void DetachGoFlag(std::atomic<bool>* go) {
        go_.compare_exchange_strong(go, nullptr, std::memory_order_acq_rel);
    }

    static constexpr std::uint32_t Bit(InterruptLine line) {
        return 1u << static_cast<unsigned>(line);
    }

private:
    void Changed();

    std::atomic<std::uint32_t> edges_{0};
    std::atomic<std::uint32_t> levels_{0};
    std::atomic<std::uint32_t> untilAccepted_{0};
    std::atomic<bool> sid_{false};
    std::atomic<std::uint32_t> intr_{0xFF}; // opcode | address << 8
    std::atomic<bool> changed_{false};
    std::atomic<std::atomic<bool>*> go_{nullptr};
};

// A request the command line schedules: raised when the run has completed
// `when` steps (or, inTStates, taken `when` T-states), counted from the start
// of the run. Levels are held until accepted.
struct ScheduledInterrupt {
    InterruptLine line = InterruptLine::Trap;
    std::uint8_t opcode = 0xFF; // INTR: RST n or CALL (CDh)
    std::uint16_t address = 0;  // INTR with CALL
    bool inTStates = false;
    std::uint64_t when = 0;
};
