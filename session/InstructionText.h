#pragma once

#include "isa/InstructionSet.h"

#include <QString>

#include <cstdint>

// The disassembly text of the instruction at address in memory (anything
// indexed by a 16-bit address: the machine's memory or a published copy of
// it), like Machine::Disassemble but without touching the machine.
template <class Memory>
QString InstructionTextAt(const Memory& memory, std::uint16_t address, const char* prefix = "") {
    const OpcodeEntry& entry = InstructionSet::Entry(memory[address]);
    QString text = QString::fromLatin1(entry.displayText);
    if (entry.operandKind == OperandKind::None) return text;
    const unsigned lo = memory[static_cast<std::uint16_t>(address + 1)];
    text += QString::fromLatin1(prefix ? prefix : "");
    if (entry.operandKind == OperandKind::Byte) return text + QString::asprintf("%02x", lo);
    const unsigned hi = memory[static_cast<std::uint16_t>(address + 2)];
    return text + QString::asprintf("%04x", lo | hi << 8);
}
