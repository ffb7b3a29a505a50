#include "core/Chip8255.h"

void Chip8255::Reset() {
    control_ = ResetControl;
    a_ = b_ = c_ = 0;
}

void Chip8255::Write(int reg, std::uint8_t value) {
    switch (reg & 3) {
    case PortA:
        a_ = value;
        break;
    case PortB:
        b_ = value;
        break;
    case PortC:
        c_ = value;
        break;
    default:
        if (value & 0x80) {
            // A mode set clears every output latch.
            control_ = value;
            a_ = b_ = c_ = 0;
        } else {
            // Bit set/reset: bits 3-1 select the port C bit, bit 0 its value.
            const auto bit = static_cast<std::uint8_t>(1u << (value >> 1 & 7));
            c_ = static_cast<std::uint8_t>(value & 1 ? c_ | bit : c_ & ~bit);
        }
        break;
    }
}

std::uint8_t Chip8255::Read(int reg, std::uint8_t pinsA, std::uint8_t pinsB,
                            std::uint8_t pinsC) const {
    switch (reg & 3) {
    case PortA:
        return AIsInput() ? pinsA : a_;
    case PortB:
        return BIsInput() ? pinsB : b_;
    case PortC: {
        const std::uint8_t upper = CUpperIsInput() ? pinsC : c_;
        const std::uint8_t lower = CLowerIsInput() ? pinsC : c_;
        return static_cast<std::uint8_t>((upper & 0xF0) | (lower & 0x0F));
    }
    default:
        // The control register cannot be read back; the bus floats high.
        return 0xFF;
    }
}
