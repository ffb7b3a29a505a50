#pragma once

#include <cstdint>
#include <limits>

// One down-counter of a timer chip (an 8253/8254 counter, the 8155's timer),
// evaluated in closed form between events: Advance(k) gives the state k clock
// pulses later, so a running program costs nothing per instruction and the
// next output edge is known in advance.
struct KitCounter {
    // Modes 0-5 of the 8253/8254. SingleSquare is the 8155's mode 0 (one
    // square wave, then OUT stays high).
    enum Mode : std::uint8_t { Mode0, Mode1, Mode2, Mode3, Mode4, Mode5, SingleSquare };
    static constexpr std::uint64_t Never = std::numeric_limits<std::uint64_t>::max();

    std::uint8_t mode = Mode0;
    bool bcd = false;
    bool gate = true;
    // The count register as written (binary; 0 is the largest count).
    std::uint32_t cr = 0;
    bool hasCount = false;    // a count was written since the mode
    bool loadPending = false; // the next pulse loads the count (or a trigger came)
    bool counting = false;    // the counting element holds a count
    bool done = false;        // modes 0, 1, 4, 5: the terminal count was reached
    bool nullCount = true;    // the count written is not yet in the counting element
    bool out = false;
    // Modes 0, 1, 2, 4, 5: the counting element (0 .. Modulus()-1; for a
    // fresh count, Modulus() stands for 0). Modes 3 and SingleSquare: the
    // pulses left in the current half, high telling which half.
    std::uint32_t ce = 0;
    bool high = true;

    std::uint32_t Modulus() const { return bcd ? 10000 : 65536; }
    std::uint32_t N() const { return cr == 0 ? Modulus() : cr; }
    // Counting stops while GATE is low (modes 0, 2, 3, 4).
    bool Enabled() const { return gate || mode == Mode1 || mode == Mode5 || mode == SingleSquare; }

    // A control word: the mode and number format; OUT takes its initial level.
    void SetMode(std::uint8_t newMode, bool newBcd);
    // A complete count was written.
    void WriteCount(std::uint32_t count);
    // Modes 0 and 4 stop counting while a two-byte count is half written.
    void BeginCountWrite();
    // GATE changes: a rising edge triggers modes 1 and 5 and reloads 2 and 3.
    void SetGate(bool level);
    // Stops counting (the 8155's STOP); OUT goes high.
    void Stop();

    // The state k clock pulses later, the gate unchanged.
    void Advance(std::uint64_t k);
    // Pulses until OUT next changes, or until it next rises; Never if not.
    std::uint64_t PulsesToChange() const;
    std::uint64_t PulsesToRise() const;
    // The counting element as a read would see it (BCD coded in BCD mode).
    std::uint16_t Value() const;

    static std::uint32_t FromBcd(std::uint32_t v);
    static std::uint32_t ToBcd(std::uint32_t v);

private:
    std::uint64_t NextBoundary() const;
};

// A counter and its input clock, following the machine's T-states: the
// counter's state is kept as of one clock pulse (the anchor) and brought up
// to date when the chip is touched or the run loop pauses.
class KitTimer {
public:
    // cpuHz: the machine's T-states a second; clockHz: the counter's input.
    void Configure(std::uint64_t cpuHz, std::uint64_t clockHz);
    // Time starts again at tstates (a reset, a restart).
    void Restart(std::uint64_t tstates);
    // Brings the counter to tstates; remembers a rising edge of OUT on the way.
    void SyncTo(std::uint64_t tstates);
    // The T-state count at which OUT next changes (or rises); NoEvent-like
    // KitCounter::Never when it does not.
    std::uint64_t NextChange() const;
    std::uint64_t NextRise() const;
    // Counts the syncs that saw OUT rise (several rises between two syncs
    // count once): a reader compares it with the count it saw last.
    std::uint64_t Rises() const { return rises_; }
    std::uint64_t ClockHz() const { return clockHz_; }

    KitCounter counter;

private:
    std::uint64_t Ticks(std::uint64_t tstates) const;
    std::uint64_t TStateOfTick(std::uint64_t tick) const;

    std::uint64_t cpuHz_ = 1, clockHz_ = 1;
    std::uint64_t epoch_ = 0;  // the T-state count of tick 0
    std::uint64_t anchor_ = 0; // ticks the counter's state is as of
    std::uint64_t rises_ = 0;
};
