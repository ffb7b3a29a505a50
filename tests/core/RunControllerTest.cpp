/*
 * Tests drive the run controller on a test machine through runs, single steps, step over, step
 * out, run to address and animation, checking how each ends and what it leaves behind. The fixture
 * records the onFinished, onStopped and onStepped callbacks into a mutex-guarded list, since these
 * can arrive from the run thread while the test thread reads them. Most tests start the
 * controller, call Join to wait for the run thread, and then inspect LastEnd, the machine
 * registers, memory and the breakpoint list. ExpectIdleAndClean checks the shared rule that every
 * ended run leaves no trap opcode in memory and nothing armed for step out.
 */
#include "MachineTestSupport.h"

#include "core/BreakpointList.h"
#include "core/RunController.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using test::Load;
using namespace std::chrono_literals;

// One recorded callback: its name, the diagnostic code (0 when a step reports no error) and the
// silent flag of a stop.
struct Event {
    std::string what;
    int code = 0;
    bool silent = false;
};

class RunControllerTest : public ::testing::Test {
protected:
    // Callbacks are set before any test starts the controller, so no event from a run is missed.
    void SetUp() override {
        RunController::Callbacks cb;
        cb.onFinished = [this] { Record({"finished"}); };
        cb.onStopped = [this](const Diagnostic& e, bool silent) {
            Record({"stopped", e.GetCode(), silent});
        };
        // A step with no diagnostic is recorded with code 0, which tests use to tell a clean step
        // from a failed one.
        cb.onStepped = [this](const std::optional<Diagnostic>& e) {
            Record({"stepped", e ? e->GetCode() : 0});
        };
        ctl.SetCallbacks(std::move(cb));
    }
    void Record(Event e) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(e));
    }
    // Returns a copy taken under the lock, so callers can read it while the run thread may still
    // append.
    std::vector<Event> Events() {
        std::lock_guard lock(mutex);
        return events;
    }
    // Waits until the run thread is in its loop, then stops it.
    void StopAfterAWhile() {
        std::this_thread::sleep_for(20ms);
        ctl.Stop();
        ctl.Join();
    }
    // After every kind of end, each listed breakpoint's address must hold its saved byte again,
    // not the trap opcode.
    void ExpectIdleAndClean() {
        EXPECT_FALSE(ctl.IsRunning());
        EXPECT_FALSE(ctl.IsRunThreadActive());
        EXPECT_FALSE(ctl.IsBusy());
        EXPECT_EQ(m.stepOutArmed, 0u);
        for (const BreakpointEntry& e : list.Breakpoints())
            EXPECT_EQ(m.memory[e.address], e.savedByte) << "trap left at " << e.address;
    }

    Machine m;
    BreakpointList list{m};
    RunController ctl{m, list};
    std::mutex mutex;
    std::vector<Event> events;
};

// MVI A,5 and INR A count as 2 steps; the HLT at 0x1003 (4099) stops the run without counting and
// leaves PC on it, and onFinished is reported before onStopped.
TEST_F(RunControllerTest, RunToHaltReportsTheStop) {
    m.PC = 0x1000;
    Load(m, 0x1000, {0x3E, 0x05, 0x3C, 0x76}); // MVI A,5; INR A; HLT
    ASSERT_TRUE(ctl.Run());
    ctl.Join();
    const RunEnd end = ctl.LastEnd();
    EXPECT_EQ(end.reason, RunEnd::Reason::MachineStop);
    ASSERT_TRUE(end.stop);
    EXPECT_EQ(end.stop->GetMessage(), "PC = 4099 -   Halt executed");
    EXPECT_FALSE(end.silent);
    EXPECT_EQ(end.steps, 2u);
    EXPECT_EQ(m.A, 6);
    EXPECT_EQ(m.PC, 0x1003);
    const auto ev = Events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].what, "finished");
    EXPECT_EQ(ev[1].what, "stopped");
    EXPECT_EQ(ev[1].code, ErrCode::Halt);
    EXPECT_FALSE(ev[1].silent);
    ExpectIdleAndClean();
    // Resuming after HLT stops again at once.
    ASSERT_TRUE(ctl.Run());
    ctl.Join();
    EXPECT_TRUE(ctl.StepFailed());
    EXPECT_EQ(ctl.StepError()->GetCode(), ErrCode::Halt);
}

// Five NOPs take PC to 0x2005, where the enabled breakpoint stops the run after 5 steps; the INR A
// byte is put back while the disabled entry at 0x2003 is never armed.
TEST_F(RunControllerTest, BreakpointStopsSilentlyAndRestoresTheByte) {
    m.PC = 0x2000;
    Load(m, 0x2000, {0x00, 0x00, 0x00, 0x00, 0x00, 0x3C, 0x76});
    list.AddBreakpoint(0x2005, 4, true);
    list.AddBreakpoint(0x2003, 3, false); // disabled: never hit
    ASSERT_TRUE(ctl.Run());
    ctl.Join();
    const RunEnd end = ctl.LastEnd();
    ASSERT_TRUE(end.stop);
    EXPECT_EQ(end.stop->GetCode(), ErrCode::Breakpoint);
    EXPECT_TRUE(end.silent);
    EXPECT_EQ(end.steps, 5u);
    EXPECT_EQ(m.PC, 0x2005);
    EXPECT_EQ(m.memory[0x2005], 0x3C);
    EXPECT_EQ(list.Breakpoints().size(), 2u);
    ExpectIdleAndClean();
    EXPECT_TRUE(Events().back().silent);

    // Resuming executes the instruction at the breakpoint and runs on.
    ASSERT_TRUE(ctl.Run());
    ctl.Join();
    EXPECT_EQ(ctl.LastEnd().stop->GetCode(), ErrCode::Halt);
    EXPECT_EQ(m.A, 1);
}

// The breakpoint under PC is passed once: INR A runs and JMP returns to 0x1000, where the same
// breakpoint then stops the run with A = 1.
TEST_F(RunControllerTest, RunStartingOnABreakpointGoesPastItOnce) {
    m.PC = 0x1000;
    Load(m, 0x1000, {0x3C, 0xC3, 0x00, 0x10}); // INR A; JMP 1000h
    list.ToggleBreakpoint(0x1000);
    ASSERT_TRUE(ctl.Run());
    ctl.Join();
    EXPECT_EQ(ctl.LastEnd().stop->GetCode(), ErrCode::Breakpoint);
    EXPECT_EQ(m.A, 1);
    EXPECT_EQ(m.PC, 0x1000);
    ExpectIdleAndClean();
}

// Step over an instruction that is not a CALL stops silently on the next address through a
// temporary entry, which is removed again so the list stays empty.
TEST_F(RunControllerTest, StepOverAnOrdinaryInstruction) {
    m.PC = 0x1000;
    Load(m, 0x1000, {0x3C, 0x3C, 0x76});
    ASSERT_TRUE(ctl.StepOver());
    ctl.Join();
    EXPECT_EQ(ctl.LastEnd().stop->GetCode(), ErrCode::Breakpoint);
    EXPECT_TRUE(ctl.LastEnd().silent);
    EXPECT_EQ(m.PC, 0x1001);
    EXPECT_EQ(m.A, 1);
    EXPECT_TRUE(list.Breakpoints().empty());
    EXPECT_EQ(m.memory[0x1001], 0x3C);
}

// The CALL at 0x1000 returns to 0x1003, where the stop lands; the nested CALL inside the routine
// does not stop it early, and both INR A make A = 2.
TEST_F(RunControllerTest, StepOverACallStopsAfterTheReturn) {
    m.PC = 0x1000;
    Load(m, 0x1000, {0xCD, 0x00, 0x20, 0x76});
    Load(m, 0x2000, {0x3C, 0xCD, 0x00, 0x30, 0xC9});
    Load(m, 0x3000, {0x3C, 0xC9});
    ASSERT_TRUE(ctl.StepOver());
    ctl.Join();
    EXPECT_EQ(ctl.LastEnd().stop->GetCode(), ErrCode::Breakpoint);
    EXPECT_EQ(m.PC, 0x1003);
    EXPECT_EQ(m.A, 2);
    EXPECT_EQ(m.memory[0x1003], 0x76);
    EXPECT_TRUE(list.Breakpoints().empty());
    ExpectIdleAndClean();
}

TEST_F(RunControllerTest, StepOverOntoADisabledUserBreakpointKeepsIt) {
    m.PC = 0x1000;
    Load(m, 0x1000, {0x3C, 0x3C, 0x76});
    list.AddBreakpoint(0x1001, 12, false);
    ASSERT_TRUE(ctl.StepOver());
    ctl.Join();
    EXPECT_EQ(ctl.LastEnd().stop->GetCode(), ErrCode::Breakpoint);
    EXPECT_EQ(m.PC, 0x1001);
    ASSERT_EQ(list.Breakpoints().size(), 1u);
    EXPECT_EQ(list.Breakpoints()[0].line, 12);
    EXPECT_FALSE(list.Breakpoints()[0].enabled);
    EXPECT_EQ(m.memory[0x1001], 0x3C);
}

// HLT at PC makes the first step of step over fail: no run thread starts, so only a stepped event
// is recorded and the user's breakpoint at 0x1000 is left unarmed and unchanged.
TEST_F(RunControllerTest, FailedFirstStepStartsNothing) {
    m.PC = 0x1000;
    Load(m, 0x1000, {0x76});
    list.AddBreakpoint(0x1000, 5, true);
    ASSERT_TRUE(ctl.StepOver());
    ctl.Join();
    EXPECT_TRUE(ctl.StepFailed());
    ASSERT_TRUE(ctl.StepError());
    EXPECT_EQ(ctl.StepError()->GetMessage(), "PC = 4096 -   Halt executed");
    ASSERT_EQ(list.Breakpoints().size(), 1u);
    EXPECT_EQ(list.Breakpoints()[0].line, 5);
    EXPECT_EQ(m.memory[0x1000], 0x76);
    ASSERT_EQ(Events().size(), 1u) << "no run: no finished or stopped report";
    EXPECT_EQ(Events()[0].what, "stepped");
    EXPECT_EQ(Events()[0].code, ErrCode::Halt);
    EXPECT_FALSE(ctl.IsBusy());

    // 0xCB is not a valid opcode here, so RunToAddress also fails on its first step and adds no
    // temporary entry for 0x1234.
    m.memory[0x1000] = 0xCB;
    ASSERT_TRUE(ctl.RunToAddress(0x1234));
    ctl.Join();
    EXPECT_EQ(ctl.StepError()->GetMessage(), "PC = 4096 -  Illegal Instruction ");
    EXPECT_EQ(ctl.StepError()->GetKind(), 1);
    EXPECT_EQ(list.Breakpoints().size(), 1u);
}

// Neither StepInto nor DoStep writes traps, so both INR A execute although breakpoints sit on both
// addresses and memory still holds 0x3C.
TEST_F(RunControllerTest, SingleStepNeverArmsBreakpoints) {
    m.PC = 0x1000;
    Load(m, 0x1000, {0x3C, 0x3C});
    list.ToggleBreakpoint(0x1000);
    list.ToggleBreakpoint(0x1001);
    EXPECT_TRUE(ctl.StepInto());
    ctl.Join();
    EXPECT_TRUE(ctl.DoStep());
    ctl.Join();
    EXPECT_EQ(m.A, 2);
    EXPECT_EQ(m.PC, 0x1002);
    EXPECT_FALSE(ctl.IsRunning());
    EXPECT_EQ(m.memory[0x1000], 0x3C);
    ASSERT_EQ(Events().size(), 2u);
    EXPECT_EQ(Events()[1].what, "stepped");
    EXPECT_EQ(Events()[1].code, 0);
}

// Ten INR A instructions run from 0x1000 until the temporary stop at 0x100A, giving A = 10, and
// the temporary entry is removed afterwards.
TEST_F(RunControllerTest, RunToAddress) {
    m.PC = 0x1000;
    for (int i = 0; i < 16; ++i)
        m.memory[0x1000 + i] = 0x3C;
    m.memory[0x1010] = 0x76;
    ASSERT_TRUE(ctl.RunToAddress(0x100A));
    ctl.Join();
    EXPECT_EQ(m.PC, 0x100A);
    EXPECT_EQ(m.A, 10);
    EXPECT_TRUE(list.Breakpoints().empty());
    EXPECT_EQ(m.memory[0x100A], 0x3C);
}

// Animate(1) ignores the breakpoint at 0x2001 and refreshes once per executed instruction: CALL,
// INR, INR and RET make 4, and the HLT ends the run.
TEST_F(RunControllerTest, AnimateAndStepOutRunThroughBreakpoints) {
    m.PC = 0x1000;
    Load(m, 0x1000, {0xCD, 0x00, 0x20, 0x76});
    Load(m, 0x2000, {0x3C, 0x3C, 0xC9});
    list.ToggleBreakpoint(0x2001);
    int refreshes = 0;
    RunController::Callbacks cb;
    cb.onRefresh = [&] { ++refreshes; };
    ctl.SetCallbacks(cb);
    ASSERT_TRUE(ctl.Animate(1));
    ctl.Join();
    EXPECT_EQ(ctl.LastEnd().stop->GetCode(), ErrCode::Halt);
    EXPECT_EQ(refreshes, 4);
    EXPECT_EQ(m.A, 2);

    // PC, SP and callDepth are reset for a fresh CALL; DoStep enters the routine, and StepOut runs
    // its two INR A and the RET through the breakpoint, ending silently at 0x1003 with A = 4.
    m.PC = 0x1000;
    m.SP = 0xFFEE;
    m.callDepth = 0;
    ASSERT_TRUE(ctl.DoStep()); // into the routine
    ctl.Join();
    ASSERT_TRUE(ctl.StepOut());
    ctl.Join();
    EXPECT_EQ(ctl.LastEnd().stop->GetCode(), ErrCode::StepOutDone);
    EXPECT_TRUE(ctl.LastEnd().silent);
    EXPECT_EQ(m.PC, 0x1003);
    EXPECT_EQ(m.A, 4);
    ExpectIdleAndClean();
}

// The routine at 0x2000 jumps to itself, so the step out never completes; stopping it must also
// clear the step out request, or the later Run would end early at the return.
TEST_F(RunControllerTest, StepOutThenStopLeavesNothingArmed) {
    m.PC = 0x1000;
    Load(m, 0x1000, {0xCD, 0x00, 0x20, 0x76});
    Load(m, 0x2000, {0xC3, 0x00, 0x20}); // loops until patched
    ASSERT_TRUE(ctl.DoStep());
    ctl.Join();
    ASSERT_TRUE(ctl.StepOut());
    StopAfterAWhile();
    EXPECT_EQ(ctl.LastEnd().reason, RunEnd::Reason::Stopped);
    EXPECT_EQ(m.stepOutArmed, 0u);
    // With the routine patched to RET, a plain Run returns to 0x1003 and ends on the HLT rather
    // than with StepOutDone.
    m.memory[0x2000] = 0xC9; // now the routine returns
    ASSERT_TRUE(ctl.Run());
    ctl.Join();
    EXPECT_EQ(ctl.LastEnd().stop->GetCode(), ErrCode::Halt);
}

// A breakpoint at 0x3000 stays armed throughout because the loop never reaches it; while the run
// is active, DoStep and Run are refused.
TEST_F(RunControllerTest, StopFromAnotherThreadEndsAnArmedRun) {
    m.PC = 0x1000;
    Load(m, 0x1000, {0x3C, 0xC3, 0x00, 0x10});
    m.memory[0x3000] = 0x77;
    list.ToggleBreakpoint(0x3000); // never reached, armed all along
    ASSERT_TRUE(ctl.Run());
    EXPECT_TRUE(ctl.IsRunning());
    EXPECT_FALSE(ctl.DoStep()); // refused during a run
    EXPECT_FALSE(ctl.Run());
    // Stop and Join are called from another thread; a stopped run reports only onFinished, with no
    // onStopped event, and puts 0x77 back at 0x3000.
    std::thread stopper([this] { StopAfterAWhile(); });
    stopper.join();
    EXPECT_EQ(ctl.LastEnd().reason, RunEnd::Reason::Stopped);
    EXPECT_GT(ctl.LastEnd().steps, 0u);
    EXPECT_EQ(m.memory[0x3000], 0x77);
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_EQ(Events()[0].what, "finished");
    ExpectIdleAndClean();
}

// Sixty-four INR A give the run room; a 60000 delay between animated steps would make the test
// slow if Stop did not cut the wait short.
TEST_F(RunControllerTest, StopTakesEffectBeforeTheNextInstruction) {
    m.PC = 0x1000;
    for (int i = 0; i < 64; ++i)
        m.memory[0x1000 + i] = 0x3C; // INR A
    std::mutex refreshMutex;
    std::condition_variable refreshed;
    int count = 0;
    MachineSnapshot seen;
    RunController::Callbacks cb;
    cb.onRefresh = [&] {
        std::lock_guard lock(refreshMutex);
        ++count;
        refreshed.notify_all();
    };
    ctl.SetCallbacks(cb);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(ctl.Animate(60000)); // the stop cuts the delay short
    {
        std::unique_lock lock(refreshMutex);
        refreshed.wait(lock, [&] { return count == 1; });
    }
    // The snapshot read right after the first refresh must already show that step: A = 1 and PC =
    // 0x1001.
    ctl.CopySnapshot(seen); // published before the refresh
    EXPECT_EQ(seen.A, 1);
    EXPECT_EQ(seen.PC, 0x1001);
    ctl.Stop();
    ctl.Join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    EXPECT_EQ(ctl.LastEnd().reason, RunEnd::Reason::Stopped);
    EXPECT_EQ(ctl.LastEnd().steps, 1u);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(m.A, 1);
    EXPECT_EQ(m.PC, 0x1001);
}

// The loop alternates INR A and JMP, so 11 steps are 6 INR and 5 JMP, giving A = 6.
TEST_F(RunControllerTest, StepLimitEndsTheRunCleanly) {
    m.PC = 0x1000;
    Load(m, 0x1000, {0x3C, 0xC3, 0x00, 0x10});
    list.ToggleBreakpoint(0x2000);
    ctl.SetStepLimit(11);
    ASSERT_TRUE(ctl.Run());
    ctl.Join();
    EXPECT_EQ(ctl.LastEnd().reason, RunEnd::Reason::StepLimit);
    EXPECT_EQ(ctl.LastEnd().steps, 11u);
    EXPECT_EQ(m.A, 6);
    EXPECT_FALSE(ctl.IsRunning());
    ExpectIdleAndClean();

    // A step limit of 0 refuses the run outright: Run returns false, records a StepLimit end with
    // 0 steps and executes nothing.
    ctl.SetStepLimit(0);
    EXPECT_FALSE(ctl.Run());
    EXPECT_EQ(ctl.LastEnd().reason, RunEnd::Reason::StepLimit);
    EXPECT_EQ(ctl.LastEnd().steps, 0u);
    EXPECT_EQ(m.A, 6);
}

// An observer that keeps up with the machine (the simulator window's LED
// digits) is told after the single step and after every chunk of a run, the
// last one included, but not after every instruction: the run stays on its
// fast path.
TEST_F(RunControllerTest, ChunkObserverSeesTheRunWithoutSlowingEveryInstruction) {
    // Atomics are needed because afterChunk runs on the run thread while the test reads them.
    std::atomic<int> calls{0};
    std::atomic<std::uint64_t> lastSeen{0};
    RunController::Callbacks cb;
    cb.afterChunk = [&](Machine& machine) {
        ++calls;
        lastSeen = machine.tstates;
    };
    ctl.SetCallbacks(cb);
    m.PC = 0x1000;
    Load(m, 0x1000, {0x23, 0xC3, 0x00, 0x10}); // loop: INX H; JMP loop

    // A single step runs one INX H, counted here as 6 T-states, and calls the observer exactly
    // once.
    ASSERT_TRUE(ctl.DoStep());
    ctl.Join();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(lastSeen, 6u);

    // The run starts on the JMP at 0x1001, so 2,000,001 steps are 1,000,001 JMPs at 10 T-states
    // and 1,000,000 INXs at 6 T-states; fewer than 20,000 calls shows it is reported per chunk,
    // not per instruction.
    constexpr std::uint64_t kLimit = 2'000'001;
    calls = 0;
    ctl.SetStepLimit(kLimit);
    ASSERT_TRUE(ctl.Run());
    ctl.Join();
    EXPECT_EQ(ctl.LastEnd().reason, RunEnd::Reason::StepLimit);
    EXPECT_GE(calls, 2) << "the first step and at least one chunk";
    EXPECT_LT(static_cast<std::uint64_t>(calls), kLimit / 100);
    EXPECT_EQ(lastSeen, m.tstates) << "the last chunk is reported too";
    // The step's INX, then the run from the JMP: one JMP more than INX.
    EXPECT_EQ(m.tstates, 6u + 10u * (kLimit / 2 + 1) + 6u * (kLimit / 2));
}

// The short sleep lets the run thread enter its loop with 0x3000 armed before the edits arrive.
TEST_F(RunControllerTest, EditingBreakpointsDuringAnArmedRun) {
    m.PC = 0x1000;
    Load(m, 0x1000, {0x3C, 0xC3, 0x00, 0x10});
    m.memory[0x3000] = 0x77;
    list.ToggleBreakpoint(0x3000);
    ASSERT_TRUE(ctl.Run());
    std::this_thread::sleep_for(10ms);
    // Removing an armed entry puts its byte back.
    ctl.EditBreakpoints([](BreakpointList& l) { l.RemoveBreakpoint(0x3000); });
    EXPECT_EQ(m.memory[0x3000], 0x77);
    EXPECT_TRUE(ctl.IsRunning());
    // A breakpoint added on the loop stops the run there.
    ctl.EditBreakpoints([](BreakpointList& l) { l.AddBreakpoint(0x1000, 1, true); });
    ctl.Join();
    EXPECT_EQ(ctl.LastEnd().stop->GetCode(), ErrCode::Breakpoint);
    EXPECT_EQ(m.PC, 0x1000);
    EXPECT_EQ(m.memory[0x1000], 0x3C);
    ExpectIdleAndClean();
}

// A second controller on the same machine and list runs the self-loop at 0x1000; its destructor
// must end the run and restore the byte at the armed 0x1003.
TEST_F(RunControllerTest, DestroyingTheControllerEndsTheRun) {
    m.PC = 0x1000;
    Load(m, 0x1000, {0xC3, 0x00, 0x10});
    list.ToggleBreakpoint(0x1003);
    {
        RunController other(m, list);
        ASSERT_TRUE(other.Run());
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(m.memory[0x1003], 0x00);
}

// A = 0xFF selects no service, so the CALL 0005h at 0x1001 (4097) fails and is reported as a
// non-silent stop after onFinished.
TEST_F(RunControllerTest, SystemCallFailureIsShown) {
    m.PC = 0x1000;
    Load(m, 0x1000, {0x00, 0xCD, 0x05, 0x00});
    m.A = 0xFF; // no such service
    ASSERT_TRUE(ctl.Run());
    ctl.Join();
    const auto ev = Events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[1].code, ErrCode::BadSystemCall);
    EXPECT_FALSE(ev[1].silent);
    EXPECT_EQ(ctl.LastEnd().stop->GetMessage(), "PC = 4097 -   Bad System Call ");
}

} // namespace

#include "core/DefaultKitHost.h"

namespace {

// A keypad prompt keeps the run thread waiting for the window thread; the
// window can still edit breakpoints meanwhile.
TEST_F(RunControllerTest, EditingBreakpointsWhileAKitServiceWaits) {
    // The keypad service blocks on the run thread until the test answers; EnterBlockingWait and
    // LeaveBlockingWait bracket that wait so that EditBreakpoints can go ahead meanwhile.
    DefaultKitHost host;
    std::mutex keyMutex;
    std::condition_variable keyCv;
    bool asked = false, answered = false;
    host.SetKeypad([&](const std::string&, const std::string&, int, int, int& value) {
        ctl.EnterBlockingWait();
        {
            std::unique_lock lock(keyMutex);
            asked = true;
            keyCv.notify_all();
            keyCv.wait(lock, [&] { return answered; });
        }
        ctl.LeaveBlockingWait();
        value = 7;
        return true;
    });
    m.SetKitHost(&host);
    m.PC = 0x1000;
    // NOP; MVI A,5; CALL 0005h (one key into A); STA 3000h; JMP 1008h (spins)
    Load(m, 0x1000, {0x00, 0x3E, 0x05, 0xCD, 0x05, 0x00, 0x32, 0x00, 0x30, 0xC3, 0x09, 0x10});
    // The breakpoint at 0x2000 is armed during the wait, so removing it must restore 0x77 while
    // the run is still inside the service.
    m.memory[0x2000] = 0x77;
    list.ToggleBreakpoint(0x2000);
    ASSERT_TRUE(ctl.Run());
    {
        std::unique_lock lock(keyMutex);
        keyCv.wait(lock, [&] { return asked; });
    }
    // Would wait forever for the next instruction without the blocking-wait hook.
    ctl.EditBreakpoints([](BreakpointList& l) {
        l.RemoveBreakpoint(0x2000);
        l.AddBreakpoint(0x1009, 2, true);
    });
    EXPECT_EQ(m.memory[0x2000], 0x77);
    {
        std::lock_guard lock(keyMutex);
        answered = true;
    }
    keyCv.notify_all();
    // After the answer, value 7 goes into A and STA stores it at 0x3000; the run then stops on the
    // breakpoint added at 0x1009, whose JMP byte 0xC3 is put back.
    ctl.Join();
    m.SetKitHost(nullptr);
    ASSERT_TRUE(ctl.LastEnd().stop);
    EXPECT_EQ(ctl.LastEnd().stop->GetCode(), ErrCode::Breakpoint);
    EXPECT_EQ(m.PC, 0x1009);
    EXPECT_EQ(m.memory[0x3000], 7);
    EXPECT_EQ(m.memory[0x1009], 0xC3);
    ExpectIdleAndClean();
}

// A system call that waits publishes the state first: a reader sees the
// program on its CALL with the T-states of everything before it, not the
// state of the run's start.
TEST_F(RunControllerTest, StateIsPublishedBeforeASystemCallWaits) {
    // This keypad service waits without the blocking-wait hooks; the published state must come
    // from the controller's onWait before the service is entered.
    DefaultKitHost host;
    std::mutex keyMutex;
    std::condition_variable keyCv;
    bool asked = false, answered = false;
    host.SetKeypad([&](const std::string&, const std::string&, int, int, int& value) {
        std::unique_lock lock(keyMutex);
        asked = true;
        keyCv.notify_all();
        keyCv.wait(lock, [&] { return answered; });
        value = 3;
        return true;
    });
    std::atomic<int> waits{0};
    RunController::Callbacks cb;
    cb.onWait = [&] { ++waits; };
    ctl.SetCallbacks(cb);
    m.SetKitHost(&host);
    m.PC = 0x1000;
    // MVI B,50; loop: DCR B; JNZ loop; MVI A,5; CALL 0005h (one key); HLT
    Load(m, 0x1000, {0x06, 0x32, 0x05, 0xC2, 0x02, 0x10, 0x3E, 0x05, 0xCD, 0x05, 0x00, 0x76});
    ASSERT_TRUE(ctl.Run());
    {
        std::unique_lock lock(keyMutex);
        ASSERT_TRUE(keyCv.wait_for(lock, 10s, [&] { return asked; }));
    }
    MachineSnapshot seen;
    ctl.CopySnapshot(seen);
    // onWait fires once, for the CALL at 0x1008, after the loop has brought B to 0 and MVI has set
    // A to 5.
    EXPECT_EQ(waits.load(), 1);
    EXPECT_EQ(seen.PC, 0x1008);
    EXPECT_EQ(seen.B, 0);
    EXPECT_EQ(seen.A, 5);
    // 7 + 50 x 4 + 49 x 10 + 7 + 7
    EXPECT_EQ(seen.tstates, 711u);
    {
        std::lock_guard lock(keyMutex);
        answered = true;
    }
    keyCv.notify_all();
    ctl.Join();
    m.SetKitHost(nullptr);
    // The keypad answer 3 reaches A, and the HLT after the CALL ends the run.
    EXPECT_EQ(ctl.LastEnd().stop->GetCode(), ErrCode::Halt);
    EXPECT_EQ(m.A, 3);
    EXPECT_EQ(m.tstates, 711u + 28u) << "the system call counts as CALL and RET";
}

// A tone and a delay are waits the machine is published for, unless the host
// skips them (--no-delay): then nothing waits and nothing is published, which
// would otherwise copy the whole machine on every such call.
TEST_F(RunControllerTest, SkippedDelaysAreNoWaits) {
    // Each pass builds a fresh host, and SetToneDevice with an empty name is used for the tone
    // call; the 7 ms delay and the tone are two waits only when delays are not skipped.
    for (const bool noDelay : {false, true}) {
        DefaultKitHost host;
        host.SetNoDelay(noDelay);
        host.SetToneDevice("");
        std::atomic<int> waits{0};
        RunController::Callbacks cb;
        cb.onWait = [&] { ++waits; };
        ctl.SetCallbacks(cb);
        m.SetKitHost(&host);
        m.PC = 0x1000;
        // MVI A,9; LXI H,1; CALL 0005h (7 ms); MVI A,8; MVI C,0; CALL 0005h (tone); HLT
        Load(m, 0x1000,
             {0x3E, 0x09, 0x21, 0x01, 0x00, 0xCD, 0x05, 0x00, 0x3E, 0x08, 0x0E, 0x00, 0xCD, 0x05,
              0x00, 0x76});
        ASSERT_TRUE(ctl.Run());
        ctl.Join();
        // The host is detached before it goes out of scope at the end of each pass, so the machine
        // keeps no pointer to a destroyed host.
        m.SetKitHost(nullptr);
        EXPECT_EQ(ctl.LastEnd().stop->GetCode(), ErrCode::Halt);
        EXPECT_EQ(waits.load(), noDelay ? 0 : 2) << "no delay: " << noDelay;
    }
}

} // namespace

// ---- conditional breakpoints ---------------------------------------------------------

namespace {

// Compiles a condition in which COUNT names address 0x3000; a compile error fails the test with
// its text and returns null.
std::shared_ptr<const WatchExpression> Condition(const char* text) {
    WatchExpressionError error;
    auto e = WatchExpression::Compile(text, {{"COUNT", 0x3000}}, error);
    EXPECT_TRUE(e) << error.Text();
    return e ? std::make_shared<const WatchExpression>(*e) : nullptr;
}

// MVI A,0; loop: INR A; STA COUNT; CPI 20; JNZ loop; HLT
void LoadCountingLoop(Machine& m) {
    // Loop layout: MVI at 0x1000, INR A at 0x1002, STA at 0x1003, CPI at 0x1006, JNZ at 0x1008 and
    // HLT at 0x100B; the loop ends once A reaches 20.
    m.PC = 0x1000;
    m.memory[0x3000] = 0;
    Load(m, 0x1000, {0x3E, 0x00, 0x3C, 0x32, 0x00, 0x30, 0xFE, 20, 0xC2, 0x02, 0x10, 0x76});
}

} // namespace

// Conditions are evaluated at 0x1002 before INR A runs, so A there is the count of finished
// passes, and hit targets count only hits where the condition holds.
TEST_F(RunControllerTest, ConditionalBreakpointsStopWhereTheirConditionHolds) {
    const struct {
        const char* condition;
        unsigned hitTarget;
        bool stops;
        int a; // A where the run ends
    } cases[] = {
        {"A == 7", 0, true, 7},    // at INR A of the 8th pass
        {"A == 50", 0, false, 20}, // never holds: runs to the HLT
        {"[COUNT] >= 12", 0, true, 12},
        {"", 10, true, 9},                // the 10th hit, no condition
        {"A > 3", 2, true, 5},            // the 2nd hit where A > 3
        {"A > 3", 30, false, 20},         // fewer hits than the target
        {"10 / (A - 4)", 0, true, 0},     // the first hit divides by -4: true
        {"1 / (A - 4) == 7", 0, true, 4}, // no value: stops where it has none
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.condition);
        // Each case resets the machine and clears the list, so hit counts and A start again from
        // zero.
        m.Reset();
        LoadCountingLoop(m);
        list.ClearBreakpoints();
        list.AddBreakpoint(0x1002, 1, true);
        list.SetCondition(0x1002, *c.condition ? Condition(c.condition) : nullptr, c.hitTarget);
        ASSERT_TRUE(ctl.Run());
        ctl.Join();
        const RunEnd end = ctl.LastEnd();
        ASSERT_TRUE(end.stop);
        EXPECT_EQ(end.stop->GetCode(), c.stops ? ErrCode::Breakpoint : ErrCode::Halt);
        EXPECT_EQ(m.A, c.a);
        EXPECT_EQ(m.PC, c.stops ? 0x1002 : 0x100B);
        ExpectIdleAndClean();
        EXPECT_EQ(m.memory[0x1002], 0x3C);
    }
}

// A condition that never holds makes every pass through the trap execute its instruction once: 1
// MVI plus 20 passes of 4 give 81 steps, and no hit is counted.
TEST_F(RunControllerTest, PassedTrapsCountTheirInstructionsOnce) {
    LoadCountingLoop(m);
    list.AddBreakpoint(0x1002, 1, true);
    list.SetCondition(0x1002, Condition("A == 99"), 0);
    ASSERT_TRUE(ctl.Run());
    ctl.Join();
    // MVI, 20 passes of four instructions, HLT not counted.
    EXPECT_EQ(ctl.LastEnd().steps, 1u + 20u * 4u);
    EXPECT_EQ(m.memory[0x3000], 20);
    EXPECT_EQ(list.Breakpoints()[0].hits, 0u);
}

// The user's entry at 0x1006 has a condition that never holds, yet the plain temporary entry of
// RunToAddress stops the first time CPI is reached, with A = 1.
TEST_F(RunControllerTest, APlainEntryAtTheAddressStillStops) {
    LoadCountingLoop(m);
    list.AddBreakpoint(0x1006, 1, true);
    list.SetCondition(0x1006, Condition("A == 99"), 0);
    ASSERT_TRUE(ctl.RunToAddress(0x1006)); // its temporary entry is plain
    ctl.Join();
    EXPECT_EQ(ctl.LastEnd().stop->GetCode(), ErrCode::Breakpoint);
    EXPECT_EQ(m.PC, 0x1006);
    EXPECT_EQ(m.A, 1);
    ExpectIdleAndClean();
}

// With no condition, the third arrival at 0x1002 stops with A = 2; later hits exceed the target of
// 3 and do not stop, so the second Run reaches the HLT.
TEST_F(RunControllerTest, HitCountStopsOnceThenRunsOn) {
    LoadCountingLoop(m);
    list.AddBreakpoint(0x1002, 1, true);
    list.SetCondition(0x1002, nullptr, 3);
    ASSERT_TRUE(ctl.Run());
    ctl.Join();
    EXPECT_EQ(m.A, 2);
    ASSERT_TRUE(ctl.Run()); // the count goes on past its target
    ctl.Join();
    EXPECT_EQ(ctl.LastEnd().stop->GetCode(), ErrCode::Halt);
    // ResetHits restarts the count, so the same target stops again at A = 2 on a reset machine.
    list.ResetHits();
    m.Reset();
    LoadCountingLoop(m);
    ASSERT_TRUE(ctl.Run());
    ctl.Join();
    EXPECT_EQ(m.A, 2);
}
