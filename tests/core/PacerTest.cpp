#include "core/Pacer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

// A clock that only moves when told: SleepFor advances it by the slept time
// plus whatever oversleep the test asks for, and records every sleep.
class FakeClock final : public PaceClock {
public:
    nanoseconds Now() override { return now; }
    void SleepFor(nanoseconds d) override {
        sleeps.push_back(d);
        now += d + oversleep;
        oversleep = 0ns;
        if (onSleep) onSleep();
    }
    nanoseconds Slept() const {
        nanoseconds total{0};
        for (nanoseconds d : sleeps)
            total += d;
        return total;
    }

    nanoseconds now{1'000'000'000}; // not zero, so nothing counts on it
    nanoseconds oversleep{0};
    std::vector<nanoseconds> sleeps;
    std::function<void()> onSleep;
};

constexpr double Hz = 3'072'000.0;    // 3.072 MHz
constexpr std::uint64_t PerMs = 3072; // T-states in one millisecond

class PacerTest : public ::testing::Test {
protected:
    // Runs a chunk of T-states that takes exec of wall time, then paces.
    std::uint64_t Chunk(std::uint64_t tstates, nanoseconds exec = 10us, std::uint64_t steps = 0) {
        clock.now += exec;
        total += tstates;
        return pacer.Pace(total, steps ? steps : tstates / 7, go);
    }
    nanoseconds Wall() const { return clock.now - start; }

    FakeClock clock;
    Pacer pacer{Hz, clock};
    std::atomic<bool> go{true};
    std::uint64_t total = 5000; // a run need not start at 0
    nanoseconds start = clock.now;

    void SetUp() override { pacer.Anchor(total); }
};

TEST_F(PacerTest, SleepsUntilTheWallClockReachesTheSimulatedTimeInSlicesOfAMillisecond) {
    Chunk(PerMs * 5); // 5 ms of simulated time run in 10 us
    EXPECT_EQ(Wall(), 5ms);
    ASSERT_FALSE(clock.sleeps.empty());
    for (nanoseconds d : clock.sleeps)
        EXPECT_LE(d, Pacer::Slice);
    // Chunk after chunk the wall clock follows the count exactly.
    for (int i = 0; i < 100; ++i)
        Chunk(PerMs);
    EXPECT_EQ(Wall(), 105ms);
    EXPECT_EQ(pacer.Restarts(), 0u);
}

TEST_F(PacerTest, ALateWakeUpIsCaughtUpWithoutSleeping) {
    Chunk(PerMs);
    clock.oversleep = 4ms; // the next sleep ends 4 ms late
    Chunk(PerMs);
    EXPECT_EQ(Wall(), 6ms); // 2 ms simulated, 4 ms behind
    const std::size_t sleepsBefore = clock.sleeps.size();
    // The next three chunks (3 ms simulated, 30 us of wall time) do not sleep.
    for (int i = 0; i < 3; ++i)
        Chunk(PerMs);
    EXPECT_EQ(clock.sleeps.size(), sleepsBefore);
    // Then the run is on time again and keeps the original schedule.
    for (int i = 0; i < 10; ++i)
        Chunk(PerMs);
    EXPECT_EQ(Wall(), 15ms);
    EXPECT_EQ(pacer.Restarts(), 0u);
}

TEST_F(PacerTest, TimeSpentWaitingInAChunkIsNotMadeUpAfterwards) {
    for (int i = 0; i < 3; ++i)
        Chunk(PerMs);
    ASSERT_EQ(Wall(), 3ms);
    // A delay system call of 70 ms in the next chunk: 28 T-states of CALL
    // and RET, 70 ms of wall time.
    Chunk(28, 70ms, 2);
    EXPECT_EQ(pacer.Restarts(), 1u);
    const nanoseconds afterWait = Wall();
    // What follows is paced from the end of the wait: 10 ms later, not a
    // burst of 70 ms worth of instructions without a sleep.
    for (int i = 0; i < 10; ++i)
        Chunk(PerMs);
    EXPECT_EQ(Wall() - afterWait, 10ms);
}

TEST_F(PacerTest, FarBehindStartsAfreshInsteadOfRacing) {
    Chunk(PerMs);
    clock.oversleep = Pacer::MaxLag + 50ms; // a host suspended in a sleep
    Chunk(PerMs);
    Chunk(PerMs);
    EXPECT_EQ(pacer.Restarts(), 1u);
    const nanoseconds after = Wall();
    Chunk(PerMs * 4);
    EXPECT_EQ(Wall() - after, 4ms);
}

TEST_F(PacerTest, AClearedGoFlagEndsTheSleepWithinASlice) {
    int slices = 0;
    clock.onSleep = [&] {
        if (++slices == 3) go = false;
    };
    Chunk(PerMs * 1000); // a second of simulated time due
    EXPECT_EQ(slices, 3);
    EXPECT_LE(Wall(), 3ms + 10us);
}

TEST_F(PacerTest, ChunksAreAboutOneSliceOfSimulatedTime) {
    // 7 T-states an instruction at 3.072 MHz: 3072 / 7 instructions a ms.
    EXPECT_EQ(Chunk(7 * 700, 10us, 700), 438u);
    // 10 T-states an instruction: 307.
    EXPECT_EQ(Chunk(10 * 50, 10us, 50), 307u);
    // A chunk that ran nothing (stopped at once) keeps the size.
    EXPECT_EQ(Chunk(0, 10us, 0), 307u);
    // A very slow clock still runs one instruction at a time.
    FakeClock slow;
    Pacer crawl(100.0, slow);
    crawl.Anchor(0);
    EXPECT_EQ(crawl.Pace(40, 4, go), 1u);
    EXPECT_EQ(slow.Slept(), 400ms);
    for (nanoseconds d : slow.sleeps)
        EXPECT_LE(d, Pacer::Slice);
}

TEST_F(PacerTest, ACountSetBackRestartsThePace) {
    Chunk(PerMs * 2);
    total = 0; // the stopwatch was set to zero
    Chunk(PerMs);
    EXPECT_EQ(Wall(), 2ms + 10us); // no sleep for a time already past
    Chunk(PerMs);
    EXPECT_EQ(Wall(), 3ms + 10us);
}

TEST(ParseClockMHz, AcceptsPlainDecimalsInRangeAndRefusesTheRest) {
    struct Case {
        std::string text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"3.072", 3.072}, {"2", 2.0},     {"0.5", 0.5},       {"5.", 5.0}, {".5", 0.5},
        {"0.001", 0.001}, {"100", 100.0}, {"100.000", 100.0}, {"0", {}},   {"0.0009", {}},
        {"100.01", {}},   {"", {}},       {".", {}},          {"-1", {}},  {"+3", {}},
        {"3.0.1", {}},    {"1e3", {}},    {"nan", {}},        {"inf", {}}, {" 3", {}},
        {"3 ", {}},       {"3,072", {}},  {"3MHz", {}},       {"0x3", {}},
    };
    for (const Case& c : cases) {
        const auto v = ParseClockMHz(c.text);
        ASSERT_EQ(v.has_value(), c.value.has_value()) << "'" << c.text << "'";
        if (v) {
            EXPECT_DOUBLE_EQ(*v, *c.value) << "'" << c.text << "'";
        }
    }
}

} // namespace
