// The run loop on 8085 programs of several kinds (bench/*.85: CPU-bound,
// call-heavy, memory-heavy, branchy, many system calls, and NOPs alone for
// the cost of the dispatch by itself), 100 million
// instructions per iteration, through the run controller exactly as
// `orvanta-cli run --no-delay --max-steps N` drives it, T-state counting
// included. A plain switch interpreter of the same 8085 rules
// (ReferenceInterpreter.h) runs the same image as the yardstick; one
// benchmark per program runs both in turn and reports the ratio.
#include "BenchSetup.h"
#include "ReferenceInterpreter.h"

#include "core/BreakpointList.h"
#include "core/DefaultKitHost.h"
#include "core/Machine.h"
#include "core/RunController.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace {

constexpr std::uint64_t kSteps = 100'000'000;

using bench::CountInstructions;
using bench::CpuSeconds;
using bench::LoadProgram;

constexpr const char* kCpuBound = "cpu-bound.85";

// Runs kSteps through a run controller as orvanta-cli does; CPU seconds, or
// a negative value when the program stopped early.
double TimeRunController(const std::string& program, const RunController::Callbacks& callbacks = {},
                         bool interrupts = false) {
    auto machine = std::make_unique<Machine>();
    DefaultKitHost host;
    host.SetNoDelay(true);
    machine->SetKitHost(&host);
    BreakpointList breakpoints(*machine);
    RunController controller(*machine, breakpoints);
    controller.SetCallbacks(callbacks);
    controller.SetInterrupts(interrupts);
    LoadProgram(program, machine->memory);
    return bench::TimeRun(controller, *machine, kSteps);
}

// Runs kSteps of the reference; CPU seconds, negative when it stopped early.
double TimeReference(const std::string& program) {
    auto cpu = std::make_unique<reference::Cpu>();
    LoadProgram(program, cpu->mem);
    const std::atomic<bool> go{true};
    const double start = CpuSeconds();
    const std::uint64_t n = reference::Run(cpu.get(), go, kSteps);
    const double took = CpuSeconds() - start;
    benchmark::DoNotOptimize(cpu->a);
    return n == kSteps ? took : -1;
}

// The yardstick must compute what the machine computes, or the comparison
// is void: every opcode but the stops from random states, then the
// benchmark's program, registers, flags, memory, ports and T-states alike.
// The random states are checked once per process.
bool SameAsMachine(const Machine& m, const reference::Cpu& c) {
    return m.A == c.a && m.B == c.b && m.C == c.c && m.D == c.d && m.E == c.e && m.H == c.h &&
           m.L == c.l && m.F == c.f && m.SP == c.sp && m.PC == c.pc && m.tstates == c.cycles &&
           std::memcmp(m.memory, c.mem, sizeof c.mem) == 0 &&
           std::memcmp(m.ports, c.ports, sizeof c.ports) == 0;
}

std::string OpcodesDisagree() {
    std::mt19937 random(8085);
    auto machine = std::make_unique<Machine>();
    auto cpu = std::make_unique<reference::Cpu>();
    // Memory random once; each round then gives the instruction new operand
    // bytes and new registers (the addresses they name are random bytes).
    for (auto& byte : machine->memory)
        byte = static_cast<std::uint8_t>(random());
    for (int op = 0; op < 256; ++op) {
        for (int round = 0; round < 64; ++round) {
            Machine& m = *machine;
            for (auto& port : m.ports)
                port = static_cast<std::uint8_t>(random());
            m.A = static_cast<std::uint8_t>(random()), m.B = static_cast<std::uint8_t>(random());
            m.C = static_cast<std::uint8_t>(random()), m.D = static_cast<std::uint8_t>(random());
            m.E = static_cast<std::uint8_t>(random()), m.H = static_cast<std::uint8_t>(random());
            m.L = static_cast<std::uint8_t>(random()), m.F = static_cast<std::uint8_t>(random());
            m.SP = static_cast<std::uint16_t>(random()),
            m.PC = static_cast<std::uint16_t>(random());
            m.memory[m.PC] = static_cast<std::uint8_t>(op);
            m.memory[static_cast<std::uint16_t>(m.PC + 1)] = static_cast<std::uint8_t>(random());
            m.memory[static_cast<std::uint16_t>(m.PC + 2)] = static_cast<std::uint8_t>(random());
            m.tstates = 0;
            reference::Cpu& c = *cpu;
            std::memcpy(c.mem, m.memory, sizeof c.mem);
            std::memcpy(c.ports, m.ports, sizeof c.ports);
            c.a = m.A, c.b = m.B, c.c = m.C, c.d = m.D, c.e = m.E, c.h = m.H, c.l = m.L, c.f = m.F;
            c.sp = m.SP, c.pc = m.PC, c.cycles = 0;
            bool machineStopped = false;
            try {
                m.Step();
            } catch (const Diagnostic&) {
                machineStopped = true;
            }
            const bool referenceStopped = !reference::Step(&c);
            if (machineStopped != referenceStopped || (!machineStopped && !SameAsMachine(m, c)))
                return "opcode " + std::to_string(op);
        }
    }
    return {};
}

std::string ReferenceDisagrees(const std::string& program) {
    static const std::string opcodes = OpcodesDisagree();
    if (!opcodes.empty()) return opcodes;
    auto m = std::make_unique<Machine>();
    DefaultKitHost host;
    host.SetNoDelay(true);
    m->SetKitHost(&host);
    LoadProgram(program, m->memory);
    std::uint64_t done = 0;
    const std::atomic<bool> go{true};
    m->RunLoop(go, 1'000'003, done);
    auto cpu = std::make_unique<reference::Cpu>();
    LoadProgram(program, cpu->mem);
    const std::uint64_t ran = reference::Run(cpu.get(), go, 1'000'003);
    return done == 1'000'003 && ran == done && SameAsMachine(*m, *cpu) ? std::string() : program;
}

// Iterations of kSteps of the CPU-bound program through the controller.
void MeasureRun(benchmark::State& state, const RunController::Callbacks& callbacks = {},
                bool interrupts = false) {
    std::uint64_t total = 0;
    for (auto _ : state) {
        const double took = TimeRunController(kCpuBound, callbacks, interrupts);
        if (took < 0) {
            state.SkipWithError("the program stopped before the step limit");
            return;
        }
        state.SetIterationTime(took);
        total += kSteps;
    }
    CountInstructions(state, total);
}

void BM_RunLoop(benchmark::State& state) {
    MeasureRun(state);
}
BENCHMARK(BM_RunLoop)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// The same with the kit's interrupts on and nothing requested: the loop
// keeps its speed.
void BM_RunLoopInterruptsOn(benchmark::State& state) {
    MeasureRun(state, {}, true);
}
BENCHMARK(BM_RunLoopInterruptsOn)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// The same run as the simulator window drives it: the window compares the
// LED digits after every chunk of instructions.
void BM_RunLoopObserved(benchmark::State& state) {
    std::array<std::uint32_t, 8> seen{};
    RunController::Callbacks callbacks;
    callbacks.afterChunk = [&seen](Machine& m) {
        if (std::equal(seen.begin(), seen.end(), std::begin(m.ledDigits))) return;
        std::copy(std::begin(m.ledDigits), std::end(m.ledDigits), seen.begin());
    };
    MeasureRun(state, callbacks);
}
BENCHMARK(BM_RunLoopObserved)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// ---- the yardstick ----------------------------------------------------------

void BM_ReferenceInterpreter(benchmark::State& state) {
    if (const std::string what = ReferenceDisagrees(kCpuBound); !what.empty()) {
        state.SkipWithError(("the yardstick computes something else: " + what).c_str());
        return;
    }
    std::uint64_t total = 0;
    for (auto _ : state) {
        const double took = TimeReference(kCpuBound);
        if (took < 0) {
            state.SkipWithError("the yardstick stopped before the step limit");
            return;
        }
        state.SetIterationTime(took);
        total += kSteps;
    }
    CountInstructions(state, total);
}
BENCHMARK(BM_ReferenceInterpreter)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// Both in turn, five rounds each, in one process, on one program: "ratio" is
// the machine's speed over the yardstick's (above 1 is faster), from the
// medians of the CPU times.
void BM_RunLoopVsReference(benchmark::State& state, const char* program) {
    if (const std::string what = ReferenceDisagrees(program); !what.empty()) {
        state.SkipWithError(("the yardstick computes something else: " + what).c_str());
        return;
    }
    constexpr int kRounds = 5;
    double machine[kRounds], yardstick[kRounds];
    for (auto _ : state) {
        double took = 0;
        for (int i = 0; i < kRounds; ++i) {
            machine[i] = TimeRunController(program);
            yardstick[i] = TimeReference(program);
            if (machine[i] < 0 || yardstick[i] < 0) {
                state.SkipWithError("a program stopped before the step limit");
                return;
            }
            took += machine[i] + yardstick[i];
        }
        state.SetIterationTime(took);
    }
    std::sort(machine, machine + kRounds);
    std::sort(yardstick, yardstick + kRounds);
    const double m = machine[kRounds / 2], y = yardstick[kRounds / 2];
    state.counters["machine_Mips"] = static_cast<double>(kSteps) / m / 1e6;
    state.counters["reference_Mips"] = static_cast<double>(kSteps) / y / 1e6;
    state.counters["ratio"] = y / m;
}
#define ORVANTA_VS_REFERENCE(name, file)                                                           \
    BENCHMARK_CAPTURE(BM_RunLoopVsReference, name, file)                                           \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->Iterations(1)                                                                            \
        ->UseManualTime()
ORVANTA_VS_REFERENCE(cpu_bound, kCpuBound);
ORVANTA_VS_REFERENCE(call_heavy, "call-heavy.85");
ORVANTA_VS_REFERENCE(memory_heavy, "memory-heavy.85");
ORVANTA_VS_REFERENCE(branchy, "branchy.85");
ORVANTA_VS_REFERENCE(system_calls, "system-calls.85");
ORVANTA_VS_REFERENCE(nops, "nops.85");
#undef ORVANTA_VS_REFERENCE

} // namespace
