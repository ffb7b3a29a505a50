#pragma once

#include "core/Interrupts.h"
#include "core/Registers.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class BreakpointList;
class Machine;

// What undoes the machine's last instructions: before each one, the state it
// may change (registers, flags, T-states, call depth, the old bytes at the
// addresses its opcode can write, the port it can write, the LED digits of a
// system call, the interrupt state while interrupts are on), in bounded rings.
// The oldest instruction is forgotten when a ring is full. Plain object, used
// by one thread at a time (the run thread while it runs, else its owner).
class History {
public:
    static constexpr std::size_t DefaultLimit = 1'000'000;
    static constexpr std::size_t MaxLimit = 100'000'000;

    explicit History(std::size_t limit = DefaultLimit);
    ~History();
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    // Instructions kept at most; 0 records nothing. Clears the history.
    void SetLimit(std::size_t limit);
    std::size_t Limit() const { return limit_; }
    // The most memory a history of limit instructions takes, in bytes.
    static std::uint64_t MemoryBound(std::size_t limit);

    // Instructions that can be undone.
    std::size_t Depth() const { return depth_.load(std::memory_order_relaxed); }
    void Clear();

    // Step with its record: the machine's Step, undoable afterwards. A step
    // that raises without changing the machine (a breakpoint's trap, HLT, an
    // illegal opcode) leaves no record.
    bool Step(Machine& m);
    // Steps until limit instructions have completed or go clears, like the
    // machine's run loop; steps receives the completed count also when a
    // stop raises. Ends early after a HLT that waits for an interrupt.
    void Run(Machine& m, const std::atomic<bool>& go, std::uint64_t limit, std::uint64_t& steps);

    // Undoes the last recorded instruction. False when there is none.
    // outside: set when it had an effect outside the machine that stays (a
    // byte sent or received on a serial port, a printed line, a tone).
    bool StepBack(Machine& m, bool* outside = nullptr);

    // While the run's breakpoint traps are in memory, the old byte under a
    // trap is the one the trap replaced. nullptr: no traps.
    void SetTraps(const BreakpointList* traps) { traps_ = traps; }

private:
    template <class T> class Ring;
    struct Record;
    struct Write;

    void Begin(Machine& m);
    void Drop();
    void Kept();
    void MakeRoom();
    void ForgetOldest();
    void Save(std::uint16_t address, std::uint8_t old, bool port);
    void SaveByte(const Machine& m, std::uint16_t address);

    std::size_t limit_ = 0;
    std::unique_ptr<Ring<Record>> records_;
    std::unique_ptr<Ring<Write>> writes_;
    std::unique_ptr<Ring<InterruptState>> irqs_;
    std::unique_ptr<Ring<std::array<std::uint32_t, 8>>> leds_;
    // Read by the window thread for the T-state row while a run records.
    std::atomic<std::size_t> depth_{0};
    const BreakpointList* traps_ = nullptr;
};
