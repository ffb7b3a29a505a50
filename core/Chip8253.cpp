/*
 * Carries out the three counters' register protocol over KitTimer units: Write and Read decode the
 * register from the low two address bits, turn control words into mode, read/write order and latch
 * state per Unit, and pass counts and gates to each unit's KitCounter. Time is brought up to the
 * caller's T-state before any access, so each counter has advanced by its own clock when its state
 * is changed or read. Configure sets the clock rates and the gate levels that Reset restores.
 */
#include "core/Chip8253.h"

void Chip8253::Configure(std::uint64_t cpuHz, const std::array<std::uint64_t, 3>& clockHz,
                         const std::array<bool, 3>& gates) {
    for (int i = 0; i < 3; ++i)
        units_[i].timer.Configure(cpuHz, clockHz[i]);
    gates_ = gates;
}

void Chip8253::Reset(std::uint64_t tstates) {
    // The timer is copied out and put back so that a reset clears the counter and the byte
    // sequencing but keeps the clock rate set by Configure.
    for (int i = 0; i < 3; ++i) {
        Unit& u = units_[i];
        KitTimer timer = u.timer;
        u = Unit{};
        u.timer = timer;
        u.timer.counter = KitCounter{};
        u.timer.counter.gate = gates_[i];
        u.timer.Restart(tstates);
    }
}

std::uint8_t Chip8253::Status(int counter) const {
    const Unit& u = units_[counter % 3];
    const KitCounter& c = u.timer.counter;
    return static_cast<std::uint8_t>((c.out ? 0x80 : 0) | (c.nullCount ? 0x40 : 0) |
                                     (u.control & 0x3F));
}

void Chip8253::Write(int reg, std::uint8_t value, std::uint64_t tstates) {
    // All three units are synced, not just the addressed one, because a control word may read or
    // latch any counter.
    for (Unit& u : units_)
        u.timer.SyncTo(tstates);
    if ((reg & 3) != Control) {
        Unit& u = units_[reg & 3];
        KitCounter& c = u.timer.counter;
        std::uint32_t count = 0;
        if (u.rw == 1) {
            count = value;
        } else if (u.rw == 2) {
            count = static_cast<std::uint32_t>(value) << 8;
        } else if (!u.writeHigh) {
            u.lowByte = value;
            u.writeHigh = true;
            c.BeginCountWrite();
            return;
        } else {
            u.writeHigh = false;
            count = static_cast<std::uint32_t>(value) << 8 | u.lowByte;
        }
        // In BCD mode the bytes are taken as decimal digits, so a written 0x1234 loads the count
        // 1234.
        c.WriteCount(c.bcd ? KitCounter::FromBcd(count) : count);
        return;
    }
    const int sc = value >> 6;
    if (sc == 3) {
        // 8254 read-back: bit 5 clear latches the counts, bit 4 clear the
        // status, of the counters whose bits 1-3 are set.
        for (int i = 0; i < 3; ++i) {
            // Counter i is selected by bit i+1: a read-back of 0xC2 (bits 5 and 4 clear, bit 1
            // set) latches both the count and the status of counter 0 only.
            if (!(value & (2 << i))) continue;
            Unit& u = units_[i];
            if (!(value & 0x10) && !u.statusLatched) {
                u.statusLatched = true;
                u.status = Status(i);
            }
            if (!(value & 0x20) && !u.latched) {
                u.latched = true;
                u.latch = u.timer.counter.Value();
                u.latchHigh = false;
            }
        }
        return;
    }
    Unit& u = units_[sc];
    const int rw = value >> 4 & 3;
    if (rw == 0) {
        // Counter latch: the first latch holds until it is read.
        if (!u.latched) {
            u.latched = true;
            u.latch = u.timer.counter.Value();
            u.latchHigh = false;
        }
        return;
    }
    std::uint8_t mode = value >> 1 & 7;
    // Bit 3 of the mode field is ignored for modes 2 and 3: 6 gives 2 and 7 gives 3.
    if (mode > 5) mode -= 4; // 6 and 7 are modes 2 and 3
    u.rw = static_cast<std::uint8_t>(rw);
    u.control = value & 0x3F;
    // A new control word drops any pending latch and restarts both byte sequences at the LSB.
    u.writeHigh = u.readHigh = u.latched = u.statusLatched = false;
    u.timer.counter.SetMode(mode, value & 1);
}

std::uint8_t Chip8253::ReadByte(Unit& u, std::uint16_t value, bool& high) {
    if (u.rw == 1) return static_cast<std::uint8_t>(value);
    if (u.rw == 2) return static_cast<std::uint8_t>(value >> 8);
    // With rw 3 the bytes alternate, LSB first, and high flips on each read.
    const auto byte = static_cast<std::uint8_t>(high ? value >> 8 : value);
    high = !high;
    return byte;
}

std::uint8_t Chip8253::Read(int reg, std::uint64_t tstates) {
    if ((reg & 3) == Control) return 0xFF; // the control word cannot be read
    Unit& u = units_[reg & 3];
    u.timer.SyncTo(tstates);
    // A latched status is read before a latched count; only the addressed counter is synced.
    if (u.statusLatched) {
        u.statusLatched = false;
        return u.status;
    }
    if (u.latched) {
        const std::uint8_t byte = ReadByte(u, u.latch, u.latchHigh);
        // In two-byte mode the latch holds through the LSB read (latchHigh then true) and is
        // released after the MSB.
        if (u.rw != 3 || !u.latchHigh) u.latched = false;
        return byte;
    }
    return ReadByte(u, u.timer.counter.Value(), u.readHigh);
}

void Chip8253::SetGate(int counter, bool level, std::uint64_t tstates) {
    Unit& u = units_[counter % 3];
    u.timer.SyncTo(tstates);
    u.timer.counter.SetGate(level);
}
