#pragma once

// What the run benchmarks share: process CPU time, the programs of bench/
// assembled once, and a run through a run controller timed to its step limit.
#include "asm/Assembler.h"
#include "core/Machine.h"
#include "core/RunController.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace bench {

// Process CPU seconds: the figures stay meaningful on a loaded machine (the
// main thread sleeps in Join while the run thread works).
inline double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

using Image = std::array<std::uint8_t, 65536>;

// The memory image of bench/NAME, assembled once (its debug file in a
// temporary folder).
inline const Image& ImageOf(const std::string& name) {
    static std::map<std::string, Image> images;
    if (const auto found = images.find(name); found != images.end()) return found->second;
    std::string folder = (std::filesystem::temp_directory_path() / "orvanta-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) throw std::runtime_error("mkdtemp failed");
    auto machine = std::make_unique<Machine>();
    Assembler assembler(*machine);
    assembler.Assemble(std::string(ORVANTA_SOURCE_DIR) + "/bench/" + name,
                       folder + "/" + name + ".debug");
    std::filesystem::remove_all(folder);
    Image& bytes = images[name];
    std::copy(std::begin(machine->memory), std::end(machine->memory), bytes.begin());
    return bytes;
}

inline void LoadProgram(const std::string& name, std::uint8_t* memory) {
    const Image& image = ImageOf(name);
    std::copy(image.begin(), image.end(), memory);
}

// Runs the controller's program for steps instructions; CPU seconds, or a
// negative value when the run ended otherwise (the program stopped early).
inline double TimeRun(RunController& controller, Machine& machine, std::uint64_t steps) {
    controller.SetStepLimit(steps);
    const double start = CpuSeconds();
    controller.Run();
    controller.Join();
    const double took = CpuSeconds() - start;
    const RunEnd end = controller.LastEnd();
    benchmark::DoNotOptimize(machine.A);
    return end.reason == RunEnd::Reason::StepLimit && end.steps == steps ? took : -1;
}

// The "instructions" counter: total instructions over the manual time.
inline void CountInstructions(benchmark::State& state, std::uint64_t total) {
    state.counters["instructions"] =
        benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}

} // namespace bench
