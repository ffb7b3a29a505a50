#pragma once

#include "core/KitCounter.h"

#include <array>
#include <cstdint>

// The 8253/8254 programmable interval timer: three 16-bit down-counters,
// modes 0-5, binary or BCD, the counter latch command and the 8254's
// read-back command. Each counter counts its own input clock, given in
// pulses a second against the machine's T-states.
class Chip8253 {
public:
    enum Reg : std::uint8_t { Counter0, Counter1, Counter2, Control };

    void Configure(std::uint64_t cpuHz, const std::array<std::uint64_t, 3>& clockHz,
                   const std::array<bool, 3>& gates);
    // Every counter unprogrammed, time starting at tstates.
    void Reset(std::uint64_t tstates);
    void Write(int reg, std::uint8_t value, std::uint64_t tstates);
    std::uint8_t Read(int reg, std::uint64_t tstates);
    void SetGate(int counter, bool level, std::uint64_t tstates);

    KitTimer& Timer(int counter) { return units_[counter % 3].timer; }
    const KitTimer& Timer(int counter) const { return units_[counter % 3].timer; }
    // The status byte the read-back command latches: OUT, null count, RW,
    // mode, BCD.
    std::uint8_t Status(int counter) const;

private:
    struct Unit {
        KitTimer timer;
        std::uint8_t rw = 3;      // 1 LSB, 2 MSB, 3 LSB then MSB
        std::uint8_t control = 0; // the mode bits of the last control word
        bool writeHigh = false;   // the LSB of a two-byte count was written
        std::uint8_t lowByte = 0;
        bool readHigh = false; // the LSB of a two-byte read was read
        bool latched = false;
        std::uint16_t latch = 0;
        bool latchHigh = false;
        bool statusLatched = false;
        std::uint8_t status = 0;
    };
    std::uint8_t ReadByte(Unit& u, std::uint16_t value, bool& high);

    std::array<Unit, 3> units_;
    std::array<bool, 3> gates_{true, true, true};
};
