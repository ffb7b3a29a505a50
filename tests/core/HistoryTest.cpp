// Stepping back must give back exactly the state that was there: every
// register, flag, memory byte, port, LED digit, T-state and the interrupt
// state, across system calls, breakpoints, a Step Out and interrupts.
#include "MachineTestSupport.h"

#include "core/BreakpointList.h"
#include "core/History.h"
#include "core/RunController.h"
#include "isa/OpcodeTable.h"

#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using test::Load;

// Everything of a machine that a program can change.
struct State {
    Registers regs;
    std::uint64_t tstates = 0;
    std::int64_t callDepth = 0;
    std::vector<std::uint8_t> memory, ports;
    std::array<std::uint32_t, 8> leds{};
    InterruptState irq;

    explicit State(const Machine& m)
        : regs(m.Regs()), tstates(m.tstates), callDepth(m.callDepth),
          memory(std::begin(m.memory), std::end(m.memory)),
          ports(std::begin(m.ports), std::end(m.ports)), irq(m.irq) {
        std::copy(std::begin(m.ledDigits), std::end(m.ledDigits), leds.begin());
    }
};

void ExpectSame(const State& want, const Machine& m) {
    const State got(m);
    EXPECT_EQ(got.regs, want.regs)
        << "registers differ (PC " << got.regs.PC << " vs " << want.regs.PC << ")";
    EXPECT_EQ(got.tstates, want.tstates);
    EXPECT_EQ(got.callDepth, want.callDepth);
    for (std::size_t i = 0; i < want.memory.size(); ++i)
        if (got.memory[i] != want.memory[i]) {
            ADD_FAILURE() << "memory differs at " << i;
            break;
        }
    EXPECT_EQ(got.ports, want.ports);
    EXPECT_EQ(got.leds, want.leds);
    const InterruptState &a = got.irq, &b = want.irq;
    EXPECT_EQ(a.ie, b.ie);
    EXPECT_EQ(a.ieDelay, b.ieDelay);
    EXPECT_EQ(a.masks, b.masks);
    EXPECT_EQ(a.latch75, b.latch75);
    EXPECT_EQ(a.trapPending, b.trapPending);
    EXPECT_EQ(a.level65, b.level65);
    EXPECT_EQ(a.level55, b.level55);
    EXPECT_EQ(a.sod, b.sod);
    EXPECT_EQ(a.afterTrap, b.afterTrap);
    EXPECT_EQ(a.halted, b.halted);
}

// A random machine as the executor tests make them, with memory full of
// random code: stops (HLT, the trap, illegal opcodes) become NOP, and no CALL
// reaches the kit's services (a random one could open a serial port).
void RandomProgram(Machine& m, std::mt19937& random) {
    auto byte = [&] { return static_cast<std::uint8_t>(random()); };
    for (auto& b : m.memory) {
        b = byte();
        const OpcodeEntry& e = kOpcodeTable[b];
        if (b == 0x76 || b == 0x08 || e.mnemonic[0] == '\0') b = 0x00;
    }
    for (unsigned i = 0; i + 2 < 65536; ++i)
        if (m.memory[i + 1] == 0x05 && m.memory[i + 2] == 0x00) m.memory[i + 1] = 0x06;
    for (auto& p : m.ports)
        p = byte();
    m.A = byte(), m.B = byte(), m.C = byte(), m.D = byte(), m.E = byte(), m.H = byte();
    m.L = byte(), m.F = byte();
    m.SP = static_cast<std::uint16_t>(random());
    m.PC = static_cast<std::uint16_t>(random());
    m.callDepth = static_cast<int>(random() % 3);
    m.tstates = random();
}

TEST(History, RandomProgramsStepBackToWhereTheyStarted) {
    std::mt19937 random(8085);
    auto m = std::make_unique<Machine>();
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        RandomProgram(*m, random);
        const bool interrupts = round % 3 == 2;
        m->irq.Reset();
        m->irq.on = interrupts;
        History history(100'000);
        const State start(*m);
        std::vector<std::unique_ptr<State>> along;
        constexpr int N = 3000;
        int done = 0;
        for (; done < N; ++done) {
            if (interrupts && done % 97 == 5) m->interruptLines.Pulse(InterruptLine::Rst75);
            if (interrupts && done % 211 == 9) m->interruptLines.Pulse(InterruptLine::Trap);
            if (done % 500 == 250) along.push_back(std::make_unique<State>(*m));
            history.Step(*m);
        }
        ASSERT_EQ(history.Depth(), static_cast<std::size_t>(N));
        for (int back = N; back > 0; --back) {
            ASSERT_TRUE(history.StepBack(*m));
            const int at = back - 1;
            if (at % 500 == 250) ExpectSame(*along[static_cast<std::size_t>(at / 500)], *m);
        }
        EXPECT_FALSE(history.StepBack(*m)) << "nothing is left to undo";
        ExpectSame(start, *m);
        if (HasFailure()) return;
    }
}

// The kit's services change registers and LED digits; those that act outside
// (printing) say so when undone.
TEST(History, SystemCallsAreUndoneAndPrintingIsReportedOnce) {
    struct PrintHost : KitHost {
        std::string printed;
        bool KeypadAsk(const std::string&, const std::string&, int, int, int&) override {
            return false;
        }
        void Print(const std::string& text) override { printed += text; }
        void Tone(int, int) override {}
        void Sleep(int) override {}
        std::string SerialDevicePath(const std::string&) override { return {}; }
        bool StopRequested() override { return false; }
    } host;
    Machine m;
    m.SetKitHost(&host);
    // Digits from memory at HL (A=3, C=11), then print B (A=16, C=0), then
    // DE = BC - HL with a borrow: Err on the display (A=7).
    Load(m, 0x2000, {0x3E, 3,  0x0E, 11,   0x21, 0x00, 0x30, 0xCD, 0x05, 0x00, // 2000
                     0x3E, 16, 0x0E, 0,    0x06, 'x',  0xCD, 0x05, 0x00,       // 200A
                     0x3E, 7,  0x01, 0x01, 0x00, 0xCD, 0x05, 0x00});           // 2013
    Load(m, 0x3000, {1, 2, 3, 4, 5, 6, 7, 8});
    m.PC = 0x2000;
    const State start(m);
    History history;
    for (int i = 0; i < 11; ++i)
        history.Step(m);
    EXPECT_EQ(host.printed, "x");
    EXPECT_NE(State(m).leds, start.leds);
    std::vector<bool> outside;
    bool acted = false;
    while (history.StepBack(m, &acted))
        outside.push_back(acted);
    ASSERT_EQ(outside.size(), 11u);
    EXPECT_EQ(std::count(outside.begin(), outside.end(), true), 1) << "only the print acted";
    EXPECT_TRUE(outside[3]) << "the print is the fourth undone";
    ExpectSame(start, m);
}

TEST(History, TheRingKeepsTheLastInstructionsOnly) {
    Machine m;
    // A loop that pushes and stores: INX H; MOV M,L; PUSH H; JMP 2000h.
    Load(m, 0x2000, {0x23, 0x75, 0xE5, 0xC3, 0x00, 0x20});
    m.PC = 0x2000;
    m.SetHL(0x4000);
    History history(10);
    std::vector<std::unique_ptr<State>> states;
    for (int i = 0; i < 25; ++i) {
        states.push_back(std::make_unique<State>(m));
        history.Step(m);
    }
    EXPECT_EQ(history.Depth(), 10u);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(history.StepBack(m));
    EXPECT_FALSE(history.StepBack(m));
    ExpectSame(*states[15], m);

    history.SetLimit(0); // records nothing
    history.Step(m);
    EXPECT_EQ(history.Depth(), 0u);
    EXPECT_FALSE(history.StepBack(m));
}

TEST(History, MemoryBoundGrowsWithTheLimit) {
    EXPECT_EQ(History::MemoryBound(0), History::MemoryBound(0));
    EXPECT_GT(History::MemoryBound(1'000'000), 10u * History::MemoryBound(10'000));
    EXPECT_LT(History::MemoryBound(1'000'000), 200'000'000u) << "a million steps in 200 MB";
}

// ---- through the run controller ----------------------------------------------

class HistoryRunTest : public ::testing::Test {
protected:
    void SetUp() override { ctl.SetHistoryLimit(History::DefaultLimit); }
    void Wait() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (ctl.IsBusy() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_FALSE(ctl.IsBusy()) << "the command did not end";
        ctl.Join();
    }
    Machine m;
    BreakpointList list{m};
    RunController ctl{m, list};
};

// A loop that counts in memory, with a subroutine, ending in HLT:
//   2000 LXI SP,3000 / MVI B,5 / loop: CALL 2100 / DCR B / JNZ loop / HLT
//   2100 LXI H,2200 / INR M / STA 2201 / RET
void LoadCounter(Machine& m) {
    Load(m, 0x2000, {0x31, 0x00, 0x30, 0x06, 0x05, 0xCD, 0x00, 0x21, 0x05, 0xC2, 0x05, 0x20, 0x76});
    Load(m, 0x2100, {0x21, 0x00, 0x22, 0x34, 0x32, 0x01, 0x22, 0xC9});
    m.PC = 0x2000;
}

TEST_F(HistoryRunTest, ARunToItsHaltStepsBackToTheStart) {
    LoadCounter(m);
    const State start(m);
    ASSERT_TRUE(ctl.Run());
    Wait();
    ASSERT_TRUE(ctl.LastEnd().stop.has_value());
    EXPECT_EQ(ctl.LastEnd().stop->GetCode(), ErrCode::Halt);
    const std::uint64_t steps = ctl.LastEnd().steps;
    EXPECT_EQ(ctl.HistoryDepth(), steps);
    EXPECT_FALSE(ctl.StepBack(steps + 1)) << "more than the history holds";
    EXPECT_EQ(ctl.HistoryDepth(), steps) << "a refused step back undoes nothing";
    ASSERT_TRUE(ctl.StepBack(steps));
    ExpectSame(start, m);
    MachineSnapshot shown;
    ctl.CopySnapshot(shown);
    EXPECT_EQ(shown.PC, 0x2000) << "the published state follows";
}

// A breakpoint's trap is in memory during the run: the program's write over
// that address records the byte the trap replaced, not the trap.
TEST_F(HistoryRunTest, ReverseRunStopsAtABreakpointAndTrapsAreNotRecorded) {
    LoadCounter(m);
    m.memory[0x2201] = 0x77;
    list.AddBreakpoint(0x2201, -1, true); // a data address the program writes
    list.AddBreakpoint(0x2008, -1, true); // DCR B
    ASSERT_TRUE(ctl.Run());
    Wait();
    EXPECT_EQ(m.PC, 0x2008);
    list.EnableBreakpoint(0x2008, false);
    ASSERT_TRUE(ctl.Run());
    Wait();
    EXPECT_EQ(ctl.LastEnd().stop->GetCode(), ErrCode::Halt);
    list.EnableBreakpoint(0x2008, true);
    // Back to the last time DCR B was reached.
    const std::uint64_t undone = ctl.ReverseRun();
    EXPECT_EQ(m.PC, 0x2008);
    EXPECT_EQ(undone, 2u) << "JNZ and DCR B (the HLT stopped and did not complete)";
    EXPECT_EQ(m.B, 1);
    // Then to the history's start, past the first stop at the breakpoint.
    while (ctl.HistoryDepth() > 0)
        ctl.ReverseRun();
    EXPECT_EQ(m.PC, 0x2000);
    EXPECT_EQ(m.memory[0x2201], 0x77) << "the trap's byte came back, not the trap";
    EXPECT_EQ(m.memory[0x2200], 0);
}

TEST_F(HistoryRunTest, AStepOutIsUndoneWithItsCallDepth) {
    LoadCounter(m);
    for (int i = 0; i < 4; ++i) { // into the subroutine
        ASSERT_TRUE(ctl.DoStep());
        Wait();
    }
    ASSERT_EQ(m.PC, 0x2103);
    const State inside(m);
    ASSERT_TRUE(ctl.StepOut());
    Wait();
    EXPECT_EQ(m.PC, 0x2008);
    EXPECT_EQ(ctl.LastEnd().stop->GetCode(), ErrCode::StepOutDone);
    ASSERT_TRUE(ctl.StepBack(3));
    ExpectSame(inside, m);
    // The Step Out works again from there.
    ASSERT_TRUE(ctl.StepOut());
    Wait();
    EXPECT_EQ(m.PC, 0x2008);
    EXPECT_EQ(ctl.LastEnd().stop->GetCode(), ErrCode::StepOutDone);
}

TEST_F(HistoryRunTest, InterruptsAcceptedDuringARunAreUndone) {
    // EI / loop: INX B / JMP loop ; RST 7.5 at 003C: MVI A,1 / STA 2300 / EI / RET
    Load(m, 0x2000, {0x31, 0x00, 0x30, 0x3E, 0x08, 0x30, 0xFB, 0x03, 0xC3, 0x07, 0x20});
    Load(m, 0x003C, {0x3C, 0x32, 0x00, 0x23, 0xFB, 0xC9});
    m.PC = 0x2000;
    const State start(m);
    ctl.SetInterrupts(true);
    ctl.SetInterruptSchedule(
        {{InterruptLine::Rst75, 0xFF, 0, false, 40}, {InterruptLine::Trap, 0xFF, 0, false, 90}});
    ctl.SetStepLimit(200);
    ASSERT_TRUE(ctl.Run());
    Wait();
    EXPECT_GE(m.memory[0x2300], 9) << "the RST 7.5 routine ran (and the TRAP ran into it)";
    const std::uint64_t steps = ctl.HistoryDepth();
    EXPECT_EQ(steps, ctl.LastEnd().steps);
    ASSERT_TRUE(ctl.StepBack(steps));
    ExpectSame(start, m);
}

TEST_F(HistoryRunTest, RunsWithoutHistoryInRunsClearIt) {
    LoadCounter(m);
    ASSERT_TRUE(ctl.DoStep());
    Wait();
    EXPECT_EQ(ctl.HistoryDepth(), 1u);
    ctl.SetHistoryInRuns(false);
    ASSERT_TRUE(ctl.Run());
    Wait();
    EXPECT_EQ(ctl.HistoryDepth(), 0u);
    ctl.ClearHistory();
    ctl.SetHistoryLimit(0);
    ASSERT_TRUE(ctl.DoStep());
    Wait();
    EXPECT_EQ(ctl.HistoryDepth(), 0u);
}

} // namespace
