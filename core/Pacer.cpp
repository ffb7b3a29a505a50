#include "core/Pacer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <thread>

namespace {

class SteadyClock final : public PaceClock {
public:
    std::chrono::nanoseconds Now() override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
    void SleepFor(std::chrono::nanoseconds duration) override {
        std::this_thread::sleep_for(duration);
    }
};

} // namespace

PaceClock& SteadyPaceClock() {
    static SteadyClock clock;
    return clock;
}

std::optional<double> ParseClockMHz(std::string_view text) {
    // Digits with at most one decimal point: no sign, exponent, blanks,
    // "inf" or "nan", which from_chars would take.
    bool digit = false, point = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digit) return std::nullopt;
    double value = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // Written with more digits than a double holds, a bound still counts.
    constexpr double Tolerance = 1e-12;
    if (!(value >= MinClockMHz - Tolerance && value <= MaxClockMHz + Tolerance))
        return std::nullopt;
    return std::clamp(value, MinClockMHz, MaxClockMHz);
}

Pacer::Pacer(double hz, PaceClock& clock)
    : clock_(clock), nsPerTState_(1e9 / hz),
      tstatesPerSlice_(hz * std::chrono::duration<double>(Slice).count()) {}

void Pacer::Anchor(std::uint64_t tstates) {
    const std::chrono::nanoseconds now = clock_.Now();
    anchorTStates_ = lastTStates_ = tstates;
    anchorTime_ = lastMark_ = now;
}

void Pacer::Restart(std::uint64_t tstates, std::chrono::nanoseconds now) {
    ++restarts_;
    anchorTStates_ = tstates;
    anchorTime_ = now;
}

std::chrono::nanoseconds Pacer::TimeOf(std::uint64_t tstates) const {
    const double ns = static_cast<double>(tstates - anchorTStates_) * nsPerTState_;
    return anchorTime_ + std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(ns)));
}

std::uint64_t Pacer::Pace(std::uint64_t tstates, std::uint64_t steps, const std::atomic<bool>& go) {
    std::chrono::nanoseconds now = clock_.Now();
    if (tstates < lastTStates_) { // the count was set back: nothing to catch up
        Restart(tstates, now);
        lastTStates_ = tstates;
    }
    const std::uint64_t chunkTStates = tstates - lastTStates_;
    const auto simulated = std::chrono::nanoseconds(
        static_cast<std::int64_t>(static_cast<double>(chunkTStates) * nsPerTState_));
    if (now - lastMark_ > simulated + WaitSlack) {
        // The chunk waited (or the host is too slow for this clock): what it
        // did after the wait is on time from here.
        Restart(tstates, now);
    } else {
        const std::chrono::nanoseconds due = TimeOf(tstates);
        if (now - due > MaxLag) {
            Restart(tstates, now);
        } else {
            // Behind (a late wake-up): no sleep until the count is ahead again.
            while (now < due && go.load(std::memory_order_relaxed)) {
                clock_.SleepFor(std::min(Slice, due - now));
                now = clock_.Now();
            }
        }
    }
    lastTStates_ = tstates;
    lastMark_ = now;
    // About one slice of simulated time per chunk, at the last chunk's mix of
    // instructions; a chunk that did nothing keeps the size.
    if (steps > 0 && chunkTStates > 0) {
        const double perStep = static_cast<double>(chunkTStates) / static_cast<double>(steps);
        chunk_ = static_cast<std::uint64_t>(
            std::clamp(tstatesPerSlice_ / perStep, 1.0, static_cast<double>(MaxChunk)));
    }
    return chunk_;
}
