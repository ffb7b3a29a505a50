/*
 * Tests how the machine carries out control-transfer instructions one Step at a time. It covers
 * conditional and unconditional jumps, calls, returns and restarts, stack pairs and stack
 * wraparound, the HL transfers, the call to 0005h, the HLT, trap and illegal-opcode stops, and the
 * Step Out feature. Each test builds a fresh Machine, places bytes with Load, sets PC, flags or
 * registers, and checks PC, SP, memory, callDepth and the Diagnostic that StepCatching returns. As
 * these tests expect, Step returns true when PC simply moves on to the next instruction and false
 * when the instruction transferred control. Step Out arms a target from the current callDepth
 * through SetStepOut, and a return that completes it stops with StepOutDone.
 */
#include "MachineTestSupport.h"

#include <string>

namespace {

using test::Load;
using test::StepCatching;

// Flags that make each condition true: NZ, Z, NC, C, PO, PE, P, M.
constexpr std::uint8_t kTrueFlags[8] = {0x00, 0x40, 0x00, 0x01, 0x00, 0x04, 0x00, 0x80};
// Each entry holds the opposite setting of the one flag bit its condition tests. Both tables are
// indexed by cc, the condition field in bits 3 to 5 of the opcode.
constexpr std::uint8_t kFalseFlags[8] = {0x40, 0x00, 0x01, 0x00, 0x04, 0x00, 0x80, 0x00};

TEST(ExecutorControl, ConditionalJumps) {
    for (int cc = 0; cc < 8; ++cc) {
        SCOPED_TRACE(cc);
        for (bool taken : {true, false}) {
            Machine m;
            m.PC = 0x1000;
            // The opcode is 0xC2 | cc << 3, so cc = 3 gives 0xDA, the JC instruction. The operand
            // bytes 00h and 20h are low byte first, making the target 2000h.
            Load(m, 0x1000, {0xC2 | cc << 3, 0x00, 0x20});
            m.F = taken ? kTrueFlags[cc] : kFalseFlags[cc];
            EXPECT_EQ(m.Step(), !taken);
            // A branch that is not taken skips the whole three-byte instruction, so PC becomes
            // 1000h + 3 = 1003h.
            EXPECT_EQ(m.PC, taken ? 0x2000 : 0x1003);
        }
    }
}

TEST(ExecutorControl, ConditionalCallsAndReturns) {
    for (int cc = 0; cc < 8; ++cc) {
        SCOPED_TRACE(cc);
        for (bool taken : {true, false}) {
            Machine m;
            m.PC = 0x1000;
            Load(m, 0x1000, {0xC4 | cc << 3, 0x00, 0x20}); // Ccc 2000h
            Load(m, 0x2000, {0xC0 | cc << 3});             // Rcc
            m.F = taken ? kTrueFlags[cc] : kFalseFlags[cc];
            EXPECT_EQ(m.Step(), !taken);
            EXPECT_EQ(m.PC, taken ? 0x2000 : 0x1003);
            // A fresh Machine starts with SP at FFEEh. A taken call pushes two bytes, so SP drops
            // to FFECh and callDepth rises by one.
            EXPECT_EQ(m.SP, taken ? 0xFFEC : 0xFFEE);
            EXPECT_EQ(m.callDepth, taken ? 1 : 0);
            if (!taken) continue;
            EXPECT_FALSE(m.Step());
            EXPECT_EQ(m.PC, 0x1003);
            EXPECT_EQ(m.SP, 0xFFEE);
            EXPECT_EQ(m.callDepth, 0);
            // Not taken: the return falls through.
            m.PC = 0x2000;
            m.F = kFalseFlags[cc];
            // With the false flags the Rcc pops nothing and advances PC by one byte. It returns
            // true like any instruction that falls through.
            EXPECT_TRUE(m.Step());
            EXPECT_EQ(m.PC, 0x2001);
            EXPECT_EQ(m.callDepth, 0);
        }
    }
}

TEST(ExecutorControl, CallPushesReturnAddress) {
    Machine m;
    m.PC = 0x1000;
    Load(m, 0x1000, {0xCD, 0x50, 0x20});
    EXPECT_FALSE(m.Step());
    EXPECT_EQ(m.SP, 0xFFEC);
    // The return address 1003h is stored low byte first: 03h at FFECh and 10h at FFEDh.
    EXPECT_EQ(m.memory[0xFFEC], 0x03);
    EXPECT_EQ(m.memory[0xFFED], 0x10);
    EXPECT_EQ(m.PC, 0x2050);
    EXPECT_EQ(m.callDepth, 1);
}

TEST(ExecutorControl, RestartIsACall) {
    Machine m;
    m.PC = 0x2000;
    m.memory[0x2000] = 0xCF; // RST 1
    m.memory[0x0008] = 0xC9; // RET
    // RST 1 is a one-byte call to 8 × 1 = 0008h. It pushes 2001h and raises callDepth like CALL
    // does.
    EXPECT_FALSE(m.Step());
    EXPECT_EQ(m.SP, 0xFFEC);
    EXPECT_EQ(m.memory[0xFFEC], 0x01);
    EXPECT_EQ(m.memory[0xFFED], 0x20);
    EXPECT_EQ(m.PC, 0x0008);
    EXPECT_EQ(m.callDepth, 1);
    EXPECT_FALSE(m.Step());
    EXPECT_EQ(m.PC, 0x2001);
    EXPECT_EQ(m.callDepth, 0);

    for (int n = 0; n < 8; ++n) {
        m.PC = 0x3000;
        // RST n is encoded as 0xC7 | n << 3, so n = 7 gives FFh, which goes to 0038h. Each pass
        // pushes again and callDepth keeps rising, but only PC is checked.
        m.memory[0x3000] = static_cast<std::uint8_t>(0xC7 | n << 3);
        m.Step();
        EXPECT_EQ(m.PC, 8 * n);
    }
}

TEST(ExecutorControl, PushAndPopPairs) {
    Machine m;
    m.PC = 0x1000;
    Load(m, 0x1000, {0xF5, 0xC5, 0xD1, 0xF1, 0xE5, 0xC1});
    m.A = 0x12;
    m.F = 0xD5;
    m.SetBC(0xBEEF);
    m.SetHL(0x5678);
    m.Step(); // PUSH PSW
    // PUSH PSW stores A at the higher address and F below it.
    EXPECT_EQ(m.memory[0xFFED], 0x12);
    EXPECT_EQ(m.memory[0xFFEC], 0xD5);
    EXPECT_EQ(m.SP, 0xFFEC);
    m.Step(); // PUSH B
    m.Step(); // POP D
    EXPECT_EQ(m.DE(), 0xBEEF);
    m.A = 0;
    m.F = 0;
    m.memory[0xFFEC] = 0xFF; // every bit of F is loaded, 5, 3 and 1 included
    m.Step();                // POP PSW
    EXPECT_EQ(m.A, 0x12);
    // POP PSW loads all eight bits of F, including the bits that no flag uses.
    EXPECT_EQ(m.F, 0xFF);
    EXPECT_EQ(m.SP, 0xFFEE);
    m.Step(); // PUSH H
    m.Step(); // POP B
    EXPECT_EQ(m.BC(), 0x5678);
    EXPECT_EQ(m.PC, 0x1006);
}

TEST(ExecutorControl, StackWrapsAroundMemory) {
    Machine m;
    m.PC = 0x1000;
    Load(m, 0x1000, {0xC5, 0xD1});
    m.SP = 0x0000;
    m.SetBC(0x1234);
    // SP goes from 0000h down to FFFEh. The high byte 12h lands at FFFFh and the low byte 34h at
    // FFFEh.
    m.Step();
    EXPECT_EQ(m.memory[0xFFFF], 0x12);
    EXPECT_EQ(m.memory[0xFFFE], 0x34);
    EXPECT_EQ(m.SP, 0xFFFE);
    m.SP = 0xFFFF;
    m.memory[0xFFFF] = 0xCD;
    m.memory[0x0000] = 0xAB;
    // The POP reads the low byte at FFFFh and the high byte at 0000h, then wraps SP to 0001h.
    m.Step();
    EXPECT_EQ(m.DE(), 0xABCD);
    EXPECT_EQ(m.SP, 0x0001);
}

TEST(ExecutorControl, HlTransfers) {
    Machine m;
    m.PC = 0x1000;
    Load(m, 0x1000, {0xE3, 0xF9, 0xE9});
    m.SP = 0x3000;
    m.memory[0x3000] = 0x22;
    m.memory[0x3001] = 0x11;
    m.SetHL(0x2000);
    // XTHL swaps HL with the word at SP and leaves SP unchanged. HL gets 1122h, and memory gets
    // 00h and 20h from the old HL.
    EXPECT_TRUE(m.Step()); // XTHL
    EXPECT_EQ(m.HL(), 0x1122);
    EXPECT_EQ(m.memory[0x3000], 0x00);
    EXPECT_EQ(m.memory[0x3001], 0x20);
    EXPECT_EQ(m.SP, 0x3000);
    EXPECT_TRUE(m.Step()); // SPHL
    EXPECT_EQ(m.SP, 0x1122);
    m.SetHL(0x2000);
    m.memory[0x2000] = 0x3C; // INR A
    // PCHL sets PC from HL and reports false, the same as a jump.
    EXPECT_FALSE(m.Step());  // PCHL
    EXPECT_EQ(m.PC, 0x2000);
    m.Step();
    EXPECT_EQ(m.A, 1);
}

TEST(ExecutorControl, JumpAtTopOfMemoryReadsAddressFromZero) {
    Machine m;
    m.PC = 0xFFFF;
    Load(m, 0xFFFF, {0xC3, 0x34, 0x12});
    // The operand of the JMP at FFFFh is read from 0000h and 0001h, giving the target 1234h.
    EXPECT_FALSE(m.Step());
    EXPECT_EQ(m.PC, 0x1234);
}

TEST(ExecutorControl, CallFiveIsASystemCall) {
    Machine m;
    m.PC = 0x1000;
    Load(m, 0x1000, {0xCD, 0x05, 0x00});
    m.A = 0xFF; // no such service
    // Only an unconditional CALL to 0005h runs as a service. With no valid service it stops with
    // kind 1. PC stays at the CALL, nothing is pushed, and the message shows PC in decimal: 4096
    // is 1000h.
    auto stop = StepCatching(m);
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->GetKind(), 1);
    EXPECT_EQ(stop->GetCode(), ErrCode::BadSystemCall);
    EXPECT_EQ(stop->GetMessage(), "PC = 4096 -   Bad System Call ");
    EXPECT_EQ(m.PC, 0x1000);
    EXPECT_EQ(m.SP, 0xFFEE);
    EXPECT_EQ(m.callDepth, 0);

    // A conditional call to 0005h is an ordinary call.
    Load(m, 0x1000, {0xC4, 0x05, 0x00});
    // With Z clear, CNZ is taken and pushes a return address like any other call.
    m.F = 0;
    EXPECT_FALSE(m.Step());
    EXPECT_EQ(m.PC, 0x0005);
    EXPECT_EQ(m.SP, 0xFFEC);
    EXPECT_EQ(m.callDepth, 1);
}

TEST(Stops, HaltStaysOnTheInstruction) {
    Machine m;
    m.PC = 0x1000;
    m.memory[0x1000] = 0x76;
    // The second pass shows the stop repeats. HLT keeps PC on itself, and the stop has kind 0,
    // which is not an error.
    for (int i = 0; i < 2; ++i) {
        auto stop = StepCatching(m);
        ASSERT_TRUE(stop);
        EXPECT_EQ(stop->GetKind(), 0);
        EXPECT_EQ(stop->GetCode(), ErrCode::Halt);
        EXPECT_FALSE(stop->IsError());
        EXPECT_EQ(stop->GetMessage(), "PC = 4096 -   Halt executed");
        EXPECT_EQ(m.PC, 0x1000);
    }
}

TEST(Stops, TrapAndIllegalOpcodes) {
    struct Case {
        int op;
        int kind;
        int code;
        const char* text;
    };
    // Opcode 08h is the breakpoint trap, with kind 0. The rest stop as illegal, with kind 1. In
    // every case PC and F stay unchanged, and 8197 is 2005h in decimal.
    const Case cases[] = {
        {0x08, 0, ErrCode::Breakpoint, "Breakpoint "},
        {0x10, 1, ErrCode::IllegalInstruction, "Illegal Instruction "},
        {0x18, 1, ErrCode::IllegalInstruction, "Illegal Instruction "},
        {0x28, 1, ErrCode::IllegalInstruction, "Illegal Instruction "},
        {0x38, 1, ErrCode::IllegalInstruction, "Illegal Instruction "},
        {0xCB, 1, ErrCode::IllegalInstruction, "Illegal Instruction "},
        {0xD9, 1, ErrCode::IllegalInstruction, "Illegal Instruction "},
        {0xDD, 1, ErrCode::IllegalInstruction, "Illegal Instruction "},
        {0xED, 1, ErrCode::IllegalInstruction, "Illegal Instruction "},
        {0xFD, 1, ErrCode::IllegalInstruction, "Illegal Instruction "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        Machine m;
        m.PC = 0x2005;
        m.memory[0x2005] = static_cast<std::uint8_t>(c.op);
        const std::uint8_t f = m.F;
        auto stop = StepCatching(m);
        ASSERT_TRUE(stop);
        EXPECT_EQ(stop->GetKind(), c.kind);
        EXPECT_EQ(stop->GetCode(), c.code);
        EXPECT_EQ(stop->GetMessage(), std::string("PC = 8197 -  ") + c.text);
        EXPECT_EQ(m.PC, 0x2005);
        EXPECT_EQ(m.F, f);
    }
}

// main: CALL outer; HLT.  outer: CALL inner; NOP; RET.  inner: NOP; RET.
class StepOutTest : public ::testing::Test {
protected:
    void SetUp() override {
        // main is CALL 2000h at 1000h followed by HLT at 1003h. outer at 2000h calls 3000h, then
        // runs a NOP at 2003h and a RET. inner at 3000h is a NOP followed by a RET.
        m.PC = 0x1000;
        Load(m, 0x1000, {0xCD, 0x00, 0x20, 0x76});
        Load(m, 0x2000, {0xCD, 0x00, 0x30, 0x00, 0xC9});
        Load(m, 0x3000, {0x00, 0xC9});
    }
    // Steps until the first stop and returns it. It returns nullopt if limit steps pass without a
    // stop.
    std::optional<Diagnostic> RunUntilStop(int limit = 100) {
        for (int i = 0; i < limit; ++i)
            if (auto stop = StepCatching(m)) return stop;
        return std::nullopt;
    }
    Machine m;
};

TEST_F(StepOutTest, StopsAfterTheRoutineItWasGivenIn) {
    m.Step(); // into outer
    ASSERT_EQ(m.PC, 0x2000);
    m.SetStepOut(true);
    // The target is the callDepth when Step Out was armed. The return that takes depth from 1 to 0
    // completes it, while inner's return from 2 to 1 does not.
    EXPECT_EQ(m.stepOutTarget, 1);
    auto stop = RunUntilStop();
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->GetCode(), ErrCode::StepOutDone);
    EXPECT_EQ(stop->GetKind(), 0);
    // 4099 is 1003h in decimal, the address just after the CALL in main.
    EXPECT_EQ(stop->GetMessage(), "PC = 4099 -    ");
    EXPECT_EQ(m.PC, 0x1003); // after the CALL that entered outer, not after inner's return
    EXPECT_EQ(m.SP, 0xFFEE);
    EXPECT_EQ(m.callDepth, 0);
    // A target of -1 means Step Out is disarmed.
    EXPECT_EQ(m.stepOutTarget, -1);
    // It cannot fire again: the run goes on to HLT.
    stop = RunUntilStop();
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->GetCode(), ErrCode::Halt);
}

TEST_F(StepOutTest, InnerLevelThenOuterLevel) {
    m.Step();
    m.Step(); // into inner, depth 2
    m.SetStepOut(true);
    auto stop = RunUntilStop();
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->GetCode(), ErrCode::StepOutDone);
    // The first Step Out ends after inner's return, at the NOP at 2003h. Re-arming there, at depth
    // 1, then ends in main.
    EXPECT_EQ(m.PC, 0x2003);
    EXPECT_EQ(m.callDepth, 1);
    m.SetStepOut(true);
    stop = RunUntilStop();
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->GetCode(), ErrCode::StepOutDone);
    EXPECT_EQ(m.PC, 0x1003);
}

TEST_F(StepOutTest, OutermostLevelRunsToHalt) {
    m.SetStepOut(true);
    auto stop = RunUntilStop();
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->GetCode(), ErrCode::Halt);
}

TEST_F(StepOutTest, DisarmedStepOutNeverFires) {
    m.Step();
    m.SetStepOut(true);
    // Disarming clears the target, so the run goes on to HLT.
    m.SetStepOut(false);
    auto stop = RunUntilStop();
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->GetCode(), ErrCode::Halt);
}

TEST_F(StepOutTest, RestartRoutine) {
    m.PC = 0x1000;
    // RST 2 enters 0010h as a call, so the RET there completes the Step Out.
    Load(m, 0x1000, {0xD7, 0x76}); // RST 2; HLT
    Load(m, 0x0010, {0x00, 0xC9});
    m.Step();
    ASSERT_EQ(m.PC, 0x0010);
    m.SetStepOut(true);
    auto stop = RunUntilStop();
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->GetCode(), ErrCode::StepOutDone);
    EXPECT_EQ(m.PC, 0x1001);
}

TEST_F(StepOutTest, ConditionalReturnCompletesIt) {
    m.PC = 0x1000;
    Load(m, 0x1000, {0xCD, 0x00, 0x40, 0x76});
    // RZ is not taken, so it pops nothing and leaves depth alone. Only the taken RNZ ends the
    // routine.
    Load(m, 0x4000, {0xC8, 0xC0}); // RZ (not taken, Z clear); RNZ (taken)
    m.F = 0;
    m.Step();
    m.SetStepOut(true);
    auto stop = RunUntilStop();
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->GetCode(), ErrCode::StepOutDone);
    EXPECT_EQ(m.PC, 0x1003);
}

TEST(CallDepth, NegativeAtOutermostLevel) {
    Machine m;
    m.PC = 0x1000;
    m.memory[0x1000] = 0xC9;
    m.SetStepOut(true); // target 0: a RET at depth 0 never completes it
    EXPECT_FALSE(m.Step());
    // A return without a matching call takes the depth below zero.
    EXPECT_EQ(m.callDepth, -1);
}

} // namespace

// Calls that never return (loop: lxi sp,8000h / call loop)
// and returns without a call must not overflow the counter.
TEST(CallDepth, GoesPastTwoToThe31CallsAndReturns) {
    Machine m;
    m.PC = 0x1000;
    Load(m, 0x1000, {0xCD, 0x00, 0x10}); // call 1000h
    // callDepth is 64 bits wide. Calling from 7FFFFFFFh gives 2^31 with no wrap, and returning
    // from -2^31 gives -2^31 - 1.
    m.callDepth = 0x7FFFFFFF;
    m.Step();
    EXPECT_EQ(m.callDepth, std::int64_t{1} << 31);
    m.callDepth = -0x7FFFFFFF - 1;
    m.memory[0x1000] = 0xC9; // ret
    m.Step();
    EXPECT_EQ(m.callDepth, -(std::int64_t{1} << 31) - 1);
}

TEST(CallDepth, StepOutKeepsItsMeaningAtADepthBeyond32Bits) {
    Machine m;
    m.PC = 0x1000;
    // SP at 8000h keeps the pushes away from the code.
    m.SP = 0x8000;
    Load(m, 0x1000, {0xCD, 0x00, 0x20, 0x76}); // call 2000h; hlt
    Load(m, 0x2000, {0xCD, 0x00, 0x30, 0xC9}); // call 3000h; ret
    Load(m, 0x3000, {0xC9});                   // ret
    // The depth starts at 2^32 + 5. Stepping into 2000h raises it to deep + 1, which becomes the
    // target. After that, CALL 3000h gives deep + 2, the RET there gives deep + 1, and the RET at
    // 2003h gives deep, which completes the Step Out at 1003h.
    const std::int64_t deep = (std::int64_t{1} << 32) + 5;
    m.callDepth = deep;
    m.Step(); // into 2000h
    m.SetStepOut(true);
    EXPECT_EQ(m.stepOutTarget, deep + 1);
    std::optional<Diagnostic> stop;
    for (int i = 0; i < 10 && !stop; ++i)
        stop = StepCatching(m);
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->GetCode(), ErrCode::StepOutDone);
    EXPECT_EQ(m.PC, 0x1003);
    EXPECT_EQ(m.callDepth, deep);
}
