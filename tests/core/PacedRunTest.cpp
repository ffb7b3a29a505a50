#include "MachineTestSupport.h"
#include "tests/WaitUntil.h"

#include "core/BreakpointList.h"
#include "core/DefaultKitHost.h"
#include "core/RunController.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

using test::Load;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Runs at a kit clock through the same controller as the IDE and the CLI.
// Timings here are lower bounds (a paced run cannot be faster than its
// simulated time) or generous upper bounds on Stop; the accuracy of the pace
// is measured by the pacing benchmark.
class PacedRun : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // With a callback after every instruction (as the CLI's trace has)
        // the controller takes its instruction-by-instruction path.
        if (GetParam()) {
            RunController::Callbacks cb;
            cb.afterStep = [](Machine&) {};
            ctl.SetCallbacks(std::move(cb));
        }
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

TEST_P(PacedRun, TakesAtLeastItsSimulatedTime) {
    Load(m, 0, {0xC3, 0x00, 0x00}); // jmp 0: 10 T-states
    ctl.SetClock(1'000'000.0);
    ctl.SetStepLimit(5001); // the first, unpaced, then 50,000 T-states: 50 ms
    const auto start = Clock::now();
    ASSERT_TRUE(ctl.Run());
    ctl.Join();
    const double took = Ms(Clock::now() - start);
    EXPECT_EQ(ctl.LastEnd().reason, RunEnd::Reason::StepLimit);
    EXPECT_EQ(m.tstates, 50'010u);
    EXPECT_GE(took, 49.9);
}

TEST_P(PacedRun, StopEndsItAtOnceEvenWhenAnInstructionIsDueInSeconds) {
    Load(m, 0, {0xC3, 0x00, 0x00});
    ctl.SetClock(0.1); // 0.1 Hz: every jmp takes 100 seconds
    ASSERT_TRUE(ctl.Run());
    std::this_thread::sleep_for(30ms);
    ASSERT_TRUE(ctl.IsRunning());
    const auto stop = Clock::now();
    ctl.Stop();
    ctl.Join();
    // Far below the 100 s the next instruction is due in, and loose enough
    // for a loaded machine under a sanitizer.
    EXPECT_LT(Ms(Clock::now() - stop), 5000.0);
    EXPECT_EQ(ctl.LastEnd().reason, RunEnd::Reason::Stopped);
    EXPECT_LE(ctl.LastEnd().steps, 2u) << "the run was paced";
}

// A delay system call waits 70 ms of wall time for 28 T-states. What follows
// keeps its own pace after the wait instead of racing to make the wait up.
TEST_P(PacedRun, AWaitIsNotMadeUpWithABurst) {
    // mvi a,9; lxi h,10; call 5 (delay 10 x 7 ms); jmp $
    Load(m, 0, {0x3E, 0x09, 0x21, 0x0A, 0x00, 0xCD, 0x05, 0x00, 0xC3, 0x08, 0x00});
    ctl.SetClock(1'000'000.0);
    ctl.SetStepLimit(3 + 5000); // then 50,000 T-states of jmp: 50 ms
    const auto start = Clock::now();
    ASSERT_TRUE(ctl.Run());
    ctl.Join();
    const double took = Ms(Clock::now() - start);
    EXPECT_EQ(ctl.LastEnd().reason, RunEnd::Reason::StepLimit);
    EXPECT_GE(took, 70.0 + 49.0);
}

TEST_P(PacedRun, FullSpeedAgainOnceTheClockIsCleared) {
    Load(m, 0, {0xC3, 0x00, 0x00});
    ctl.SetClock(10.0);
    ctl.SetClock(0.0);
    EXPECT_EQ(ctl.Clock(), 0.0);
    ctl.SetStepLimit(1'000'000); // paced at 10 Hz this would take days
    ASSERT_TRUE(ctl.Run());
    EXPECT_TRUE(test::WaitUntil([&] { return !ctl.IsBusy(); }, 10s));
    ctl.Stop();
    ctl.Join();
    EXPECT_EQ(ctl.LastEnd().reason, RunEnd::Reason::StepLimit);
}

INSTANTIATE_TEST_SUITE_P(Paths, PacedRun, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Observed") : std::string("Plain");
                         });

} // namespace
