// The machine's side of the opcode table: disassembly of its memory, and the
// lengths and T-states Step and the run loop derive from it.
#include "MachineTestSupport.h"

#include "core/Machine.h"
#include "isa/OpcodeTable.h"

#include <gtest/gtest.h>

#include <atomic>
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
        {{0xDE, 0x12, 0}, "", "sbi  12"},          {{0xDD, 0x12, 0x34}, "", "invalid"},
        {{0xC3, 0x00, 0x20}, "0x", "jmp  0x2000"}, {{0x3E, 0x05, 0}, "0x", "mvi  a,0x05"},
        {{0xCA, 0x34, 0x12}, "", "jz 1234"},       {{0xCA, 0x34, 0x12}, "0x", "jz 0x1234"},
        {{0xC3, 0xAB, 0xCD}, "", "jmp  cdab"},     {{0x01, 0xFF, 0x00}, "", "lxi  b,00ff"},
        {{0x78, 0x12, 0x34}, "0x", "mov  a,b"},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i)
            m.memory[0x100 + i] = c.bytes[i];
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

// Step and the run loop take each opcode's length and T-states from the
// opcode table: an instruction that moves PC past itself moves it by the
// table's length and counts the table's T-states; one that sets PC (a taken
// branch, call or return) counts the taken figure.
TEST(OpcodeTable, ExecutorsTakeLengthsAndTStatesFromTheTable) {
    // Flags that make each condition (NZ, Z, NC, C, PO, PE, P, M) false and true.
    constexpr std::uint8_t kFlags[2][8] = {{0x40, 0x00, 0x01, 0x00, 0x04, 0x00, 0x80, 0x00},
                                           {0x00, 0x40, 0x00, 0x01, 0x00, 0x04, 0x00, 0x80}};
    for (int op = 0; op < 256; ++op) {
        const OpcodeEntry& e = kOpcodeTable[static_cast<std::size_t>(op)];
        if (e.kind == M_INVALID || e.kind == M_HLT) continue; // they stop
        const int kind = op & 0xC7;
        const bool conditional = kind == 0xC0 || kind == 0xC2 || kind == 0xC4;
        for (const bool taken : {false, true}) {
            if (taken && !conditional) continue;
            SCOPED_TRACE(testing::Message() << e.displayText << (taken ? " taken" : ""));
            for (const bool runLoop : {false, true}) {
                Machine m;
                test::Load(m, 0x1000, {op, 0x00, 0x20}); // operand 2000h, never 0005h
                m.SetHL(0x3000);
                m.SP = 0x4000;
                m.F = conditional ? kFlags[taken][(op >> 3) & 7] : 0;
                m.PC = 0x1000;
                bool advanced = false;
                if (runLoop) {
                    const std::atomic<bool> go{true};
                    std::uint64_t steps = 0;
                    m.RunLoop(go, 1, steps);
                    ASSERT_EQ(steps, 1u);
                    advanced = m.PC == 0x1000 + e.length; // no target lies there
                } else {
                    advanced = m.Step();
                }
                if (conditional) {
                    EXPECT_EQ(advanced, !taken);
                }
                if (advanced) {
                    EXPECT_EQ(m.PC, 0x1000 + e.length);
                }
                EXPECT_EQ(m.tstates, advanced ? e.tstates : e.tstatesTaken);
            }
        }
    }
}

} // namespace
