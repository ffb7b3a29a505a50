#pragma once

#include <cstdint>

// The 8255 programmable peripheral interface: ports A, B and C and the
// control register, in mode 0 (each group's ports input or output; port C's
// halves each on its own). The strobed modes 1 and 2 are taken as mode 0:
// their handshake lines are not driven.
class Chip8255 {
public:
    enum Reg : std::uint8_t { PortA, PortB, PortC, Control };
    static constexpr std::uint8_t ResetControl = 0x9B; // every port an input

    void Reset();
    void Write(int reg, std::uint8_t value);
    // pins: what the outside drives on A, B and C (ports set as inputs).
    std::uint8_t Read(int reg, std::uint8_t pinsA, std::uint8_t pinsB, std::uint8_t pinsC) const;

    std::uint8_t ControlWord() const { return control_; }
    bool AIsInput() const { return control_ & 0x10; }
    bool BIsInput() const { return control_ & 0x02; }
    bool CUpperIsInput() const { return control_ & 0x08; }
    bool CLowerIsInput() const { return control_ & 0x01; }
    // The output latches (what an output port drives).
    std::uint8_t LatchA() const { return a_; }
    std::uint8_t LatchB() const { return b_; }
    std::uint8_t LatchC() const { return c_; }

private:
    std::uint8_t control_ = ResetControl;
    std::uint8_t a_ = 0, b_ = 0, c_ = 0;
};
