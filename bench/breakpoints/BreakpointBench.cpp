// Breakpoints and the run loop's speed: bench/cpu-bound.85 through the run
// controller, 50 million instructions per iteration, with no breakpoint,
// with plain breakpoints, and with conditional ones that are never reached:
// all three run the same loop and must show the same rate. A conditional
// breakpoint in the program's inner loop that never stops shows what one hit
// costs (its condition evaluated, the instruction run under it, the trap put
// back). A program of its own, so that orvanta_bench's layout stays as it is.
#include "asm/Assembler.h"
#include "core/BreakpointList.h"
#include "core/Machine.h"
#include "core/RunController.h"
#include "core/WatchExpression.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr std::uint64_t kSteps = 50'000'000;

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

const std::array<std::uint8_t, 65536>& Image() {
    static const auto image = [] {
        std::string folder =
            (std::filesystem::temp_directory_path() / "orvanta-bpbench-XXXXXX").string();
        if (!mkdtemp(folder.data())) throw std::runtime_error("mkdtemp failed");
        auto machine = std::make_unique<Machine>();
        Assembler assembler(*machine);
        assembler.Assemble(std::string(ORVANTA_SOURCE_DIR) + "/bench/cpu-bound.85",
                           folder + "/cpu-bound.85.debug");
        std::filesystem::remove_all(folder);
        std::array<std::uint8_t, 65536> bytes{};
        std::copy(std::begin(machine->memory), std::end(machine->memory), bytes.begin());
        return bytes;
    }();
    return image;
}

std::shared_ptr<const WatchExpression> Condition(const char* text) {
    WatchExpressionError error;
    auto e = WatchExpression::Compile(text, {}, error);
    if (!e) throw std::runtime_error(error.Text());
    return std::make_shared<const WatchExpression>(std::move(*e));
}

enum class Kind { None, Plain, ConditionalUnreached, ConditionalInLoop };

void BM_Breakpoints(benchmark::State& state) {
    const auto kind = static_cast<Kind>(state.range(0));
    std::uint64_t total = 0;
    for (auto _ : state) {
        auto machine = std::make_unique<Machine>();
        BreakpointList breakpoints(*machine);
        RunController controller(*machine, breakpoints);
        std::copy(Image().begin(), Image().end(), machine->memory);
        // Addresses the program never reaches (it lives below 100h).
        for (std::uint16_t a = 0xE000; a < 0xE008 && kind != Kind::None; ++a)
            breakpoints.AddBreakpoint(a, -1, true,
                                      kind == Kind::Plain ? nullptr : Condition("A == 1 && CY"));
        // `loop: mov a,b` at 0008h runs once a pass of some 25 instructions; B is never
        // 300 (and a condition so written never stops).
        if (kind == Kind::ConditionalInLoop)
            breakpoints.AddBreakpoint(0x0008, -1, true, Condition("B == 300"));
        controller.SetStepLimit(kSteps);
        const double start = CpuSeconds();
        controller.Run();
        controller.Join();
        const double took = CpuSeconds() - start;
        const RunEnd end = controller.LastEnd();
        if (end.reason != RunEnd::Reason::StepLimit || end.steps != kSteps) {
            state.SkipWithError("the program stopped before the step limit");
            return;
        }
        state.SetIterationTime(took);
        total += kSteps;
    }
    state.counters["instructions"] =
        benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Breakpoints)
    ->ArgName("kind")
    ->Arg(static_cast<int>(Kind::None))
    ->Arg(static_cast<int>(Kind::Plain))
    ->Arg(static_cast<int>(Kind::ConditionalUnreached))
    ->Arg(static_cast<int>(Kind::ConditionalInLoop))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();

} // namespace
