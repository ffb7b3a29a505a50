// The run loop with the teaching kit's chips on the ports, on the CPU-bound
// program of BM_RunLoop (bench/cpu-bound.85), which touches none of their
// ports: the kit must cost next to nothing there. Compare with BM_RunLoop in
// the same run: orvanta_bench --benchmark_filter='BM_RunLoop$|BM_RunLoopKit'
#include "asm/Assembler.h"
#include "core/BreakpointList.h"
#include "core/Kit.h"
#include "core/Machine.h"
#include "core/RunController.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr std::uint64_t kSteps = 100'000'000;

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void LoadCpuBound(Machine& m) {
    std::string folder =
        (std::filesystem::temp_directory_path() / "orvanta-kitbench-XXXXXX").string();
    if (!mkdtemp(folder.data())) throw std::runtime_error("mkdtemp failed");
    Assembler assembler(m);
    assembler.Assemble(std::string(ORVANTA_SOURCE_DIR) + "/bench/cpu-bound.85",
                       folder + "/cpu-bound.85.debug");
    std::filesystem::remove_all(folder);
}

// kSteps through a run controller with the profile's chips; CPU seconds, or
// a negative value when the program stopped early.
double TimeWithKit(const char* profile, bool timerRunning) {
    auto machine = std::make_unique<Machine>();
    LoadCpuBound(*machine);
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
    controller.SetStepLimit(kSteps);
    const double start = CpuSeconds();
    controller.Run();
    controller.Join();
    const double took = CpuSeconds() - start;
    const RunEnd end = controller.LastEnd();
    benchmark::DoNotOptimize(machine->A);
    return end.reason == RunEnd::Reason::StepLimit && end.steps == kSteps ? took : -1;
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
    state.counters["instructions"] =
        benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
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
