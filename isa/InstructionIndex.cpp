/*
 * Build walks memory from entry 0 by instruction length and records where every 63rd instruction
 * starts; FindPage and HighestBelow search these entries one by one.
 */
#include "isa/InstructionIndex.h"

#include "isa/InstructionSet.h"

void InstructionIndex::Build(const std::uint8_t (&memory)[65536]) {
    std::uint16_t a = entries_[0];
    for (int k = 1; k < PageCount; ++k) {
        for (int i = 0; i < InstructionsPerPage; ++i)
            a = static_cast<std::uint16_t>(a + InstructionSet::Length(memory[a]));
        entries_[static_cast<std::size_t>(k)] = a;
    }
}

int InstructionIndex::FindPage(std::uint16_t address) const {
    for (int k = 1; k < PageCount; ++k)
        if (entries_[static_cast<std::size_t>(k - 1)] < address &&
            address <= entries_[static_cast<std::size_t>(k)])
            return k;
    return PageCount;
}

std::uint16_t InstructionIndex::HighestBelow(std::uint16_t address) const {
    std::uint16_t best = 0;
    for (const std::uint16_t entry : entries_)
        if (entry < address && entry > best) best = entry;
    return best;
}
