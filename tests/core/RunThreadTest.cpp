// Where the run controller executes instructions, how a waiting instruction
// is ended, what it publishes while a run goes on, and how it survives a
// failure that is not the machine's own.
#include "MachineTestSupport.h"
#include "tests/WaitUntil.h"

#include "core/BreakpointList.h"
#include "core/DefaultKitHost.h"
#include "core/RunController.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

using test::Load;
using namespace std::chrono_literals;

using test::WaitUntil;

class RunThread : public ::testing::Test {
protected:
    void SetUp() override {
        host.SetToneDevice({});
        host.SetStopPredicate([this] { return ctl.StopRequested(); });
        m.SetKitHost(&host);
    }
    void TearDown() override {
        ctl.Stop();
        ctl.Join();
        m.SetKitHost(nullptr);
    }

    Machine m;
    BreakpointList list{m};
    RunController ctl{m, list};
    DefaultKitHost host;
};

// Every command executes its instructions on the run thread, the single step
// and the first step of a run included.
TEST_F(RunThread, NoInstructionRunsOnTheCallersThread) {
    const struct {
        const char* name;
        std::function<bool(RunController&)> command;
    } commands[] = {
        {"DoStep", [](RunController& c) { return c.DoStep(); }},
        {"Run", [](RunController& c) { return c.Run(); }},
        {"StepOver", [](RunController& c) { return c.StepOver(); }},
        {"RunToAddress", [](RunController& c) { return c.RunToAddress(0x1001); }},
        {"StepOut", [](RunController& c) { return c.StepOut(); }},
        {"Animate", [](RunController& c) { return c.Animate(1); }},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        std::mutex mutex;
        std::set<std::thread::id> threads;
        RunController::Callbacks cb;
        cb.beforeStep = [&](Machine&) {
            std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
        };
        ctl.SetCallbacks(cb);
        m.PC = 0x1000;
        Load(m, 0x1000, {0x3C, 0x3C, 0x76}); // INR A; INR A; HLT
        ASSERT_TRUE(c.command(ctl));
        ctl.Join();
        std::lock_guard lock(mutex);
        ASSERT_FALSE(threads.empty());
        EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
        EXPECT_FALSE(ctl.IsBusy());
    }
}

// A single step into a long delay returns at once; Stop ends the wait and the
// step completes (PC after the CALL), leaving the controller ready.
TEST_F(RunThread, StopEndsAStepThatWaits) {
    m.PC = 0x2000;
    Load(m, 0x2000, {0xCD, 0x05, 0x00, 0x76}); // CALL 0005h; HLT
    m.A = 9;                                   // delay HL x 7 ms: minutes
    m.SetHL(0xFFFF);
    std::optional<std::optional<Diagnostic>> reported;
    std::mutex mutex;
    RunController::Callbacks cb;
    cb.onStepped = [&](const std::optional<Diagnostic>& e) {
        std::lock_guard lock(mutex);
        reported = e;
    };
    ctl.SetCallbacks(cb);
    ASSERT_TRUE(ctl.DoStep());
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(ctl.IsRunning()) << "the step waits in the delay";
    EXPECT_TRUE(ctl.IsRunThreadActive());
    EXPECT_FALSE(ctl.DoStep()) << "refused while a step is in progress";
    ctl.Stop();
    ASSERT_TRUE(WaitUntil([&] { return !ctl.IsBusy(); }));
    ctl.Join();
    EXPECT_EQ(m.PC, 0x2003);
    EXPECT_EQ(ctl.LastEnd().reason, RunEnd::Reason::None);
    std::lock_guard lock(mutex);
    ASSERT_TRUE(reported.has_value());
    EXPECT_FALSE(reported->has_value()) << "completed, no error";
}

// A failure that is not a Diagnostic, in a single step or in a run's first
// step, is an error stop like one in the run loop, and the controller is
// ready for the next command.
class ThrowingHost : public DefaultKitHost {
public:
    void Tone(int, int) override { throw std::runtime_error("no beeper"); }
};

TEST_F(RunThread, ForeignFailureInAStepIsAnErrorStop) {
    ThrowingHost throwing;
    m.SetKitHost(&throwing);
    const struct {
        const char* name;
        std::function<bool(RunController&)> command;
    } commands[] = {
        {"DoStep", [](RunController& c) { return c.DoStep(); }},
        {"Run", [](RunController& c) { return c.Run(); }},
        {"StepOver", [](RunController& c) { return c.StepOver(); }},
        {"RunToAddress", [](RunController& c) { return c.RunToAddress(0x3000); }},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        m.PC = 0x1000;
        Load(m, 0x1000, {0xCD, 0x05, 0x00, 0x3C, 0x76}); // CALL 0005h (beep); INR A; HLT
        m.A = 8;
        m.C = 0;
        bool started = false;
        EXPECT_NO_THROW(started = c.command(ctl));
        ASSERT_TRUE(started);
        ctl.Join();
        EXPECT_FALSE(ctl.IsBusy());
        ASSERT_TRUE(ctl.StepFailed());
        EXPECT_EQ(ctl.StepError()->GetKind(), Diagnostic::KindError);
        EXPECT_EQ(ctl.StepError()->GetMessage(), "PC = 4096 -  no beeper");
        EXPECT_TRUE(list.Breakpoints().empty()) << "no temporary breakpoint left";
    }
    // Ready again: the next step runs.
    m.PC = 0x1003;
    ASSERT_TRUE(ctl.DoStep());
    ctl.Join();
    EXPECT_FALSE(ctl.StepFailed());
    EXPECT_EQ(m.PC, 0x1004);
    m.SetKitHost(&host);
}

// The same failures raised by the run loop (after the first step), and one
// that is not even a std::exception, end the run as error stops at the PC of
// the failing instruction.
class ForeignThrowHost : public DefaultKitHost {
public:
    explicit ForeignThrowHost(bool standard) : standard_(standard) {}
    void Tone(int, int) override {
        if (standard_) throw std::runtime_error("no beeper");
        throw 42;
    }

private:
    bool standard_;
};

TEST_F(RunThread, ForeignFailureDuringARunIsAnErrorStop) {
    for (const bool standard : {true, false}) {
        SCOPED_TRACE(standard ? "std::exception" : "anything else");
        ForeignThrowHost throwing(standard);
        m.SetKitHost(&throwing);
        m.PC = 0x1000;
        Load(m, 0x1000, {0x00, 0xCD, 0x05, 0x00, 0x76}); // NOP; CALL 0005h (beep); HLT
        m.A = 8;
        m.C = 0;
        ASSERT_TRUE(ctl.Run());
        ctl.Join();
        EXPECT_FALSE(ctl.IsBusy());
        const RunEnd end = ctl.LastEnd();
        EXPECT_EQ(end.reason, RunEnd::Reason::MachineStop);
        ASSERT_TRUE(end.stop.has_value());
        EXPECT_EQ(end.stop->GetKind(), Diagnostic::KindError);
        EXPECT_EQ(end.stop->GetMessage(),
                  standard ? "PC = 4097 -  no beeper" : "PC = 4097 -  Unknown failure");
        EXPECT_EQ(end.steps, 1u);
        // A single step that fails the same way reports the same stop.
        ASSERT_TRUE(ctl.DoStep());
        ctl.Join();
        ASSERT_TRUE(ctl.StepFailed());
        EXPECT_EQ(ctl.StepError()->GetMessage(), end.stop->GetMessage());
        m.SetKitHost(&host);
    }
}

// While Run, Step Over, Step Out or Run to Address goes on, the published
// state keeps up with the machine, with or without a callback after every
// instruction, and shows memory without the breakpoint traps.
TEST_F(RunThread, TheSnapshotFollowsARunWhileItGoesOn) {
    const struct {
        const char* name;
        std::uint16_t pc;
        std::function<bool(RunController&)> command;
    } commands[] = {
        {"Run", 0x1000, [](RunController& c) { return c.Run(); }},
        {"StepOver", 0x2000, [](RunController& c) { return c.StepOver(); }},
        {"StepOut", 0x1000, [](RunController& c) { return c.StepOut(); }},
        {"RunToAddress", 0x1000, [](RunController& c) { return c.RunToAddress(0x3000); }},
    };
    for (bool observed : {false, true}) {
        for (const auto& c : commands) {
            SCOPED_TRACE(std::string(c.name) + (observed ? " observed" : " plain"));
            RunController::Callbacks cb;
            if (observed) cb.afterStep = [](Machine&) {};
            ctl.SetCallbacks(cb);
            list.ClearBreakpoints();
            m.PC = c.pc;
            m.SP = 0xFF00;
            m.SetHL(0);
            Load(m, 0x1000, {0x23, 0xC3, 0x00, 0x10}); // loop: INX H; JMP loop
            Load(m, 0x2000, {0xCD, 0x00, 0x10});       // CALL loop
            m.memory[0x1800] = 0x77;
            list.AddBreakpoint(0x1800, -1, true); // never reached
            ASSERT_TRUE(c.command(ctl));
            MachineSnapshot seen;
            std::uint16_t last = 0;
            int changes = 0;
            ASSERT_TRUE(WaitUntil([&] {
                ctl.CopySnapshot(seen);
                const auto hl = static_cast<std::uint16_t>(seen.H << 8 | seen.L);
                if (hl != last) ++changes;
                last = hl;
                return changes >= 3;
            })) << "the snapshot stays at HL "
                << last;
            EXPECT_TRUE(seen.PC == 0x1000 || seen.PC == 0x1001) << seen.PC;
            EXPECT_EQ(seen.memory[0x1800], 0x77) << "no trap in the published memory";
            ctl.Stop();
            ctl.Join();
            EXPECT_EQ(m.memory[0x1800], 0x77);
        }
    }
}

} // namespace
