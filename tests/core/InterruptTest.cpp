// Interrupts as Intel's 8085 data sheet describes them, on the machine and
// through the run controller.

#include "MachineTestSupport.h"
#include "tests/WaitUntil.h"

#include "core/BreakpointList.h"
#include "core/RunController.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using test::Load;
using test::StepCatching;
using namespace std::chrono_literals;
using Line = InterruptLine;

constexpr std::uint16_t kMain = 0x0100;

// Interrupts on, SP set, PC at kMain; each vector holds NOPs.
void Prepare(Machine& m) {
    m.irq.on = true;
    m.SP = 0x2000;
    m.PC = kMain;
}

// Steps n times; fails on a stop.
void Steps(Machine& m, int n) {
    for (int i = 0; i < n; ++i)
        ASSERT_FALSE(StepCatching(m)) << "step " << i;
}

std::uint16_t Pushed(const Machine& m) {
    return static_cast<std::uint16_t>(m.memory[m.SP] | m.memory[m.SP + 1] << 8);
}

// EI, then NOPs: IE is set once the step after EI has completed.
void EnableWithEi(Machine& m) {
    Load(m, kMain, {0xFB, 0x00, 0x00, 0x00});
    Steps(m, 2);
    ASSERT_TRUE(m.irq.ie);
}

void Raise(Machine& m, Line line) {
    if (line == Line::Trap || line == Line::Rst75)
        m.interruptLines.Pulse(line);
    else
        m.interruptLines.SetLevel(line, true);
}

struct PriorityCase {
    std::vector<Line> raised;
    std::uint8_t masks;
    Line taken;
    std::uint16_t vector;
};

TEST(InterruptTest, HighestUnmaskedRequestIsTakenWithItsVector) {
    const PriorityCase cases[] = {
        {{Line::Intr, Line::Rst55, Line::Rst65, Line::Rst75, Line::Trap}, 0, Line::Trap, 0x0024},
        {{Line::Intr, Line::Rst55, Line::Rst65, Line::Rst75}, 0, Line::Rst75, 0x003C},
        {{Line::Intr, Line::Rst55, Line::Rst65}, 0, Line::Rst65, 0x0034},
        {{Line::Intr, Line::Rst55}, 0, Line::Rst55, 0x002C},
        {{Line::Intr}, 0, Line::Intr, 0x0038}, // RST 7 by default
        {{Line::Rst75, Line::Rst65, Line::Rst55}, 0x06, Line::Rst55, 0x002C},
        {{Line::Intr, Line::Rst75, Line::Rst65, Line::Rst55}, 0x07, Line::Intr, 0x0038},
        {{Line::Rst75, Line::Rst65, Line::Rst55}, 0x07, Line::None, 0},
    };
    for (const PriorityCase& c : cases) {
        Machine m;
        Prepare(m);
        EnableWithEi(m);
        m.irq.masks = c.masks;
        for (Line l : c.raised)
            Raise(m, l);
        const std::uint16_t pc = m.PC;
        Steps(m, 1);
        SCOPED_TRACE(InterruptLineName(c.taken));
        EXPECT_EQ(m.irq.last.line, c.taken);
        if (c.taken == Line::None) {
            EXPECT_EQ(m.PC, pc + 1); // the NOP ran
            continue;
        }
        EXPECT_EQ(m.PC, c.vector);
        EXPECT_EQ(Pushed(m), pc);
        EXPECT_FALSE(m.irq.ie);
    }
}

TEST(InterruptTest, EiTakesEffectAfterTheFollowingInstruction) {
    Machine m;
    Prepare(m);
    Load(m, kMain, {0xFB, 0x04, 0x0C, 0x00}); // EI, INR B, INR C
    m.irq.masks = 0;
    m.interruptLines.SetLevel(Line::Rst55, true);
    Steps(m, 1); // EI
    EXPECT_EQ(m.PC, kMain + 1);
    Steps(m, 1); // INR B, not the interrupt
    EXPECT_EQ(m.B, 1);
    EXPECT_EQ(m.irq.last.line, Line::None);
    Steps(m, 1); // now the interrupt, before INR C
    EXPECT_EQ(m.irq.last.line, Line::Rst55);
    EXPECT_EQ(Pushed(m), kMain + 2);
    EXPECT_EQ(m.C, 0);

    // DI right after EI: nothing is ever taken.
    Machine d;
    Prepare(d);
    Load(d, kMain, {0xFB, 0xF3, 0x00, 0x00});
    d.irq.masks = 0;
    d.interruptLines.SetLevel(Line::Rst55, true);
    Steps(d, 4);
    EXPECT_EQ(d.PC, kMain + 4);
    EXPECT_FALSE(d.irq.ie);
}

TEST(InterruptTest, SimLoadsMasksOnlyWithMseAndSodOnlyWithSoe) {
    struct Case {
        std::uint8_t a;
        std::uint8_t masks;
        bool sod;
    };
    const Case cases[] = {
        {0x08, 0x00, false}, {0x0D, 0x05, false}, {0x05, 0x07, false}, // without MSE
        {0xC0, 0x07, true},  {0x80, 0x07, false},                      // without SOE
        {0xCA, 0x02, true},
    };
    for (const Case& c : cases) {
        Machine m;
        Prepare(m);
        Load(m, kMain, {0x30}); // SIM
        m.A = c.a;
        Steps(m, 1);
        EXPECT_EQ(m.irq.masks, c.masks) << int(c.a);
        EXPECT_EQ(m.irq.sod, c.sod) << int(c.a);
    }
}

TEST(InterruptTest, Rst75LatchIsSetWhileMaskedTakenAfterUnmaskingAndResetBySim) {
    Machine m;
    Prepare(m);
    EnableWithEi(m);
    // RIM, MVI A 08h, SIM (unmask): the latched edge is taken after the SIM.
    Load(m, kMain + 2, {0x20, 0x3E, 0x08, 0x30, 0x00});
    m.interruptLines.Pulse(Line::Rst75);
    Steps(m, 1);                 // RIM
    EXPECT_EQ(m.A & 0x40, 0x40); // I7.5
    EXPECT_EQ(m.A & 0x07, 0x07); // masks
    EXPECT_EQ(m.A & 0x08, 0x08); // IE
    EXPECT_EQ(m.irq.last.line, Line::None);
    Steps(m, 2);
    Steps(m, 1);
    EXPECT_EQ(m.irq.last.line, Line::Rst75);
    EXPECT_FALSE(m.irq.latch75);

    // SIM with bit 4 drops a latched edge, even as it unmasks.
    Machine r;
    Prepare(r);
    EnableWithEi(r);
    Load(r, kMain + 2, {0x3E, 0x18, 0x30, 0x20, 0x00}); // MVI A 18h, SIM, RIM
    r.interruptLines.Pulse(Line::Rst75);
    Steps(r, 3);
    EXPECT_EQ(r.irq.last.line, Line::None);
    EXPECT_EQ(r.A & 0x40, 0);
    EXPECT_EQ(r.PC, kMain + 6);
}

TEST(InterruptTest, LevelDroppedBeforeAcceptanceIsNotTaken) {
    Machine m;
    Prepare(m);
    Load(m, kMain, {0x20, 0xFB, 0x00, 0x00, 0x00}); // RIM, EI, NOPs
    m.irq.masks = 0;
    m.interruptLines.SetLevel(Line::Rst65, true);
    Steps(m, 1);
    EXPECT_EQ(m.A & 0x20, 0x20); // I6.5 seen while IE is off
    m.interruptLines.SetLevel(Line::Rst65, false);
    Steps(m, 4);
    EXPECT_EQ(m.PC, kMain + 5);
    EXPECT_EQ(m.irq.last.line, Line::None);
}

TEST(InterruptTest, LevelHeldUntilAcceptedDropsWhenTaken) {
    Machine m;
    Prepare(m);
    EnableWithEi(m);
    m.irq.masks = 0;
    m.interruptLines.SetLevel(Line::Rst55, true, true);
    Steps(m, 1);
    EXPECT_EQ(m.irq.last.line, Line::Rst55);
    EXPECT_FALSE(m.interruptLines.Level(Line::Rst55));
    EXPECT_FALSE(m.irq.level55);
}

TEST(InterruptTest, HltWaitsAndIsLeftToTheInstructionAfterIt) {
    Machine m;
    Prepare(m);
    Load(m, kMain, {0xFB, 0x76, 0x00}); // EI, HLT
    m.irq.masks = 0;
    Steps(m, 2);
    EXPECT_TRUE(m.irq.halted);
    EXPECT_EQ(m.PC, kMain + 1);
    const std::uint64_t t = m.tstates;
    m.interruptLines.SetLevel(Line::Rst55, true);
    Steps(m, 1);
    EXPECT_EQ(m.irq.last.line, Line::Rst55);
    EXPECT_EQ(m.PC, 0x002C);
    EXPECT_EQ(Pushed(m), kMain + 2);
    EXPECT_FALSE(m.irq.halted);
    EXPECT_EQ(m.tstates - t, 12u);

    // With IE clear and nothing to come, HLT stops the run as it always has.
    Machine h;
    Prepare(h);
    Load(h, kMain, {0x76});
    const auto stop = StepCatching(h);
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->GetCode(), ErrCode::Halt);
    EXPECT_EQ(h.PC, kMain);
}

TEST(InterruptTest, TrapIsTakenWithIeOffAndRimAfterItReadsTheEarlierIe) {
    for (bool ieBefore : {false, true}) {
        Machine m;
        Prepare(m);
        if (ieBefore) EnableWithEi(m);
        Load(m, 0x0024, {0x20, 0x47, 0x20}); // RIM, MOV B,A, RIM
        m.interruptLines.Pulse(Line::Trap);
        Steps(m, 1);
        EXPECT_EQ(m.irq.last.line, Line::Trap);
        EXPECT_EQ(m.PC, 0x0024);
        EXPECT_FALSE(m.irq.ie);
        Steps(m, 3);
        EXPECT_EQ((m.B & 0x08) != 0, ieBefore); // first RIM: IE before the TRAP
        EXPECT_EQ(m.A & 0x08, 0);               // later RIMs: IE now
    }
}

TEST(InterruptTest, AcceptanceTakesTheTStatesOfItsInstruction) {
    struct Case {
        std::uint8_t opcode;
        std::uint16_t address;
        std::uint16_t vector;
        std::uint64_t tstates;
    };
    const Case cases[] = {{0xD7, 0, 0x0010, 12}, {0xFF, 0, 0x0038, 12}, {0xCD, 0x4321, 0x4321, 18}};
    for (const Case& c : cases) {
        Machine m;
        Prepare(m);
        EnableWithEi(m);
        ASSERT_TRUE(m.interruptLines.SetIntrInstruction(c.opcode, c.address));
        m.interruptLines.SetLevel(Line::Intr, true);
        const std::uint64_t t = m.tstates;
        const std::uint16_t pc = m.PC;
        const std::int64_t depth = m.callDepth;
        Steps(m, 1);
        EXPECT_EQ(m.PC, c.vector);
        EXPECT_EQ(m.tstates - t, c.tstates);
        EXPECT_EQ(Pushed(m), pc);
        EXPECT_EQ(m.callDepth, depth + 1);
        EXPECT_EQ(m.irq.last.Text(),
                  "interrupt INTR -> " + std::string(c.vector == 0x10   ? "0010"
                                                     : c.vector == 0x38 ? "0038"
                                                                        : "4321"));
    }
    Machine m;
    EXPECT_FALSE(m.interruptLines.SetIntrInstruction(0x00));
    EXPECT_EQ(m.interruptLines.IntrOpcode(), 0xFF);
}

TEST(InterruptTest, SidIsReadByRimAndSodSetBySim) {
    Machine m;
    Prepare(m);
    Load(m, kMain, {0x20, 0x47, 0x3E, 0xC0, 0x30, 0x3E, 0x40, 0x30}); // RIM MOV B,A; SOD 1; SOD 0
    m.interruptLines.SetSid(true);
    Steps(m, 2);
    EXPECT_EQ(m.B & 0x80, 0x80);
    Steps(m, 2);
    EXPECT_TRUE(m.irq.sod);
    Steps(m, 2);
    EXPECT_FALSE(m.irq.sod);
}

TEST(InterruptTest, OffTheInstructionsChangeNothingAndNothingInterrupts) {
    Machine m;
    m.SP = 0x2000;
    m.PC = kMain;
    Load(m, kMain, {0xFB, 0x00, 0x3E, 0x08, 0x30, 0x20, 0xF3, 0x00});
    m.interruptLines.Pulse(Line::Trap);
    m.interruptLines.SetLevel(Line::Intr, true);
    m.interruptLines.SetSid(true);
    Steps(m, 4);
    EXPECT_EQ(m.A, 0x08); // RIM left A alone
    EXPECT_TRUE(m.irq.usedWhileOff);
    Steps(m, 3);
    EXPECT_EQ(m.PC, kMain + 8);
    EXPECT_EQ(m.SP, 0x2000);
    EXPECT_FALSE(m.irq.ie);
    EXPECT_EQ(m.irq.masks, 0x07);
}

TEST(InterruptTest, ResetAndRestartClearTheInterruptState) {
    Machine m;
    Prepare(m);
    m.irq.ie = true;
    m.irq.masks = 0;
    m.irq.latch75 = true;
    m.irq.sod = true;
    m.irq.halted = true;
    m.RestartAtStart();
    EXPECT_FALSE(m.irq.ie);
    EXPECT_EQ(m.irq.masks, 0x07);
    EXPECT_FALSE(m.irq.latch75);
    EXPECT_FALSE(m.irq.sod);
    EXPECT_FALSE(m.irq.halted);
    EXPECT_TRUE(m.irq.on); // the setting stays
    m.irq.ie = true;
    m.Reset();
    EXPECT_FALSE(m.irq.ie);
}

// ---- through the run controller ------------------------------------------------------

// A main loop that keeps ending the run loop's chunks (DI, EI, RIM, SIM) and
// an ISR per vector that counts in a register and returns with EI.
void LoadCountingProgram(Machine& m) {
    Load(m, 0x0024, {0x24, 0xFB, 0xC9}); // TRAP: INR H
    Load(m, 0x002C, {0x0C, 0xFB, 0xC9}); // 5.5: INR C
    Load(m, 0x0034, {0x14, 0xFB, 0xC9}); // 6.5: INR D
    Load(m, 0x0038, {0x2C, 0xFB, 0xC9}); // INTR RST 7: INR L
    Load(m, 0x003C, {0x1C, 0xFB, 0xC9}); // 7.5: INR E
    Load(m, kMain, {0x31, 0x00, 0x20,    // LXI SP,2000h
                    0x3E, 0x08, 0x30,    // MVI A,08h; SIM
                    0xFB,                // EI
                    0x04, 0x00, 0x04,    // loop: INR B, NOP, INR B
                    0xF3, 0x00, 0xFB,    // DI, NOP, EI
                    0x20, 0x3E, 0x08,    // RIM, MVI A,08h
                    0x30,                // SIM
                    0xC3, 0x07, 0x01});  // JMP loop
    m.PC = kMain;
}

void RaiseLikeTheSchedule(Machine& m, const ScheduledInterrupt& r) {
    if (r.line == Line::Trap || r.line == Line::Rst75) {
        m.interruptLines.Pulse(r.line);
        return;
    }
    if (r.line == Line::Intr) m.interruptLines.SetIntrInstruction(r.opcode, r.address);
    m.interruptLines.SetLevel(r.line, true, true);
}

TEST(InterruptRunTest, RunLoopAgreesWithSingleStepsUnderRandomRequests) {
    std::mt19937 random(27);
    for (int round = 0; round < 20; ++round) {
        const std::uint64_t steps = 200 + random() % 3000;
        std::vector<ScheduledInterrupt> schedule;
        const int count = 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < count; ++i) {
            ScheduledInterrupt r;
            r.line = static_cast<Line>(random() % 5);
            r.when = random() % steps;
            schedule.push_back(r);
        }
        std::sort(schedule.begin(), schedule.end(),
                  [](const auto& a, const auto& b) { return a.when < b.when; });

        Machine stepped;
        stepped.irq.on = true;
        LoadCountingProgram(stepped);
        std::size_t next = 0;
        for (std::uint64_t i = 0; i < steps; ++i) {
            while (next < schedule.size() && schedule[next].when == i)
                RaiseLikeTheSchedule(stepped, schedule[next++]);
            ASSERT_FALSE(StepCatching(stepped));
        }

        Machine run;
        LoadCountingProgram(run);
        BreakpointList list(run);
        RunController ctl(run, list);
        ctl.SetInterrupts(true);
        ctl.SetInterruptSchedule(schedule);
        ctl.SetStepLimit(steps);
        ASSERT_TRUE(ctl.Run());
        ctl.Join();
        EXPECT_EQ(ctl.LastEnd().reason, RunEnd::Reason::StepLimit);

        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_EQ(run.PC, stepped.PC);
        EXPECT_EQ(run.SP, stepped.SP);
        EXPECT_EQ(run.A, stepped.A);
        EXPECT_EQ(run.B, stepped.B);
        EXPECT_EQ(run.C, stepped.C);
        EXPECT_EQ(run.D, stepped.D);
        EXPECT_EQ(run.E, stepped.E);
        EXPECT_EQ(run.H, stepped.H);
        EXPECT_EQ(run.L, stepped.L);
        EXPECT_EQ(run.tstates, stepped.tstates);
        EXPECT_EQ(run.irq.ie, stepped.irq.ie);
        EXPECT_EQ(run.irq.latch75, stepped.irq.latch75);
        EXPECT_EQ(run.C + run.D + run.E + run.H + run.L > 0, true);
    }
}

// EI, HLT, then after the ISR another HLT. The ISR on RST 5.5 sets B.
void LoadHaltProgram(Machine& m) {
    Load(m, 0x002C, {0x06, 0x55, 0xFB, 0xC9}); // MVI B,55h; EI; RET
    Load(m, kMain,
         {0x31, 0x00, 0x20, 0x3E, 0x08, 0x30, // LXI SP; MVI A,08h; SIM
          0xFB, 0x76, 0x0E, 0x01, 0x76});     // EI; HLT; MVI C,1; HLT
    m.PC = kMain;
}

TEST(InterruptRunTest, HaltedRunTakesTheNextScheduledRequestAtItsTime) {
    Machine m;
    LoadHaltProgram(m);
    BreakpointList list(m);
    RunController ctl(m, list);
    ctl.SetInterrupts(true);
    ScheduledInterrupt r;
    r.line = Line::Rst55;
    r.inTStates = true;
    r.when = 1000;
    ctl.SetInterruptSchedule({r});
    ASSERT_TRUE(ctl.Run());
    ctl.Join();
    const RunEnd end = ctl.LastEnd();
    ASSERT_TRUE(end.stop);
    EXPECT_EQ(end.stop->GetCode(), ErrCode::Halt); // none left: the second HLT ends the run
    EXPECT_EQ(m.PC, kMain + 10);
    EXPECT_EQ(m.B, 0x55);
    EXPECT_EQ(m.C, 0x01);
    // 1000, then the acceptance 12, MVI 7, EI 4, RET 10, MVI 7, HLT 5.
    EXPECT_EQ(m.tstates, 1045u);
}

TEST(InterruptRunTest, HaltWaitsForARequestFromOutsideAndStopEndsTheWait) {
    Machine m;
    LoadHaltProgram(m);
    BreakpointList list(m);
    RunController ctl(m, list);
    ctl.SetInterrupts(true);
    ctl.SetHaltWaitsForRequests(true);
    ASSERT_TRUE(ctl.Run());
    const auto waitFor = [](auto done) { return test::WaitUntil(done, 10s); };
    ASSERT_TRUE(waitFor([&] { return ctl.IsHaltWaiting(); }));
    MachineSnapshot seen;
    ctl.CopySnapshot(seen);
    EXPECT_TRUE(seen.irq.halted);
    EXPECT_EQ(seen.PC, kMain + 7);
    m.interruptLines.SetLevel(Line::Rst55, true, true);
    ASSERT_TRUE(waitFor([&] {
        MachineSnapshot s;
        ctl.CopySnapshot(s);
        return s.PC == kMain + 10 && ctl.IsHaltWaiting();
    }));
    EXPECT_TRUE(ctl.IsRunning());
    ctl.Stop();
    ctl.Join();
    EXPECT_EQ(ctl.LastEnd().reason, RunEnd::Reason::Stopped);
    EXPECT_FALSE(ctl.IsHaltWaiting());
    EXPECT_EQ(m.B, 0x55);
    EXPECT_EQ(m.C, 0x01);
}

TEST(InterruptRunTest, ProgramWithoutInterruptInstructionsRunsAlikeOnAndOff) {
    // A checksum loop with a CALL: the same registers and T-states either way.
    auto run = [](bool on) {
        auto m = std::make_unique<Machine>();
        Load(*m, kMain,
             {0x31, 0x00, 0x20, 0x21, 0x00, 0x00, 0x06, 0x00, // LXI SP; LXI H,0; MVI B,0
              0x7E, 0x80, 0x47, 0x23, 0x7C, 0xFE, 0x04,       // loop: MOV A,M; ADD B; MOV B,A;
                                                              // INX H; MOV A,H; CPI 4
              0xC2, 0x08, 0x01, 0xCD, 0x20, 0x01, 0x76});     // JNZ loop; CALL 0120h; HLT
        Load(*m, 0x0120, {0x0E, 0x42, 0xC9});                 // MVI C,42h; RET
        m->PC = kMain;
        BreakpointList list(*m);
        RunController ctl(*m, list);
        ctl.SetInterrupts(on);
        ctl.Run();
        ctl.Join();
        return std::make_tuple(ctl.LastEnd().steps, m->tstates, m->B, m->C, m->PC,
                               ctl.LastEnd().stop ? ctl.LastEnd().stop->GetMessage() : "");
    };
    EXPECT_EQ(run(true), run(false));
}

} // namespace
