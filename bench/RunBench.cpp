// The run loop on a CPU-bound 8085 program: arithmetic, logic, memory reads
// and writes, stack, calls, conditional and unconditional jumps, for 100
// million instructions per iteration, through the run controller exactly as
// `orvanta-cli run --max-steps N` drives it. A plain switch interpreter of the
// same instructions and flag rules runs the same program as the yardstick.
#include "core/Machine.h"
#include "core/BreakpointList.h"
#include "core/RunController.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

constexpr std::uint64_t kSteps = 100'000'000;

// Process CPU seconds: the figures stay meaningful on a loaded machine (the
// main thread sleeps in Join while the run thread works).
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// 0000  lxi  sp,0fff0h
// 0003  lxi  h,2000h
// 0006  outer: mvi b,0
// 0008  loop:  mov a,b / add c / mov c,a / xra d / mov m,a / inx h
//              mov a,h / ani 3fh / ori 20h / mov h,a   ; HL stays in 2000h-3FFFh
// 0014         call sub / dcr b / jnz loop / inr d / jmp outer
// 0030  sub:   push b / mov a,m / rlc / adi 7 / mov e,a / sub b / cpi 80h
//              jc skip / cma
// 003d  skip:  mov c,a / pop b / ret
constexpr std::uint8_t kMain[] = {
    0x31, 0xF0, 0xFF, 0x21, 0x00, 0x20, 0x06, 0x00, 0x78, 0x81, 0x4F, 0xAA,
    0x77, 0x23, 0x7C, 0xE6, 0x3F, 0xF6, 0x20, 0x67, 0xCD, 0x30, 0x00, 0x05,
    0xC2, 0x08, 0x00, 0x14, 0xC3, 0x06, 0x00,
};
constexpr std::uint8_t kSub[] = {
    0xC5, 0x7E, 0x07, 0xC6, 0x07, 0x5F, 0x90, 0xFE, 0x80, 0xDA, 0x3D, 0x00, 0x2F, 0x4F, 0xC1, 0xC9,
};

void LoadProgram(std::uint8_t* memory) {
    std::memcpy(memory, kMain, sizeof kMain);
    std::memcpy(memory + 0x30, kSub, sizeof kSub);
}

void BM_RunLoop(benchmark::State& state) {
    std::uint64_t total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto machine = std::make_unique<Machine>();
        BreakpointList breakpoints(*machine);
        RunController controller(*machine, breakpoints);
        LoadProgram(machine->memory);
        controller.SetStepLimit(kSteps);
        state.ResumeTiming();
        const double start = CpuSeconds();
        controller.Run();
        controller.Join();
        state.SetIterationTime(CpuSeconds() - start);
        const RunEnd end = controller.LastEnd();
        if (end.reason != RunEnd::Reason::StepLimit || end.steps != kSteps) {
            state.SkipWithError("the program stopped before the step limit");
            return;
        }
        total += end.steps;
        benchmark::DoNotOptimize(machine->A);
    }
    state.counters["instructions"] =
        benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RunLoop)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// The same run as the simulator window drives it: a callback after every
// instruction (the window compares the LED digits there), which takes the
// controller's instruction-by-instruction path.
void BM_RunLoopObserved(benchmark::State& state) {
    constexpr std::uint64_t steps = kSteps / 10;
    std::uint64_t total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto machine = std::make_unique<Machine>();
        BreakpointList breakpoints(*machine);
        RunController controller(*machine, breakpoints);
        std::array<std::uint32_t, 8> seen{};
        RunController::Callbacks callbacks;
        callbacks.afterStep = [&seen](Machine& m) {
            if (std::equal(seen.begin(), seen.end(), std::begin(m.ledDigits))) return;
            std::copy(std::begin(m.ledDigits), std::end(m.ledDigits), seen.begin());
        };
        controller.SetCallbacks(std::move(callbacks));
        LoadProgram(machine->memory);
        controller.SetStepLimit(steps);
        state.ResumeTiming();
        const double start = CpuSeconds();
        controller.Run();
        controller.Join();
        state.SetIterationTime(CpuSeconds() - start);
        const RunEnd end = controller.LastEnd();
        if (end.reason != RunEnd::Reason::StepLimit || end.steps != steps) {
            state.SkipWithError("the program stopped before the step limit");
            return;
        }
        total += end.steps;
    }
    state.counters["instructions"] =
        benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RunLoopObserved)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// ---- the yardstick: one switch over the opcodes the program uses ------------

struct SwitchCpu {
    std::uint8_t a = 0, b = 0, c = 0, d = 0, e = 0, h = 0, l = 0, f = 0xA0;
    std::uint16_t sp = 0xFFEE, pc = 0;
    std::array<std::uint8_t, 65536> mem{};
    std::array<std::uint8_t, 256> szp{};

    SwitchCpu() {
        for (int v = 0; v < 256; ++v)
            szp[v] = static_cast<std::uint8_t>((v & 0x80) | (v == 0 ? 0x40 : 0) |
                                               (__builtin_parity(v) ? 0 : 0x04));
    }
    std::uint16_t Imm16() const {
        return static_cast<std::uint16_t>(mem[static_cast<std::uint16_t>(pc + 1)] |
                                          mem[static_cast<std::uint16_t>(pc + 2)] << 8);
    }
    std::uint8_t Add(std::uint8_t x, unsigned y) {
        const unsigned s = x + y;
        f = static_cast<std::uint8_t>((f & 0x2A) | szp[s & 0xFF] |
                                      (((x & 0xF) + (y & 0xF)) > 0xF ? 0x10 : 0) |
                                      (s > 0xFF ? 1 : 0));
        return static_cast<std::uint8_t>(s);
    }
    std::uint8_t Sub(unsigned n) {
        const std::uint8_t r = static_cast<std::uint8_t>(a - n);
        f = static_cast<std::uint8_t>((f & 0x2A) | szp[r] | (n > a ? 1 : 0) |
                                      ((a & 0xF) + ((16 - (n & 0xF)) & 0xF) > 0xF ? 0x10 : 0));
        return r;
    }
    void Push(std::uint16_t v) {
        mem[--sp] = static_cast<std::uint8_t>(v >> 8);
        mem[--sp] = static_cast<std::uint8_t>(v);
    }
    std::uint16_t Pop() {
        const std::uint16_t v = static_cast<std::uint16_t>(mem[sp] | mem[static_cast<std::uint16_t>(sp + 1)] << 8);
        sp = static_cast<std::uint16_t>(sp + 2);
        return v;
    }

    std::uint64_t Run(const std::atomic<bool>& go, std::uint64_t limit) {
        std::uint64_t n = 0;
        while (n < limit && go.load(std::memory_order_relaxed)) {
            ++n;
            const std::uint16_t hl = static_cast<std::uint16_t>(h << 8 | l);
            switch (mem[pc]) {
            case 0x31: sp = Imm16(); pc += 3; break;
            case 0x21: h = static_cast<std::uint8_t>(Imm16() >> 8); l = static_cast<std::uint8_t>(Imm16()); pc += 3; break;
            case 0x06: b = mem[static_cast<std::uint16_t>(pc + 1)]; pc += 2; break;
            case 0x78: a = b; pc += 1; break;
            case 0x81: a = Add(a, c); pc += 1; break;
            case 0x4F: c = a; pc += 1; break;
            case 0xAA: a ^= d; f = static_cast<std::uint8_t>((f & 0x2A) | szp[a]); pc += 1; break;
            case 0x77: mem[hl] = a; pc += 1; break;
            case 0x23: { const std::uint16_t v = static_cast<std::uint16_t>(hl + 1); h = v >> 8; l = v & 0xFF; pc += 1; break; }
            case 0x7C: a = h; pc += 1; break;
            case 0xE6: a &= mem[static_cast<std::uint16_t>(pc + 1)]; f = static_cast<std::uint8_t>((f & 0x2A) | szp[a] | 0x10); pc += 2; break;
            case 0xF6: a |= mem[static_cast<std::uint16_t>(pc + 1)]; f = static_cast<std::uint8_t>((f & 0x2A) | szp[a]); pc += 2; break;
            case 0x67: h = a; pc += 1; break;
            case 0xCD: Push(static_cast<std::uint16_t>(pc + 3)); pc = Imm16(); break;
            case 0x05: { const std::uint8_t cy = f & 1; b = Add(b, 0xFF); f = static_cast<std::uint8_t>((f & ~1) | cy); pc += 1; break; }
            case 0xC2: pc = (f & 0x40) ? static_cast<std::uint16_t>(pc + 3) : Imm16(); break;
            case 0x14: { const std::uint8_t cy = f & 1; d = Add(d, 1); f = static_cast<std::uint8_t>((f & ~1) | cy); pc += 1; break; }
            case 0xC3: pc = Imm16(); break;
            case 0xC5: Push(static_cast<std::uint16_t>(b << 8 | c)); pc += 1; break;
            case 0x7E: a = mem[hl]; pc += 1; break;
            case 0x07: a = static_cast<std::uint8_t>(a << 1 | a >> 7); f = static_cast<std::uint8_t>((f & ~1) | (a & 1)); pc += 1; break;
            case 0xC6: a = Add(a, mem[static_cast<std::uint16_t>(pc + 1)]); pc += 2; break;
            case 0x5F: e = a; pc += 1; break;
            case 0x90: a = Sub(b); pc += 1; break;
            case 0xFE: Sub(mem[static_cast<std::uint16_t>(pc + 1)]); pc += 2; break;
            case 0xDA: pc = (f & 1) ? Imm16() : static_cast<std::uint16_t>(pc + 3); break;
            case 0x2F: a = static_cast<std::uint8_t>(~a); pc += 1; break;
            case 0xC1: { const std::uint16_t v = Pop(); b = v >> 8; c = v & 0xFF; pc += 1; break; }
            case 0xC9: pc = Pop(); break;
            default: return n - 1;
            }
        }
        return n;
    }
};

// Both interpreters must end in the same state, or the comparison is void.
bool SameResult(std::uint64_t steps) {
    std::atomic<bool> go{true};
    auto machine = std::make_unique<Machine>();
    LoadProgram(machine->memory);
    std::uint64_t done = 0;
    machine->RunLoop(go, steps, done);
    auto cpu = std::make_unique<SwitchCpu>();
    LoadProgram(cpu->mem.data());
    cpu->Run(go, steps);
    const Machine& m = *machine;
    return m.A == cpu->a && m.B == cpu->b && m.C == cpu->c && m.D == cpu->d && m.E == cpu->e &&
           m.H == cpu->h && m.L == cpu->l && m.F == cpu->f && m.SP == cpu->sp &&
           m.PC == cpu->pc && std::memcmp(m.memory, cpu->mem.data(), 65536) == 0;
}

void BM_SwitchInterpreter(benchmark::State& state) {
    std::uint64_t total = 0;
    std::atomic<bool> go{true};
    if (!SameResult(1'000'003)) {
        state.SkipWithError("the yardstick computes something else");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto cpu = std::make_unique<SwitchCpu>();
        LoadProgram(cpu->mem.data());
        state.ResumeTiming();
        const double start = CpuSeconds();
        const std::uint64_t n = cpu->Run(go, kSteps);
        state.SetIterationTime(CpuSeconds() - start);
        if (n != kSteps) {
            state.SkipWithError("the yardstick met an opcode it does not know");
            return;
        }
        total += n;
        benchmark::DoNotOptimize(cpu->a);
    }
    state.counters["instructions"] =
        benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SwitchInterpreter)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

} // namespace
