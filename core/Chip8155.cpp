#include "core/Chip8155.h"

namespace {

constexpr std::uint8_t CounterMode(std::uint8_t timerMode) {
    switch (timerMode) {
    case Chip8155::SingleSquare:
        return KitCounter::SingleSquare;
    case Chip8155::ContinuousSquare:
        return KitCounter::Mode3;
    case Chip8155::SinglePulse:
        return KitCounter::Mode4;
    default:
        return KitCounter::Mode2;
    }
}

} // namespace

void Chip8155::Configure(std::uint64_t cpuHz, std::uint64_t timerHz) {
    timer_.Configure(cpuHz, timerHz);
}

void Chip8155::Reset(std::uint64_t tstates) {
    // Reset: ports input, the timer stopped (its output high).
    command_ = 0;
    a_ = b_ = c_ = 0;
    length_ = 0;
    running_ = stopAfterTc_ = tc_ = false;
    timer_.counter = KitCounter{};
    timer_.counter.out = true;
    timer_.Restart(tstates);
    seenRises_ = timer_.Rises();
}

void Chip8155::Sync(std::uint64_t tstates) {
    timer_.SyncTo(tstates);
    if (!running_) return;
    if (timer_.Rises() != seenRises_) {
        seenRises_ = timer_.Rises();
        tc_ = true;
        if (stopAfterTc_) {
            timer_.counter.Stop();
            running_ = stopAfterTc_ = false;
        }
    }
    if (!timer_.counter.counting && !timer_.counter.loadPending) running_ = false;
}

void Chip8155::Start() {
    KitCounter& c = timer_.counter;
    c.SetMode(CounterMode(static_cast<std::uint8_t>(length_ >> 14)), false);
    c.out = true;
    // 0 would be the largest count of a 16-bit counter; the 14-bit count
    // register holds 3FFFh at most.
    c.WriteCount(length_ & 0x3FFF ? length_ & 0x3FFF : 0x4000);
    running_ = true;
    stopAfterTc_ = false;
}

void Chip8155::Write(int reg, std::uint8_t value, std::uint64_t tstates) {
    Sync(tstates);
    switch (reg) {
    case CommandStatus:
        command_ = value;
        switch (value >> 6) {
        case 1: // stop at once
            if (running_) timer_.counter.Stop();
            running_ = false;
            break;
        case 2: // stop after the terminal count
            if (running_) stopAfterTc_ = true;
            break;
        case 3: // start (a running timer takes the new length at once)
            Start();
            break;
        default:
            break;
        }
        break;
    case PortA:
        a_ = value;
        break;
    case PortB:
        b_ = value;
        break;
    case PortC:
        c_ = value & 0x3F;
        break;
    case TimerLow:
        length_ = static_cast<std::uint16_t>((length_ & 0xFF00) | value);
        break;
    case TimerHigh:
        length_ = static_cast<std::uint16_t>((length_ & 0x00FF) | value << 8);
        break;
    default:
        break;
    }
}

std::uint8_t Chip8155::Read(int reg, std::uint8_t pinsA, std::uint8_t pinsB, std::uint8_t pinsC,
                            std::uint64_t tstates) {
    Sync(tstates);
    switch (reg) {
    case CommandStatus: {
        // Bit 6: the timer reached its terminal count since the last read.
        const std::uint8_t status = tc_ ? 0x40 : 0;
        tc_ = false;
        return status;
    }
    case PortA:
        return AIsOutput() ? a_ : pinsA;
    case PortB:
        return BIsOutput() ? b_ : pinsB;
    case PortC:
        return static_cast<std::uint8_t>((CIsOutput() ? c_ : pinsC) & 0x3F);
    case TimerLow:
    case TimerHigh: {
        // The count in progress (the length while stopped), with the mode bits.
        const std::uint16_t count = running_ ? timer_.counter.Value() & 0x3FFF : length_ & 0x3FFF;
        const auto v = static_cast<std::uint16_t>((length_ & 0xC000) | count);
        return static_cast<std::uint8_t>(reg == TimerLow ? v : v >> 8);
    }
    default:
        return 0xFF;
    }
}
