// A run with history against the same run without it, through the run
// controller as orvanta-cli drives it, on bench/cpu-bound.85: 20 million
// instructions per iteration (the history keeps the last million). A program
// of its own, so that its code does not move the run loop of orvanta_bench.
#include "../BenchSetup.h"

#include "core/BreakpointList.h"
#include "core/History.h"
#include "core/Machine.h"
#include "core/RunController.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

constexpr std::uint64_t kSteps = 20'000'000;

void LoadProgram(Machine& m) {
    bench::LoadProgram("cpu-bound.85", m.memory);
}

void RunWithHistory(benchmark::State& state, std::size_t limit) {
    std::uint64_t total = 0;
    for (auto _ : state) {
        auto machine = std::make_unique<Machine>();
        LoadProgram(*machine);
        BreakpointList breakpoints(*machine);
        RunController controller(*machine, breakpoints);
        controller.SetHistoryLimit(limit);
        const double took = bench::TimeRun(controller, *machine, kSteps);
        if (took < 0) {
            state.SkipWithError("the program stopped before the step limit");
            return;
        }
        state.SetIterationTime(took);
        if (controller.HistoryDepth() != std::min<std::uint64_t>(limit, kSteps)) {
            state.SkipWithError("the history does not hold what the run recorded");
            return;
        }
        total += kSteps;
    }
    bench::CountInstructions(state, total);
}

void BM_RunHistoryOff(benchmark::State& state) {
    RunWithHistory(state, 0);
}
BENCHMARK(BM_RunHistoryOff)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void BM_RunHistoryOn(benchmark::State& state) {
    RunWithHistory(state, History::DefaultLimit);
}
BENCHMARK(BM_RunHistoryOn)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// Undoing the whole default history after a run.
void BM_StepBackMillion(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto machine = std::make_unique<Machine>();
        LoadProgram(*machine);
        BreakpointList breakpoints(*machine);
        RunController controller(*machine, breakpoints);
        controller.SetHistoryLimit(History::DefaultLimit);
        controller.SetStepLimit(History::DefaultLimit);
        controller.Run();
        controller.Join();
        state.ResumeTiming();
        if (!controller.StepBack(History::DefaultLimit)) {
            state.SkipWithError("the history holds fewer steps");
            return;
        }
    }
}
BENCHMARK(BM_StepBackMillion)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
