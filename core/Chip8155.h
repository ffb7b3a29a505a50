#pragma once

#include "core/KitCounter.h"

#include <cstdint>

// The 8155's I/O part: the command/status register, ports A, B and C (C's
// strobed modes taken as plain ports) and the 14-bit timer with its four
// modes. Its 256 bytes of RAM are the machine's own memory.
class Chip8155 {
public:
    enum Reg : std::uint8_t { CommandStatus, PortA, PortB, PortC, TimerLow, TimerHigh };
    // Timer modes, bits 7-6 of the timer's high byte.
    enum TimerMode : std::uint8_t { SingleSquare, ContinuousSquare, SinglePulse, ContinuousPulse };

    void Configure(std::uint64_t cpuHz, std::uint64_t timerHz);
    void Reset(std::uint64_t tstates);
    void Write(int reg, std::uint8_t value, std::uint64_t tstates);
    // pins: what the outside drives on A, B and C (ports set as inputs).
    std::uint8_t Read(int reg, std::uint8_t pinsA, std::uint8_t pinsB, std::uint8_t pinsC,
                      std::uint64_t tstates);

    KitTimer& Timer() { return timer_; }
    const KitTimer& Timer() const { return timer_; }
    std::uint8_t CommandWord() const { return command_; }
    bool AIsOutput() const { return command_ & 0x01; }
    bool BIsOutput() const { return command_ & 0x02; }
    bool CIsOutput() const { return (command_ & 0x0C) == 0x0C; }
    std::uint8_t LatchA() const { return a_; }
    std::uint8_t LatchB() const { return b_; }
    std::uint8_t LatchC() const { return c_; }
    bool TimerRunning() const { return running_; }

    // Brings the timer up to tstates.
    void Sync(std::uint64_t tstates);

private:
    void Start();

    KitTimer timer_;
    std::uint8_t command_ = 0;
    std::uint8_t a_ = 0, b_ = 0, c_ = 0;
    std::uint16_t length_ = 0; // the timer registers: mode bits 15-14, count 13-0
    bool running_ = false;
    bool stopAfterTc_ = false;
    std::uint64_t seenRises_ = 0;
    bool tc_ = false; // the status's TIMER bit: a terminal count since the last read
};
