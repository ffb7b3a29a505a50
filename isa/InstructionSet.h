#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Instruction kinds, one per mnemonic; the assembler dispatches on them.
enum MnemonicId : std::uint32_t {
    M_ACI = 0, M_ADC, M_ADD, M_ADI, M_ANA, M_ANI, M_CPI, M_CMP, M_CALL, M_CMA,
    M_CMC, M_DAA, M_IN, M_ORI, M_OUT, M_SBI, M_SUI, M_XRI, M_RST, M_ORA,
    M_SBB, M_SUB, M_XRA, M_POP, M_PUSH, M_JMP, M_SHLD, M_STA, M_DI, M_EI,
    M_HLT, M_PCHL, M_RAL, M_RAR, M_RRC, M_RET, M_RIM, M_SIM, M_SPHL, M_XCHG,
    M_XTHL, M_NOP, M_LXI, M_STAX, M_INX, M_INR, M_DCR, M_MVI, M_RLC, M_INVALID,
    M_DAD, M_LDAX, M_DCX, M_MOV, M_LHLD, M_LDA, M_STC, M_JC, M_JNC, M_JP,
    M_JM, M_JPE, M_JPO, M_JZ, M_JNZ, M_RC, M_RNC, M_RP, M_RM, M_RPE,
    M_RPO, M_RZ, M_RNZ, M_CC, M_CNC, M_CP, M_CM, M_CPE, M_CPO, M_CZ,
    M_CNZ
};

enum class OperandKind : std::uint8_t { None, Byte, Word };

struct OpcodeEntry {
    const char* mnemonic;    // lower case, "" for the ten invalid opcodes
    const char* displayText; // disassembly text without the immediate operand
    MnemonicId kind;
    std::uint8_t length;     // 1..3
    std::uint8_t opcode;     // equals the entry's index
    OperandKind operandKind;
};

// The shared, read-only table of the 256 opcodes.
class InstructionSet {
public:
    static constexpr int EntryCount = 256;

    InstructionSet() = default;
    virtual ~InstructionSet() = default;

    // Text put in front of every message this object raises.
    virtual std::string ErrorContext() const { return {}; }

    // First entry, in opcode order, whose mnemonic equals word ignoring case;
    // -1 (current entry unchanged) when none does.
    int Lookup(std::string_view word);
    const OpcodeEntry* CurrentEntry() const { return current_; }
    int CurrentIndex() const { return currentIndex_; }

    static const OpcodeEntry& Entry(std::uint8_t opcode) { return table_[opcode]; }
    static unsigned Length(std::uint8_t opcode) { return table_[opcode].length; }

    // Raises Diagnostic(kind, code, ErrorContext() + text).
    [[noreturn]] void Throw(int kind, int code, std::string_view text) const;

private:
    static const OpcodeEntry table_[EntryCount];

    const OpcodeEntry* current_ = nullptr;
    int currentIndex_ = 0;
};
