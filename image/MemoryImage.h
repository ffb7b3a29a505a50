#pragma once

#include "isa/ProgramImage.h"

#include <array>
#include <cstdint>
#include <vector>

// A program image of its own: 64 KiB of memory, the start address and the
// written addresses. Exports assemble into one so that the simulator's
// machine, whose memory a run may have changed, is never read.
class MemoryImage final : public ProgramImage {
public:
    void StoreByte(std::uint16_t address, std::uint8_t value) override {
        memory[address] = value;
        written_.Mark(address);
    }
    void SetStartAddress(std::uint16_t address) override { startAddress = address; }
    std::vector<AddressRange> WrittenRanges() const override { return written_.Ranges(); }
    void ClearWrittenRanges() override { written_.Clear(); }

    std::array<std::uint8_t, 65536> memory{};
    std::uint16_t startAddress = 0;

private:
    WrittenAddresses written_;
};
