/*
 * Holds the simulated machine's memory, ports, registers and run counters. Construction clears the
 * ports once and then calls Reset, which brings back everything else: LED digits, registers, stack
 * pointer and flags, memory, written ranges and step and interrupt state. Throw prefixes every
 * diagnostic with ErrorContext's PC text. Disassemble looks up the opcode's table entry and
 * appends a one- or two-byte operand in hex.
 */
#include "core/Machine.h"

#include "diag/Diagnostic.h"

#include <cstdio>
#include <cstring>

Machine::Machine() {
    // Only the constructor clears the ports; Reset never touches them, so port values survive a
    // Reset.
    std::memset(ports, 0, sizeof ports);
    Reset();
}

Machine::~Machine() = default;

std::string Machine::ErrorContext() const {
    char text[32];
    // PC is printed in decimal, so PC 2000h gives "PC = 8192 -  ".
    std::snprintf(text, sizeof text, "PC = %u -  ", static_cast<unsigned>(PC));
    return text;
}

void Machine::Throw(int kind, int code, std::string_view text) const {
    std::string message = ErrorContext();
    message.append(text);
    throw Diagnostic(kind, code, std::move(message));
}

void Machine::Reset() {
    // The patterns of the digits 1 to 8.
    static constexpr std::uint32_t kStartDigits[8] = {0x06, 0x3B, 0x2F, 0x66,
                                                      0x6D, 0x7D, 0x07, 0x7F};
    std::memcpy(ledDigits, kStartDigits, sizeof ledDigits);
    startAddress = 0;
    Regs() = Registers{};
    SP = 0xFFEE;
    F = 0xA0;
    std::memset(memory, 0, sizeof memory);
    written_.Clear();
    callDepth = 0;
    tstates = 0;
    stepOutArmed = 0;
    stepOutTarget = -1;
    irq.Reset();
}

void Machine::RestartAtStart() {
    PC = startAddress;
    tstates = 0;
    irq.Reset();
    ++restarts;
}

void Machine::SetStepOut(bool armed) {
    stepOutArmed = armed ? 1 : 0;
    // The target is overwritten with the current call depth whether the flag is being armed or
    // cleared.
    stepOutTarget = callDepth;
}

std::string Machine::Disassemble(std::uint16_t address, const char* prefix) const {
    const OpcodeEntry& entry = InstructionSet::Entry(memory[address]);
    std::string text = entry.displayText;
    if (entry.operandKind == OperandKind::None) return text;
    // Operand addresses wrap at 16 bits: an opcode at FFFFh takes its operand from 0000h and
    // 0001h.
    const std::uint8_t lo = memory[static_cast<std::uint16_t>(address + 1)];
    char operand[8];
    if (entry.operandKind == OperandKind::Byte) {
        std::snprintf(operand, sizeof operand, "%02x", lo);
    } else {
        const std::uint8_t hi = memory[static_cast<std::uint16_t>(address + 2)];
        // Little-endian: lo 34h and hi 12h print as "1234".
        std::snprintf(operand, sizeof operand, "%04x", static_cast<unsigned>(lo | hi << 8));
    }
    text += prefix != nullptr ? prefix : "";
    text += operand;
    return text;
}
