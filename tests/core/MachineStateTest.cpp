#include "diag/Diagnostic.h"
#include "core/Machine.h"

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
    m.ledDigits[3] = 0;
    m.SetStartAddress(0x4000);
    m.callDepth = 3;
    m.SetStepOut(true);
    m.Reset();

    EXPECT_EQ(m.PC, 0);
    EXPECT_EQ(m.startAddress, 0);
    EXPECT_EQ(m.SP, 0xFFEE);
    EXPECT_EQ(m.F, 0xA0);
    for (auto r : {m.A, m.B, m.C, m.D, m.E, m.H, m.L}) EXPECT_EQ(r, 0);
    EXPECT_EQ(m.memory[0xFFFF], 0);
    EXPECT_EQ(m.memory[0], 0);
    const std::uint32_t digits[8] = {0x06, 0x3B, 0x2F, 0x66, 0x6D, 0x7D, 0x07, 0x7F};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(m.GetLedDigit(i), digits[i]);
    EXPECT_EQ(m.callDepth, 0);
    EXPECT_EQ(m.stepOutArmed, 0u);
    EXPECT_EQ(m.stepOutTarget, -1);
}

TEST(MachineState, PortsSurviveReset) {
    Machine m;
    for (int p = 0; p < 256; ++p) EXPECT_EQ(m.ports[p], 0);
    m.ports[0x10] = 0x5A;
    m.ports[0xFF] = 0x01;
    m.Reset();
    EXPECT_EQ(m.ports[0x10], 0x5A);
    EXPECT_EQ(m.ports[0xFF], 0x01);
}

TEST(MachineState, StoresWrapAtTheTopOfMemory) {
    Machine m;
    m.StoreOpcodeWord(0xFFFE, 0xC3, 0x1234);
    EXPECT_EQ(m.memory[0xFFFE], 0xC3);
    EXPECT_EQ(m.memory[0xFFFF], 0x34);
    EXPECT_EQ(m.memory[0x0000], 0x12);
    m.StoreOpcodeByte(0xFFFF, 0x3E, 0x99);
    EXPECT_EQ(m.memory[0xFFFF], 0x3E);
    EXPECT_EQ(m.memory[0x0000], 0x99);
    m.StoreByte(0x8000, 0xAB);
    EXPECT_EQ(m.memory[0x8000], 0xAB);
}

TEST(MachineState, InstructionIndexOverZeroMemory) {
    Machine m;
    m.SetStartAddress(0x2000);
    m.RestartAtStart();
    EXPECT_EQ(m.PC, 0x2000);
    EXPECT_EQ(m.PageStart(0), 0);
    EXPECT_EQ(m.PageStart(1), 63);
    EXPECT_EQ(m.PageStart(1023), 64449);
    EXPECT_EQ(m.PageStart(1024), 0);
    EXPECT_EQ(m.FindPage(63), 1);
    EXPECT_EQ(m.FindPage(64), 2);
    EXPECT_EQ(m.FindPage(1), 1);
    EXPECT_EQ(m.FindPage(0), 1024);
    EXPECT_EQ(m.FindPage(0xFFFF), 1024);
    EXPECT_EQ(m.LastAddress(), 0xFFFF);
}

TEST(MachineState, InstructionIndexFollowsInstructionLengths) {
    Machine m;
    // Three-byte instructions everywhere: entry k is 3 * 63 * k, wrapping.
    for (int a = 0; a < 65536; a += 1) m.memory[a] = 0xC3;
    m.RestartAtStart();
    EXPECT_EQ(m.PageStart(1), 189);
    EXPECT_EQ(m.PageStart(2), 378);
    EXPECT_EQ(m.PageStart(400), (400 * 189) % 65536);
    // The index is rebuilt only by RestartAtStart.
    m.memory[0] = 0x00;
    EXPECT_EQ(m.PageStart(1), 189);
}

TEST(MachineState, ErrorContextAndThrow) {
    Machine m;
    m.PC = 0x1000;
    EXPECT_EQ(m.ErrorContext(), "PC = 4096 -  ");
    try {
        m.Throw(1, 11, " Bad System Call ");
        FAIL() << "Throw returned";
    } catch (const Diagnostic& e) {
        EXPECT_EQ(e.GetMessage(), "PC = 4096 -   Bad System Call ");
        EXPECT_EQ(e.GetKind(), 1);
        EXPECT_EQ(e.GetCode(), ErrCode::BadSystemCall);
        EXPECT_EQ(e.GetLine(), -1);
        EXPECT_EQ(e.GetColumn(), -1);
    }
    m.PC = 0xFFFF;
    EXPECT_EQ(m.ErrorContext(), "PC = 65535 -  ");
}

} // namespace
