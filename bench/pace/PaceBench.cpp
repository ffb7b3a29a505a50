// Real-time pacing: a delay loop run at the kit's 3.072 MHz for 1, 2 and 5
// seconds of simulated time, through the run controller as Run drives it,
// plain and with a callback after every instruction (the path of the CLI's
// trace). The iteration time is the wall time; the counters give the
// simulated time and the deviation of the wall clock from it in percent
// (positive: the run took longer than on the kit).
//
//   build/bench/orvanta_pace_bench
#include "core/BreakpointList.h"
#include "core/Machine.h"
#include "core/RunController.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

constexpr double KitHz = 3'072'000.0;

// 0000  loop: lxi d,0ffffh     10
// 0003  inner: dcx d            6
//              mov a,d          4
//              ora e            4
//              jnz inner       10 / 7
//              jmp loop        10
constexpr std::uint8_t kDelayLoop[] = {0x11, 0xFF, 0xFF, 0x1B, 0x7A, 0xB3,
                                       0xC2, 0x03, 0x00, 0xC3, 0x00, 0x00};

void BM_PacedDelayLoop(benchmark::State& state) {
    const auto simulatedMs = static_cast<double>(state.range(0));
    const bool observed = state.range(1) != 0;
    double wallMs = 0, pacedMs = 0;
    for (auto _ : state) {
        auto machine = std::make_unique<Machine>();
        BreakpointList breakpoints(*machine);
        RunController controller(*machine, breakpoints);
        std::memcpy(machine->memory, kDelayLoop, sizeof kDelayLoop);
        if (observed) {
            RunController::Callbacks callbacks;
            callbacks.afterStep = [](Machine& m) { benchmark::DoNotOptimize(m.A); };
            controller.SetCallbacks(std::move(callbacks));
        }
        // Six T-states an instruction on average in the inner loop.
        controller.SetStepLimit(static_cast<std::uint64_t>(simulatedMs * KitHz / 1000.0 / 6.0));
        controller.SetClock(KitHz);
        const auto start = std::chrono::steady_clock::now();
        controller.Run();
        controller.Join();
        const auto wall = std::chrono::steady_clock::now() - start;
        wallMs = std::chrono::duration<double, std::milli>(wall).count();
        // The first instruction runs before the pace starts.
        pacedMs = static_cast<double>(machine->tstates - 10) * 1000.0 / KitHz;
        state.SetIterationTime(wallMs / 1000.0);
    }
    state.counters["simulated_ms"] = pacedMs;
    state.counters["wall_ms"] = wallMs;
    state.counters["deviation_pct"] = (wallMs - pacedMs) / pacedMs * 100.0;
}
BENCHMARK(BM_PacedDelayLoop)
    ->ArgsProduct({{1000, 2000, 5000}, {0, 1}})
    ->ArgNames({"ms", "observed"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

} // namespace
