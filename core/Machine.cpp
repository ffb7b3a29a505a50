#include "core/Machine.h"

#include <cstdio>
#include <cstring>

Machine::Machine() {
    std::memset(ports, 0, sizeof ports);
    std::memset(instructionIndex, 0, sizeof instructionIndex);
    Reset();
}

Machine::~Machine() = default;

std::string Machine::ErrorContext() const {
    char text[32];
    std::snprintf(text, sizeof text, "PC = %u -  ", static_cast<unsigned>(PC));
    return text;
}

void Machine::Reset() {
    // The patterns of the digits 1 to 8.
    static constexpr std::uint32_t kStartDigits[8] = {0x06, 0x3B, 0x2F, 0x66,
                                                      0x6D, 0x7D, 0x07, 0x7F};
    std::memcpy(ledDigits, kStartDigits, sizeof ledDigits);
    startAddress = 0;
    PC = 0;
    SP = 0xFFEE;
    F = 0xA0;
    std::memset(memory, 0, sizeof memory);
    written_.Clear();
    A = B = C = D = E = H = L = 0;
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
    std::uint16_t a = instructionIndex[0];
    for (int k = 1; k < PageCount; ++k) {
        for (int i = 0; i < instructionsPerPage; ++i)
            a = static_cast<std::uint16_t>(a + Length(memory[a]));
        instructionIndex[k] = a;
    }
}

void Machine::StoreOpcodeByte(std::uint16_t address, std::uint8_t opcode,
                                  std::uint8_t operand) {
    StoreByte(address, opcode);
    StoreByte(static_cast<std::uint16_t>(address + 1), operand);
}

void Machine::StoreOpcodeWord(std::uint16_t address, std::uint8_t opcode,
                                  std::uint16_t operand) {
    StoreByte(address, opcode);
    StoreByte(static_cast<std::uint16_t>(address + 1), static_cast<std::uint8_t>(operand & 0xFF));
    StoreByte(static_cast<std::uint16_t>(address + 2), static_cast<std::uint8_t>(operand >> 8));
}

void Machine::SetStepOut(bool armed) {
    stepOutArmed = armed ? 1 : 0;
    stepOutTarget = callDepth;
}

int Machine::FindPage(std::uint16_t address) const {
    for (int k = 1; k < PageCount; ++k)
        if (instructionIndex[k - 1] < address && address <= instructionIndex[k]) return k;
    return PageCount;
}

const std::string& Machine::Disassemble(std::uint16_t address, const char* prefix) {
    const OpcodeEntry& entry = Entry(memory[address]);
    instructionText_ = entry.displayText;
    if (entry.operandKind == OperandKind::None) return instructionText_;
    const std::uint8_t lo = memory[static_cast<std::uint16_t>(address + 1)];
    char operand[8];
    if (entry.operandKind == OperandKind::Byte) {
        std::snprintf(operand, sizeof operand, "%02x", lo);
    } else {
        const std::uint8_t hi = memory[static_cast<std::uint16_t>(address + 2)];
        std::snprintf(operand, sizeof operand, "%04x", static_cast<unsigned>(lo | hi << 8));
    }
    instructionText_ += prefix != nullptr ? prefix : "";
    instructionText_ += operand;
    return instructionText_;
}
