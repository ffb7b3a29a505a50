// The run loop holds the registers in locals of its own; it must leave the
// machine exactly as Step does, on every opcode, after a system call, and on
// every way out by a stop.
#include "MachineTestSupport.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace {

struct Outcome {
    bool stopped = false;
    std::string message;
};

Outcome StepOnce(Machine& m) {
    const auto stop = test::StepCatching(m);
    return {stop.has_value(), stop ? stop->GetMessage() : std::string()};
}

Outcome RunOnce(Machine& m) {
    const std::atomic<bool> go{true};
    std::uint64_t steps = 0;
    try {
        m.RunLoop(go, 1, steps);
    } catch (const Diagnostic& e) {
        EXPECT_EQ(steps, 0u);
        return {true, e.GetMessage()};
    }
    EXPECT_EQ(steps, 1u);
    return {false, {}};
}

void ExpectSameMachine(const Machine& a, const Machine& b) {
    EXPECT_EQ(a.A, b.A);
    EXPECT_EQ(a.B, b.B);
    EXPECT_EQ(a.C, b.C);
    EXPECT_EQ(a.D, b.D);
    EXPECT_EQ(a.E, b.E);
    EXPECT_EQ(a.H, b.H);
    EXPECT_EQ(a.L, b.L);
    EXPECT_EQ(a.F, b.F);
    EXPECT_EQ(a.SP, b.SP);
    EXPECT_EQ(a.PC, b.PC);
    EXPECT_EQ(a.callDepth, b.callDepth);
    EXPECT_EQ(a.stepOutTarget, b.stepOutTarget);
    EXPECT_EQ(a.tstates, b.tstates);
    EXPECT_EQ(a.currentOpcode, b.currentOpcode);
    EXPECT_EQ(std::memcmp(a.memory, b.memory, sizeof a.memory), 0) << "memory differs";
    EXPECT_EQ(std::memcmp(a.ports, b.ports, sizeof a.ports), 0) << "ports differ";
    EXPECT_EQ(std::memcmp(a.ledDigits, b.ledDigits, sizeof a.ledDigits), 0) << "LED digits differ";
}

// Two machines in the same random state with op at PC.
void Randomize(Machine& m, std::mt19937& random, std::uint8_t op) {
    auto byte = [&] { return static_cast<std::uint8_t>(random()); };
    for (int i = 0; i < 64; ++i)
        m.memory[static_cast<std::uint16_t>(random())] = byte();
    m.A = byte(), m.B = byte(), m.C = byte(), m.D = byte(), m.E = byte(), m.H = byte();
    m.L = byte(), m.F = byte();
    m.SP = static_cast<std::uint16_t>(random());
    m.PC = static_cast<std::uint16_t>(random());
    m.memory[m.PC] = op;
    m.ports[byte()] = byte();
    m.callDepth = static_cast<int>(random() % 3);
    m.SetStepOut(random() % 2 == 0); // a RET may end a Step Out
    m.tstates = random();
}

TEST(MachineRunLoop, EveryOpcodeLeavesTheMachineAsStepDoes) {
    std::mt19937 random(85);
    auto stepped = std::make_unique<Machine>();
    auto run = std::make_unique<Machine>();
    for (int op = 0; op < 256; ++op) {
        for (int round = 0; round < 24; ++round) {
            SCOPED_TRACE(testing::Message() << "opcode " << op << " round " << round);
            const auto seed = random();
            std::mt19937 a(seed), b(seed);
            Randomize(*stepped, a, static_cast<std::uint8_t>(op));
            Randomize(*run, b, static_cast<std::uint8_t>(op));
            const Outcome s = StepOnce(*stepped);
            const Outcome r = RunOnce(*run);
            EXPECT_EQ(s.stopped, r.stopped);
            EXPECT_EQ(s.message, r.message);
            ExpectSameMachine(*stepped, *run);
            if (HasFailure()) return;
        }
    }
}

// The system call reads and writes the machine itself: the loop hands its
// registers over before and takes them back after, also when it fails.
TEST(MachineRunLoop, SystemCallsSeeAndChangeTheRegisters) {
    struct Case {
        const char* what;
        std::uint8_t a, c;
    } cases[] = {
        {"hex digits of L into D and E", 6, 0},
        {"DE = BC - HL", 7, 0},
        {"digits from memory at HL", 3, 11},
        {"bad sub-function", 6, 9},
        {"bad service", 200, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Machine stepped, run;
        for (Machine* m : {&stepped, &run}) {
            m->PC = 0x1000;
            test::Load(*m, 0x1000, {0xCD, 0x05, 0x00});
            m->A = c.a, m->C = c.c;
            m->B = 0x12, m->SetHL(0x2A05);
            test::Load(*m, 0x2A05, {1, 2, 3, 4, 5, 6, 7, 8});
        }
        const Outcome s = StepOnce(stepped);
        const Outcome r = RunOnce(run);
        EXPECT_EQ(s.stopped, r.stopped);
        EXPECT_EQ(s.message, r.message);
        ExpectSameMachine(stepped, run);
    }
}

} // namespace
