// Hints for common mistakes, worked out between chunks of a run from where
// the program put its instructions and data: each names the line.
#include "core/RunHints.h"
#include "asm/Assembler.h"
#include "asm/Listing.h"
#include "asm/ProgramMapping.h"
#include "core/Machine.h"
#include "diag/Diagnostic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Program {
    const char* what;
    const char* source;
    std::vector<std::string> hints;
};

// Builds source, runs it in chunks that grow from one instruction to
// maxChunk (at most limit in all), as the run loops do, and returns the
// hints; the machine is left as the run left it.
std::vector<std::string> HintsOf(const std::string& source, Machine& m,
                                 std::uint64_t maxChunk = 4096, std::uint64_t limit = 200000) {
    const fs::path path = fs::path(testing::TempDir()) / "hints.85";
    std::ofstream(path, std::ios::binary) << source;
    ListingRecorder listing;
    Assembler assembler(m);
    assembler.SetDebugOutput(false);
    assembler.SetListingRecorder(&listing);
    m.Reset();
    assembler.Assemble(path.string());
    m.RestartAtStart();
    fs::remove(path);
    const ProgramMap map = MapProgram(listing);
    HintWatch watch(map, m.SP);
    std::atomic<bool> go{true};
    std::uint64_t total = 0, n = 0;
    try {
        for (std::uint64_t chunk = 1; total < limit; chunk = std::min(chunk * 2, maxChunk)) {
            m.RunLoop(go, chunk, n);
            total += n;
            watch.Check(m);
        }
    } catch (const Diagnostic&) {
        watch.Check(m);
    }
    return watch.Hints();
}

TEST(RunHints, EachMistakeNamesItsLine) {
    const Program kPrograms[] = {
        {"no HLT: runs on through memory it never wrote",
         "        .begin 2000h\n"
         "        .org 2000h\n"
         "start:  mvi a,1\n"
         "        adi 2\n"
         "        sta 2100h\n",
         {"PC 2007h is outside the program (its last instruction is at line 5). Is a HLT "
          "missing?"}},
        {"POP past the LXI SP value",
         "        .begin 2000h\n"
         "        .org 2000h\n"
         "        lxi sp,3000h\n"
         "        push b\n"
         "        pop b\n"
         "        pop d\n"
         "        hlt\n",
         {"SP 3002h is above the stack's start 3000h set by LXI SP at line 3: a POP or RET took "
          "more than was pushed"}},
        {"RET without a CALL, no LXI SP: the stack passes its start at reset",
         "        .begin 2000h\n"
         "        .org 2000h\n"
         "        mvi a,1\n"
         "        ret\n",
         {"PC 0001h is outside the program (its last instruction is at line 4). Is a HLT missing?",
          "SP FFF0h is above the stack's start FFEEh (the program sets no stack with LXI SP; PC "
          "near "
          "line 4): a POP or RET took more than was pushed"}},
        {"a jump into a DB line",
         "        .begin 2000h\n"
         "        .org 2000h\n"
         "        jmp table\n"
         "        hlt\n"
         "table:  db 3Eh, 76h\n" // MVI A,76h when executed
         "        hlt\n",
         {"executing data defined at line 5 (PC 2004h)"}},
        {"a correct program: no hint",
         "        .begin 2000h\n"
         "        .org 2000h\n"
         "        lxi sp,3000h\n"
         "        call inner\n"
         "        jmp done\n"
         "inner:  push b\n"
         "        pop b\n"
         "        ret\n"
         "done:   hlt\n"
         "value:  db 1, 2\n",
         {}},
        {"a program that loops forever on purpose: no hint",
         "        .org 2000h\n"
         "        .begin 2000h\n"
         "loop:   jmp loop\n",
         {}},
    };
    auto m = std::make_unique<Machine>();
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(HintsOf(p.source, *m), p.hints);
    }
}

// The hints only look: the same program runs to the same state with them
// and without them, and a chunk of one instruction finds what a long one
// finds.
TEST(RunHints, NeverChangeTheRun) {
    const std::string source = "        .begin 2000h\n        .org 2000h\n        lxi sp,3000h\n"
                               "        pop h\n        mvi a,7\n        hlt\n";
    auto a = std::make_unique<Machine>();
    auto b = std::make_unique<Machine>();
    const auto single = HintsOf(source, *a, 1);
    const auto chunked = HintsOf(source, *b, 4096);
    EXPECT_EQ(single, chunked);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(a->PC, b->PC);
    EXPECT_EQ(a->SP, 0x3002);
    EXPECT_EQ(a->A, 7);
}

} // namespace
