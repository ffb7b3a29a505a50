// Breakpoints and the run loop's speed: bench/cpu-bound.85 through the run
// controller, 50 million instructions per iteration, with no breakpoint,
// with plain breakpoints, and with conditional ones that are never reached:
// all three run the same loop and must show the same rate. A conditional
// breakpoint in the program's inner loop that never stops shows what one hit
// costs (its condition evaluated, the instruction run under it, the trap put
// back). A program of its own, so that orvanta_bench's layout stays as it is.
#include "../BenchSetup.h"

#include "core/BreakpointList.h"
#include "core/Machine.h"
#include "core/RunController.h"
#include "core/WatchExpression.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr std::uint64_t kSteps = 50'000'000;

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
        bench::LoadProgram("cpu-bound.85", machine->memory);
        // Addresses the program never reaches (it lives below 100h).
        for (std::uint16_t a = 0xE000; a < 0xE008 && kind != Kind::None; ++a)
            breakpoints.AddBreakpoint(a, -1, true,
                                      kind == Kind::Plain ? nullptr : Condition("A == 1 && CY"));
        // `loop: mov a,b` at 0008h runs once a pass of some 25 instructions; B is never
        // 300 (and a condition so written never stops).
        if (kind == Kind::ConditionalInLoop)
            breakpoints.AddBreakpoint(0x0008, -1, true, Condition("B == 300"));
        const double took = bench::TimeRun(controller, *machine, kSteps);
        if (took < 0) {
            state.SkipWithError("the program stopped before the step limit");
            return;
        }
        state.SetIterationTime(took);
        total += kSteps;
    }
    bench::CountInstructions(state, total);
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
