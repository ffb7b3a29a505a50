#pragma once

#include "isa/OpcodeTable.h"

#include <cstdint>
#include <string_view>

// The opcode table (isa/OpcodeTable.h) and the mnemonic look-up on it.
class InstructionSet {
public:
    static constexpr int EntryCount = static_cast<int>(kOpcodeTable.size());

    // First entry, in opcode order, whose mnemonic equals word ignoring case;
    // -1 (current entry unchanged) when none does.
    int Lookup(std::string_view word);
    const OpcodeEntry* CurrentEntry() const { return current_; }
    int CurrentIndex() const { return currentIndex_; }

    static constexpr const OpcodeEntry& Entry(std::uint8_t opcode) { return kOpcodeTable[opcode]; }
    static constexpr unsigned Length(std::uint8_t opcode) { return kOpcodeTable[opcode].length; }

private:
    const OpcodeEntry* current_ = nullptr;
    int currentIndex_ = 0;
};
