// Assembling a generated 100,000-line source (instructions, labels, forward
// jumps, comments, directives) with its debug file written, and loading that
// debug file back.
#include "asm/Assembler.h"
#include "core/Machine.h"
#include "debuginfo/DebugInfo.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

// The total line count of the source: `line` counts every line emitted, and the final label line
// brings the total to exactly kLines.
constexpr int kLines = 100000;
constexpr int kBlock = 100; // one label per block: 1001 labels, 16 constants

// Each block of 100 lines starts with a label and jumps forward to the next
// block's label, so every block adds one forward reference.
std::string GenerateSource() {
    std::string s;
    // About 24 bytes per line, so the string rarely regrows while it is built.
    s.reserve(kLines * 24);
    // The first 16 lines define K0 to K15 with values i * 7, so K3 is 21 and K5 is 35.
    for (int i = 0; i < 16; ++i)
        s += ".equ K" + std::to_string(i) + " " + std::to_string(i * 7) + "\n";
    int line = 16;
    int block = 0;
    for (; line < kLines - 1; ++block) {
        s += "B" + std::to_string(block) + ":  mvi a,0FFh      ; block " + std::to_string(block) +
             "\n";
        ++line;
        for (int k = 1; k < kBlock && line < kLines - 1; ++k, ++line) {
            // k runs from 1 to 99, so case 0 falls at k = 10, 20 up to 90: nine jnz lines per full
            // block, all to the next block's label.
            switch (k % 10) {
            case 0:
                s += "        jnz B" + std::to_string(block + 1) + "       ; forward\n";
                break;
            case 1:
                s += "        mov b,a\n";
                break;
            case 2:
                s += "        lxi h,0x2000\n";
                break;
            case 3:
                // About 300 blocks fill the 64 KiB; code must not pass FFFFh.
                s += block % 300 == 299 && k == 3 ? "        .org 0\n"
                                                  : "; a comment line between instructions\n";
                break;
            case 4:
                s += "        add m           ; accumulate\n";
                break;
            case 5:
                s += "        call B" + std::to_string(block) + "\n";
                break;
            case 6:
                s += "        .db 8000h, 1, 2, 3, K3\n";
                break;
            case 7:
                s += "        inx h\n";
                break;
            case 8:
                s += "        cpi K5 mvi c,12\n";
                break;
            default:
                s += "        dcr c\n";
                break;
            }
        }
    }
    s += "B" + std::to_string(block) + ": hlt\n";
    return s;
}

// The static lambda writes the file once per process, and all three benchmarks share that path.
const std::string& SourcePath() {
    static const std::string path = [] {
        const auto p = (std::filesystem::temp_directory_path() / "orvanta_bench_100k.85").string();
        std::ofstream(p, std::ios::binary) << GenerateSource();
        return p;
    }();
    return path;
}

void BM_Assemble100kLines(benchmark::State& state) {
    auto machine = std::make_unique<Machine>();
    Assembler parser(*machine);
    const std::string& path = SourcePath();
    for (auto _ : state) {
        // Reset before each pass, so every pass assembles into the same starting machine state.
        machine->Reset();
        try {
            parser.Assemble(path);
        } catch (const Diagnostic& e) {
            state.SkipWithError(e.GetMessage().c_str());
            return;
        }
        benchmark::DoNotOptimize(machine->memory[0]);
    }
    // kIsIterationInvariantRate multiplies kLines by the iteration count and divides by the time,
    // which gives lines per second.
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(kLines),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Assemble100kLines)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadDebugInfo100kLines(benchmark::State& state) {
    auto machine = std::make_unique<Machine>();
    Assembler parser(*machine);
    // Assembled once outside the timed loop; only the Open and Load of the debug file it wrote are
    // timed.
    parser.Assemble(SourcePath());
    DebugInfo debug;
    for (auto _ : state) {
        debug.Open(parser.GetDebugName(), DebugInfo::Mode::Read);
        debug.Load();
        benchmark::DoNotOptimize(debug.LineToAddress(kLines));
    }
}
BENCHMARK(BM_LoadDebugInfo100kLines)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DebugLookups(benchmark::State& state) {
    auto machine = std::make_unique<Machine>();
    Assembler parser(*machine);
    parser.Assemble(SourcePath());
    DebugInfo debug;
    debug.Open(parser.GetDebugName(), DebugInfo::Mode::Read);
    debug.Load();
    unsigned address = 0;
    // One FindLine per iteration, with the address walking 0 to FFFFh and wrapping; LineToAddress
    // runs only when a line is found.
    for (auto _ : state) {
        int line = 0;
        if (debug.FindLine(static_cast<std::uint16_t>(address), line))
            benchmark::DoNotOptimize(debug.LineToAddress(line));
        benchmark::DoNotOptimize(line);
        address = (address + 1) & 0xFFFF;
    }
}
BENCHMARK(BM_DebugLookups);

} // namespace
