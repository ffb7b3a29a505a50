/*
 * Tests Machine's state handling. Reset zeroes the registers and the memory cells it checks, sets
 * SP to FFEEh, F to A0h and a fixed LED digit pattern, and leaves ports alone. RestartAtStart
 * counts restarts, zeroes tstates and keeps memory. Registers behaves as one copyable, comparable
 * value with fields found by name, and Throw prefixes its message with ErrorContext's decimal PC.
 */
#include "core/Machine.h"
#include "diag/Diagnostic.h"

#include <gtest/gtest.h>

namespace {

TEST(MachineState, ResetState) {
    Machine m;
    m.PC = 0x1234;
    m.SP = 0x10;
    m.A = m.B = m.C = m.D = m.E = m.H = m.L = 0x55;
    m.F = 0xFF;
    m.memory[0xFFFF] = 0x77;
    m.memory[0] = 0x76;
    // Digit 3 is cleared so Reset must visibly rewrite it.
    m.ledDigits[3] = 0;
    m.SetStartAddress(0x4000);
    m.callDepth = 3;
    // Arming Step Out with a call depth makes Reset's clearing observable: stepOutArmed 0 and
    // stepOutTarget -1.
    m.SetStepOut(true);
    m.Reset();

    EXPECT_EQ(m.PC, 0);
    EXPECT_EQ(m.startAddress, 0);
    EXPECT_EQ(m.SP, 0xFFEE);
    EXPECT_EQ(m.F, 0xA0);
    for (auto r : {m.A, m.B, m.C, m.D, m.E, m.H, m.L})
        EXPECT_EQ(r, 0);
    EXPECT_EQ(m.memory[0xFFFF], 0);
    EXPECT_EQ(m.memory[0], 0);
    const std::uint32_t digits[8] = {0x06, 0x3B, 0x2F, 0x66, 0x6D, 0x7D, 0x07, 0x7F};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(m.GetLedDigit(i), digits[i]);
    EXPECT_EQ(m.callDepth, 0);
    EXPECT_EQ(m.stepOutArmed, 0u);
    EXPECT_EQ(m.stepOutTarget, -1);
}

TEST(MachineState, PortsSurviveReset) {
    Machine m;
    for (int p = 0; p < 256; ++p)
        EXPECT_EQ(m.ports[p], 0);
    m.ports[0x10] = 0x5A;
    m.ports[0xFF] = 0x01;
    m.Reset();
    EXPECT_EQ(m.ports[0x10], 0x5A);
    EXPECT_EQ(m.ports[0xFF], 0x01);
}

TEST(MachineState, RestartCountsBuildsAndKeepsMemory) {
    Machine m;
    EXPECT_EQ(m.restarts, 0u);
    m.memory[0x2000] = 0x76;
    m.SetStartAddress(0x2000);
    m.tstates = 99;
    // Two restarts give a count of 2, and PC takes the 2000h start address.
    m.RestartAtStart();
    m.RestartAtStart();
    EXPECT_EQ(m.restarts, 2u);
    EXPECT_EQ(m.PC, 0x2000);
    EXPECT_EQ(m.tstates, 0u);
    EXPECT_EQ(m.memory[0x2000], 0x76);
    m.Reset(); // a reset is no build
    EXPECT_EQ(m.restarts, 2u);
}

// The registers are one value: copied, compared and reset as a whole.
TEST(MachineState, RegistersAreOneValue) {
    Machine m;
    m.A = 1, m.B = 2, m.C = 3, m.D = 4, m.E = 5, m.H = 6, m.L = 7, m.F = 0xD7;
    m.SP = 0x1234, m.PC = 0x5678;
    const Registers saved = m.Regs();
    EXPECT_EQ(saved.HL(), 0x0607);
    m.Reset();
    // Every saved value differs from its reset value, so the registers must differ after Reset.
    EXPECT_NE(m.Regs(), saved);
    EXPECT_EQ(m.SP, 0xFFEE);
    m.Regs() = saved;
    EXPECT_EQ(m.Regs(), saved);
    EXPECT_EQ(m.BC(), 0x0203);
    // Each register by name, as the command line names them.
    for (const RegisterField& field : RegisterFields) {
        Registers r;
        field.Set(r, 0xABCD);
        // Writing ABCDh keeps only CDh in an 8-bit field and all of ABCDh in a 16-bit one.
        EXPECT_EQ(field.Get(r), field.Bits() == 8 ? 0xCDu : 0xABCDu) << field.name;
        EXPECT_EQ(FindRegister(field.name), &field);
        EXPECT_NE(r, Registers{}) << field.name;
    }
    // No RegisterFields entry is named "BC", so the lookup finds nothing.
    EXPECT_EQ(FindRegister("BC"), nullptr);
}

TEST(MachineState, ErrorContextAndThrow) {
    Machine m;
    m.PC = 0x1000;
    EXPECT_EQ(m.ErrorContext(), "PC = 4096 -  ");
    try {
        m.Throw(1, 11, " Bad System Call ");
        FAIL() << "Throw returned";
    } catch (const Diagnostic& e) {
        // Throw appends its text to ErrorContext; kind 1 with code 11 comes back as BadSystemCall,
        // with no line or column (-1).
        EXPECT_EQ(e.GetMessage(), "PC = 4096 -   Bad System Call ");
        EXPECT_EQ(e.GetKind(), 1);
        EXPECT_EQ(e.GetCode(), ErrCode::BadSystemCall);
        EXPECT_EQ(e.GetLine(), -1);
        EXPECT_EQ(e.GetColumn(), -1);
    }
    m.PC = 0xFFFF;
    // FFFFh prints as unsigned decimal 65535.
    EXPECT_EQ(m.ErrorContext(), "PC = 65535 -  ");
}

} // namespace
