// The run loop with the teaching kit's chips on the ports, on the CPU-bound
// program of BM_RunLoop (bench/cpu-bound.85), which touches none of their
// ports: the kit must cost next to nothing there. Compare with BM_RunLoop in
// the same run: orvanta_bench --benchmark_filter='BM_RunLoop$|BM_RunLoopKit'
#include "BenchSetup.h"

#include "core/BreakpointList.h"
#include "core/Kit.h"
#include "core/Machine.h"
#include "core/RunController.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace {

constexpr std::uint64_t kSteps = 100'000'000;

// kSteps through a run controller with the profile's chips; CPU seconds, or
// a negative value when the program stopped early.
double TimeWithKit(const char* profile, bool timerRunning) {
    auto machine = std::make_unique<Machine>();
    bench::LoadProgram("cpu-bound.85", machine->memory);
    Kit kit(*machine);
    kit.Use(LoadKitProfile(profile));
    if (timerRunning && kit.Pit()) {
        // Counter 0 sounding 1 kHz on the beeper (no interrupt wired).
        kit.Out(0x13, 0x36, 0);
        kit.Out(0x10, 0x00, 0);
        kit.Out(0x10, 0x06, 0);
    }
    BreakpointList breakpoints(*machine);
    RunController controller(*machine, breakpoints);
    return bench::TimeRun(controller, *machine, kSteps);
}

void Measure(benchmark::State& state, const char* profile, bool timerRunning) {
    std::uint64_t total = 0;
    for (auto _ : state) {
        const double took = TimeWithKit(profile, timerRunning);
        if (took < 0) {
            state.SkipWithError("the program stopped before the step limit");
            return;
        }
        state.SetIterationTime(took);
        total += kSteps;
    }
    bench::CountInstructions(state, total);
}

// The kit object present with profile "none": no port bus on the machine.
void BM_RunLoopKitNone(benchmark::State& state) {
    Measure(state, "none", false);
}
BENCHMARK(BM_RunLoopKitNone)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// The teaching kit's four chips on the ports, none of them touched.
void BM_RunLoopKitTeaching(benchmark::State& state) {
    Measure(state, "teaching", false);
}
BENCHMARK(BM_RunLoopKitTeaching)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// The same with a counter running a square wave on the beeper.
void BM_RunLoopKitTeachingTimer(benchmark::State& state) {
    Measure(state, "teaching", true);
}
BENCHMARK(BM_RunLoopKitTeachingTimer)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();

} // namespace
