#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>

// Chips on the machine's I/O ports (the lab kit). IN and OUT on a port the
// bus maps reach it; every other port stays a plain byte. Called on the
// executing thread only.
class PortBus {
public:
    static constexpr std::uint64_t NoEvent = std::numeric_limits<std::uint64_t>::max();

    bool Maps(std::uint8_t port) const { return mapped_[port]; }
    // tstates: the machine's count when the instruction began.
    virtual void Out(std::uint8_t port, std::uint8_t value, std::uint64_t tstates) = 0;
    virtual std::uint8_t In(std::uint8_t port, std::uint64_t tstates) = 0;
    // Between two instructions: brings the chips up to tstates (the board's
    // inputs, the timers' outputs) and returns the T-state count at which a
    // timer output next needs the program to pause (an interrupt wire), or
    // NoEvent.
    virtual std::uint64_t Sync(std::uint64_t tstates) = 0;
    // The run loop's go flag that an input change or a newly programmed
    // timer clears, so that the loop's owner calls Sync.
    virtual void AttachGoFlag(std::atomic<bool>* go) = 0;
    virtual void DetachGoFlag(std::atomic<bool>* go) = 0;

protected:
    ~PortBus() = default;
    std::array<bool, 256> mapped_{};
};
