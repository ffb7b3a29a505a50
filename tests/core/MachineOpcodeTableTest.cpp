// The machine's side of the opcode table: disassembly of its memory and the
// run loop's own length table (moved from tests/isa, which links isa only).
#include "core/Machine.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(Disassemble, OperandsAndPrefixes) {
    Machine m;
    struct Case {
        std::uint8_t bytes[3];
        const char* prefix;
        const char* text;
    };
    const Case cases[] = {
        {{0xDE, 0x12, 0}, "", "sbi  12"},
        {{0xDD, 0x12, 0x34}, "", "invalid"},
        {{0xC3, 0x00, 0x20}, "0x", "jmp  0x2000"},
        {{0x3E, 0x05, 0}, "0x", "mvi  a,0x05"},
        {{0xCA, 0x34, 0x12}, "", "jz 1234"},
        {{0xCA, 0x34, 0x12}, "0x", "jz 0x1234"},
        {{0xC3, 0xAB, 0xCD}, "", "jmp  cdab"},
        {{0x01, 0xFF, 0x00}, "", "lxi  b,00ff"},
        {{0x78, 0x12, 0x34}, "0x", "mov  a,b"},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i) m.memory[0x100 + i] = c.bytes[i];
        EXPECT_EQ(m.Disassemble(0x100, c.prefix), c.text);
    }
}

TEST(Disassemble, OperandWrapsPastTheTopOfMemory) {
    Machine m;
    m.memory[0xFFFE] = 0xC3;
    m.memory[0xFFFF] = 0x34;
    m.memory[0x0000] = 0x12;
    EXPECT_EQ(m.Disassemble(0xFFFE, ""), "jmp  1234");
    m.memory[0xFFFF] = 0xD3;
    m.memory[0x0000] = 0x7F;
    EXPECT_EQ(m.Disassemble(0xFFFF, ""), "out  7f");
}

// The run loop keeps its own copy of the lengths for speed.
TEST(OpcodeTable, RunLoopLengthsAgree) { EXPECT_TRUE(Machine::CheckLengths()); }

} // namespace
