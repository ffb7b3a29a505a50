#pragma once

#include <array>
#include <cstdint>

// Where every 63rd instruction of memory starts, decoded from address 0: a
// disassembly view scrolling backwards decodes forward from the entry just
// below its first row instead of from address 0. Entry 0 is always 0.
class InstructionIndex {
public:
    static constexpr int PageCount = 1024;
    static constexpr int InstructionsPerPage = 63;

    // Entries 1 to 1023 from the instruction lengths of memory.
    void Build(const std::uint8_t (&memory)[65536]);
    // The smallest k in 1 to 1023 with entry k-1 < address <= entry k; 1024
    // when there is none (address 0, for example).
    int FindPage(std::uint16_t address) const;
    // Entry k modulo 1024, so PageStart(1024) is entry 0.
    std::uint16_t PageStart(int k) const {
        return entries_[static_cast<std::size_t>(k % PageCount)];
    }
    // The highest entry below address (0 when none is).
    std::uint16_t HighestBelow(std::uint16_t address) const;

private:
    std::array<std::uint16_t, PageCount> entries_{};
};
