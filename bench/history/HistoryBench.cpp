// A run with history against the same run without it, through the run
// controller as orvanta-cli drives it, on bench/cpu-bound.85: 20 million
// instructions per iteration (the history keeps the last million). A program
// of its own, so that its code does not move the run loop of orvanta_bench.
#include "asm/Assembler.h"
#include "core/BreakpointList.h"
#include "core/History.h"
#include "core/Machine.h"
#include "core/RunController.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr std::uint64_t kSteps = 20'000'000;

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void LoadProgram(Machine& m) {
    std::string folder =
        (std::filesystem::temp_directory_path() / "orvanta-historybench-XXXXXX").string();
    if (!mkdtemp(folder.data())) throw std::runtime_error("mkdtemp failed");
    Assembler assembler(m);
    assembler.Assemble(std::string(ORVANTA_SOURCE_DIR) + "/bench/cpu-bound.85",
                       folder + "/cpu-bound.85.debug");
    std::filesystem::remove_all(folder);
}

void RunWithHistory(benchmark::State& state, std::size_t limit) {
    std::uint64_t total = 0;
    for (auto _ : state) {
        auto machine = std::make_unique<Machine>();
        LoadProgram(*machine);
        BreakpointList breakpoints(*machine);
        RunController controller(*machine, breakpoints);
        controller.SetHistoryLimit(limit);
        controller.SetStepLimit(kSteps);
        const double start = CpuSeconds();
        controller.Run();
        controller.Join();
        state.SetIterationTime(CpuSeconds() - start);
        const RunEnd end = controller.LastEnd();
        if (end.reason != RunEnd::Reason::StepLimit || end.steps != kSteps) {
            state.SkipWithError("the program stopped before the step limit");
            return;
        }
        if (controller.HistoryDepth() != std::min<std::uint64_t>(limit, kSteps)) {
            state.SkipWithError("the history does not hold what the run recorded");
            return;
        }
        total += kSteps;
    }
    state.counters["instructions"] =
        benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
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
