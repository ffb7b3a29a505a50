#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

// The wall clock a Pacer reads and sleeps on; tests hand it one of their own.
class PaceClock {
public:
    virtual ~PaceClock() = default;
    virtual std::chrono::nanoseconds Now() = 0;
    virtual void SleepFor(std::chrono::nanoseconds duration) = 0;
};

// std::chrono::steady_clock and a real sleep.
PaceClock& SteadyPaceClock();

// The kit clocks a user may choose, in MHz.
inline constexpr double MinClockMHz = 0.001;
inline constexpr double MaxClockMHz = 100.0;
inline constexpr double KitClockMHz = 3.072; // the trainer kit's crystal / 2

// A clock in MHz as the user writes it ("3.072", "2", "0.5"): a plain decimal
// number within [MinClockMHz, MaxClockMHz]; nullopt otherwise.
std::optional<double> ParseClockMHz(std::string_view text);

// Keeps a run's simulated time (its T-states at the chosen clock) in step
// with the wall clock. The run loop calls Pace between chunks of
// instructions; Pace sleeps until the wall clock has caught up with the
// T-state count and says how many instructions the next chunk may take, so
// that chunks stay about one Slice of simulated time long.
//
// A run that falls behind (a late wake-up, a busy host) catches up by not
// sleeping until it is on time again. Time the run spent waiting inside a
// chunk (a delay, a tone, a serial byte, the keypad, a held breakpoint edit)
// is not simulated time: it is never made up afterwards with a burst of
// instructions; the pace starts afresh from the end of the wait.
class Pacer {
public:
    // Longest sleep between two looks at the run's go flag.
    static constexpr std::chrono::nanoseconds Slice = std::chrono::milliseconds(1);
    // A chunk whose wall time exceeds its simulated time by more than this
    // waited for something (or the host cannot keep up): start afresh.
    static constexpr std::chrono::nanoseconds WaitSlack = std::chrono::milliseconds(2);
    // Further behind than this is not caught up (a suspended host); less is,
    // even when a loaded host woke the run a tenth of a second late.
    static constexpr std::chrono::nanoseconds MaxLag = std::chrono::seconds(1);
    static constexpr std::uint64_t MaxChunk = 1 << 16;

    // hz > 0.
    explicit Pacer(double hz, PaceClock& clock = SteadyPaceClock());

    // The run's simulated time starts now, at tstates.
    void Anchor(std::uint64_t tstates);

    // After a chunk of steps instructions that brought the count to tstates:
    // sleeps in slices of at most Slice until the wall clock reaches the
    // count's time, or until go clears. Returns the next chunk's size.
    std::uint64_t Pace(std::uint64_t tstates, std::uint64_t steps, const std::atomic<bool>& go);

    // How often the pace started afresh after a wait or a lag (Anchor not
    // counted).
    std::uint64_t Restarts() const { return restarts_; }

private:
    void Restart(std::uint64_t tstates, std::chrono::nanoseconds now);
    std::chrono::nanoseconds TimeOf(std::uint64_t tstates) const;

    PaceClock& clock_;
    double nsPerTState_;
    double tstatesPerSlice_;
    std::uint64_t anchorTStates_ = 0;
    std::chrono::nanoseconds anchorTime_{0};
    std::uint64_t lastTStates_ = 0;
    std::chrono::nanoseconds lastMark_{0}; // when the previous chunk started
    std::uint64_t chunk_ = 1;
    std::uint64_t restarts_ = 0;
};
