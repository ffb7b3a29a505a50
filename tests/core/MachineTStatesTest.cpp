// T-states as the 8085 takes them (Intel's figures), counted by Step, by the
// run loop and published in the run thread's snapshot.
#include "MachineTestSupport.h"

#include "core/BreakpointList.h"
#include "core/RunController.h"
#include "isa/OpcodeTable.h"

#include <atomic>
#include <string>

namespace {

using test::Load;

// The expected figures, written from the mnemonic and its operands rather
// than from the opcode's bit fields. first: PC advanced (branch not taken),
// second: the branch, call or return was taken. 0 marks an opcode that stops.
struct Expected {
    int advanced;
    int taken;
};

Expected ExpectedTStates(std::uint8_t op) {
    const OpcodeEntry& e = InstructionSet::Entry(op);
    const std::string text = e.displayText;
    // Memory operand: "m" as a register name of the disassembly text.
    const bool memory =
        text.find(" m") != std::string::npos || text.find(",m") != std::string::npos;
    auto same = [](int t) { return Expected{t, t}; };
    switch (e.kind) {
    case M_MOV:
        return same(memory ? 7 : 4);
    case M_MVI:
        return same(memory ? 10 : 7);
    case M_LXI:
        return same(10);
    case M_LDA:
    case M_STA:
        return same(13);
    case M_LHLD:
    case M_SHLD:
        return same(16);
    case M_LDAX:
    case M_STAX:
        return same(7);
    case M_XCHG:
        return same(4);
    case M_ADD:
    case M_ADC:
    case M_SUB:
    case M_SBB:
    case M_ANA:
    case M_XRA:
    case M_ORA:
    case M_CMP:
        return same(memory ? 7 : 4);
    case M_ADI:
    case M_ACI:
    case M_SUI:
    case M_SBI:
    case M_ANI:
    case M_XRI:
    case M_ORI:
    case M_CPI:
        return same(7);
    case M_INR:
    case M_DCR:
        return same(memory ? 10 : 4);
    case M_INX:
    case M_DCX:
        return same(6);
    case M_DAD:
        return same(10);
    case M_DAA:
    case M_RLC:
    case M_RRC:
    case M_RAL:
    case M_RAR:
    case M_CMA:
    case M_CMC:
    case M_STC:
        return same(4);
    case M_JMP:
        return same(10);
    case M_JNZ:
    case M_JZ:
    case M_JNC:
    case M_JC:
    case M_JPO:
    case M_JPE:
    case M_JP:
    case M_JM:
        return {7, 10};
    case M_CALL:
        return same(18);
    case M_CNZ:
    case M_CZ:
    case M_CNC:
    case M_CC:
    case M_CPO:
    case M_CPE:
    case M_CP:
    case M_CM:
        return {9, 18};
    case M_RET:
        return same(10);
    case M_RNZ:
    case M_RZ:
    case M_RNC:
    case M_RC:
    case M_RPO:
    case M_RPE:
    case M_RP:
    case M_RM:
        return {6, 12};
    case M_RST:
        return same(12);
    case M_PCHL:
    case M_SPHL:
        return same(6);
    case M_PUSH:
        return same(12);
    case M_POP:
        return same(10);
    case M_XTHL:
        return same(16);
    case M_IN:
    case M_OUT:
        return same(10);
    case M_EI:
    case M_DI:
    case M_NOP:
    case M_RIM:
    case M_SIM:
        return same(4);
    case M_HLT:
    case M_INVALID:
        return same(0);
    default:
        ADD_FAILURE() << "no expected figure for " << text;
        return same(-1);
    }
}

// Flags that make each condition (NZ, Z, NC, C, PO, PE, P, M) true and false.
constexpr std::uint8_t kTrueFlags[8] = {0x00, 0x40, 0x00, 0x01, 0x00, 0x04, 0x00, 0x80};
constexpr std::uint8_t kFalseFlags[8] = {0x40, 0x00, 0x01, 0x00, 0x04, 0x00, 0x80, 0x00};

bool IsConditional(std::uint8_t op) {
    const int kind = op & 0xC7;
    return kind == 0xC0 || kind == 0xC2 || kind == 0xC4;
}

// A machine with the opcode at 1000h, its operand 2000h (never 0005h), HL
// and SP on ordinary memory and the tstates count already running.
void Prepare(Machine& m, std::uint8_t op, std::uint8_t flags) {
    m.PC = 0x1000;
    Load(m, 0x1000, {op, 0x00, 0x20});
    m.SetHL(0x3000);
    m.SP = 0x4000;
    Load(m, 0x4000, {0x00, 0x50}); // a return address
    m.F = flags;
    m.tstates = 1000;
}

TEST(MachineTStates, EveryOpcodeTakenAndNotTaken) {
    for (int op = 0; op < 256; ++op) {
        const auto code = static_cast<std::uint8_t>(op);
        const Expected want = ExpectedTStates(code);
        const int cc = (op >> 3) & 7;
        for (bool taken : {false, true}) {
            if (taken && !IsConditional(code)) continue;
            SCOPED_TRACE(testing::Message() << InstructionSet::Entry(code).displayText << " (" << op
                                            << ")" << (taken ? " taken" : ""));
            const std::uint8_t flags =
                IsConditional(code) ? (taken ? kTrueFlags[cc] : kFalseFlags[cc]) : 0x00;
            const int expected =
                IsConditional(code) ? (taken ? want.taken : want.advanced) : want.advanced;
            Machine stepped;
            Prepare(stepped, code, flags);
            const bool stops = test::StepCatching(stepped).has_value();
            EXPECT_EQ(stops, expected == 0);
            EXPECT_EQ(stepped.tstates, 1000u + static_cast<unsigned>(expected));

            // The run loop counts the same, and a stop adds no step and no T-state.
            Machine run;
            Prepare(run, code, flags);
            const std::atomic<bool> go{true};
            std::uint64_t steps = 99;
            try {
                run.RunLoop(go, 1, steps);
            } catch (const Diagnostic&) {
            }
            EXPECT_EQ(steps, stops ? 0u : 1u);
            EXPECT_EQ(run.tstates, stepped.tstates);
            EXPECT_EQ(run.currentOpcode, code);
        }
    }
}

// The opcode table, from which Step and the run loop take their figures,
// says what Intel says (a HLT that waits counts 5, which the stop hides).
TEST(MachineTStates, TheOpcodeTableAgreesWithIntelsFigures) {
    for (int op = 0; op < 256; ++op) {
        const OpcodeEntry& e = kOpcodeTable[static_cast<std::size_t>(op)];
        if (e.kind == M_HLT) continue;
        const Expected want = ExpectedTStates(static_cast<std::uint8_t>(op));
        EXPECT_EQ(e.tstates, want.advanced) << e.displayText;
        EXPECT_EQ(e.tstatesTaken, want.taken) << e.displayText;
    }
    EXPECT_EQ(kOpcodeTable[0x76].tstates, 5);
}

TEST(MachineTStates, SystemCallCountsTheCallAndItsReturn) {
    Machine m;
    m.PC = 0x1000;
    Load(m, 0x1000, {0xCD, 0x05, 0x00}); // CALL 0005h
    m.A = 0;                             // a service that does nothing
    EXPECT_TRUE(m.Step());
    EXPECT_EQ(m.tstates, 18u + 10u);

    // A conditional call to 0005h is an ordinary call.
    m.PC = 0x1000;
    Load(m, 0x1000, {0xCC, 0x05, 0x00}); // CZ 0005h
    m.F = 0x40;
    EXPECT_FALSE(m.Step());
    EXPECT_EQ(m.tstates, 28u + 18u);

    // A service that fails stops the machine and adds nothing.
    m.PC = 0x1000;
    Load(m, 0x1000, {0xCD, 0x05, 0x00});
    m.A = 200;
    EXPECT_TRUE(test::StepCatching(m).has_value());
    EXPECT_EQ(m.tstates, 46u);
}

TEST(MachineTStates, ResetAndRestartSetTheCountToZero) {
    Machine m;
    m.tstates = 12345;
    m.RestartAtStart();
    EXPECT_EQ(m.tstates, 0u);
    m.tstates = 12345;
    m.Reset();
    EXPECT_EQ(m.tstates, 0u);
}

// 1000  mvi b,3         7
// 1002  loop: dcr b     4 x 3                = 12
// 1003  jnz loop        10 x 2 taken + 7     = 27
// 1006  call sub        18
// 1009  mvi a,0         7
// 100B  call 0005h      18 + 10 (service 0)  = 28
// 100E  hlt             0 (stops)
// 1010  sub: ora a      4   (A = 0: Z set)
// 1011  rnz             6   (not taken)
// 1012  push b          12
// 1013  pop b           10
// 1014  rz              12  (taken)
// Total 7 + 12 + 27 + 18 + (4 + 6 + 12 + 10 + 12) + 7 + 28 = 143 in 15 steps.
constexpr std::uint64_t kProgramTStates = 143;
constexpr std::uint64_t kProgramSteps = 15;

void LoadProgram(Machine& m) {
    Load(
        m, 0x1000,
        {0x06, 0x03, 0x05, 0xC2, 0x02, 0x10, 0xCD, 0x10, 0x10, 0x3E, 0x00, 0xCD, 0x05, 0x00, 0x76});
    Load(m, 0x1010, {0xB7, 0xC0, 0xC5, 0xC1, 0xC8});
    m.SetStartAddress(0x1000);
    m.RestartAtStart();
}

TEST(MachineTStates, ProgramTotalKnownByHand) {
    Machine stepped;
    LoadProgram(stepped);
    std::uint64_t steps = 0;
    while (!test::StepCatching(stepped))
        ++steps;
    EXPECT_EQ(steps, kProgramSteps);
    EXPECT_EQ(stepped.PC, 0x100E);
    EXPECT_EQ(stepped.tstates, kProgramTStates);

    Machine run;
    LoadProgram(run);
    const std::atomic<bool> go{true};
    EXPECT_THROW(run.RunLoop(go, 1000, steps), Diagnostic);
    EXPECT_EQ(steps, kProgramSteps);
    EXPECT_EQ(run.tstates, kProgramTStates);
}

// The window reads the count from the run thread's snapshot.
TEST(MachineTStates, RunSnapshotCarriesTheCount) {
    Machine m;
    LoadProgram(m);
    BreakpointList list(m);
    RunController ctl(m, list);
    ASSERT_TRUE(ctl.Run());
    ctl.Join();
    EXPECT_EQ(ctl.LastEnd().steps, kProgramSteps);
    MachineSnapshot seen;
    ctl.CopySnapshot(seen);
    EXPECT_EQ(seen.tstates, kProgramTStates);
    Machine shown;
    ctl.CopySnapshot(shown);
    EXPECT_EQ(shown.tstates, kProgramTStates);
}

// The return that ends a Step Out has completed (PC moved): it counts, 10 for
// RET and 12 for a taken conditional return, by Step and by the run loop.
TEST(MachineTStates, ReturnThatEndsAStepOutCounts) {
    const struct {
        std::uint8_t ret;
        std::uint8_t flags;
        std::uint64_t tstates;
    } cases[] = {
        {0xC9, 0x00, 10},            // RET
        {0xC8, Machine::FlagZ, 12},  // RZ taken
        {0xD8, Machine::FlagCY, 12}, // RC taken
    };
    for (const auto& c : cases) {
        for (const bool runLoop : {false, true}) {
            Machine m;
            // CALL 2000h; HLT / 2000h: NOP; <return>
            Load(m, 0x1000, {0xCD, 0x00, 0x20, 0x76});
            Load(m, 0x2000, {0x00, c.ret});
            m.PC = 0x1000;
            m.Step();
            m.tstates = 0;
            m.F = c.flags;
            m.SetStepOut(true);
            try {
                if (runLoop) {
                    const std::atomic<bool> go{true};
                    std::uint64_t steps = 0;
                    m.RunLoop(go, 100, steps);
                } else {
                    m.Step();
                    m.Step();
                }
                ADD_FAILURE() << "no Step Out stop";
            } catch (const Diagnostic& e) {
                EXPECT_EQ(e.GetCode(), ErrCode::StepOutDone);
            }
            EXPECT_EQ(m.PC, 0x1003);
            EXPECT_EQ(m.tstates, 4 + c.tstates)
                << std::hex << int(c.ret) << (runLoop ? " run loop" : " Step");
        }
    }
}

} // namespace
