#pragma once

#include <array>
#include <cstdint>
#include <vector>

// Addresses first to last of the 64 KiB address space, both included.
struct AddressRange {
    std::uint16_t first = 0;
    std::uint16_t last = 0;

    bool operator==(const AddressRange&) const = default;
};

// A set of addresses of the 64 KiB space, one bit each, read back as ranges.
class WrittenAddresses {
public:
    void Mark(std::uint16_t address) { bits_[address >> 6] |= std::uint64_t{1} << (address & 63); }
    void Clear() { bits_.fill(0); }
    bool Contains(std::uint16_t address) const {
        return (bits_[address >> 6] >> (address & 63) & 1) != 0;
    }
    // In address order, contiguous addresses merged into one range; a range
    // never wraps past FFFFh (0000h starts a range of its own).
    std::vector<AddressRange> Ranges() const;

private:
    std::array<std::uint64_t, 65536 / 64> bits_{};
};

// The program image the assembler writes into: the bytes of the 8085's
// address space and the start address. The machine implements it; tests and
// exports (Intel HEX, binary) can use an image of their own.
class ProgramImage {
public:
    virtual ~ProgramImage() = default;

    // Stores value at address and records the address as written.
    virtual void StoreByte(std::uint16_t address, std::uint8_t value) = 0;
    // The address a run starts at (.begin).
    virtual void SetStartAddress(std::uint16_t address) = 0;

    // The addresses StoreByte wrote since the last ClearWrittenRanges, as
    // WrittenAddresses::Ranges gives them.
    virtual std::vector<AddressRange> WrittenRanges() const = 0;
    virtual void ClearWrittenRanges() = 0;
};
