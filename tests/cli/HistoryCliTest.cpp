// --history and --back: a run of M steps stepped back K reports exactly what
// a run of M-K steps reports, memory included.
#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace clitest;

class HistoryCliTest : public CliTest {
protected:
    // Stores, pushes, calls, XTHL, a port and the LED digits of a system call.
    std::string Program() {
        return Source("history.85", R"(        ORG 2000H
START:  LXI SP,3000H
        LXI H,2800H
        MVI B,0
LOOP:   MOV M,B
        INX H
        INR B
        PUSH B
        CALL SUB
        POP B
        MOV A,B
        ANI 0FH
        JNZ LOOP
        MVI A,11
        MVI C,0
        CALL 5
        MOV A,B
        CPI 80H
        JNZ LOOP
        HLT
SUB:    LDA 2900H
        ADD B
        STA 2900H
        SHLD 2902H
        OUT 10H
        XTHL
        XTHL
        RET
)");
    }
    // Standard output and the memory written by a run with args.
    std::pair<Result, std::string> RunWith(const std::vector<std::string>& args) {
        const std::string mem = (dir / "mem.bin").string();
        std::vector<std::string> all{"run", Program(), "--json", "--memory-out", mem};
        all.insert(all.end(), args.begin(), args.end());
        Result r = Cli(all);
        return {r, ReadFile(mem)};
    }
};

TEST_F(HistoryCliTest, StepsThenBackEqualFewerSteps) {
    // The whole run ends in HLT after this many instructions.
    const auto [full, fullMemory] = RunWith({"--history", "100000"});
    ASSERT_EQ(full.status, 0) << full.err;
    const long total = JsonNumber(full.out, "steps");
    ASSERT_GT(total, 2000);
    EXPECT_EQ(JsonNumber(full.out, "history"), total);

    const struct {
        long m, k;
    } cases[] = {{37, 1}, {500, 36}, {1200, 999}, {1200, 1200}, {total, 1}, {total, 250}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "M " << c.m << " K " << c.k);
        std::vector<std::string> back{"--history", "100000", "--back", std::to_string(c.k)};
        if (c.m != total) back.insert(back.end(), {"--max-steps", std::to_string(c.m)});
        const auto [stepped, steppedMemory] = RunWith(back);
        const auto [fewer, fewerMemory] =
            RunWith({"--history", "100000", "--max-steps", std::to_string(c.m - c.k)});
        EXPECT_EQ(stepped.status, 3) << stepped.err;
        EXPECT_EQ(fewer.status, 3) << fewer.err;
        EXPECT_EQ(stepped.out, fewer.out);
        EXPECT_TRUE(steppedMemory == fewerMemory) << "memory differs";
        EXPECT_EQ(JsonNumber(stepped.out, "steps"), c.m - c.k);
    }
}

TEST_F(HistoryCliTest, BackNeedsAHistoryThatHoldsEnough) {
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--history", "5", "--back", "6"},
         "--back: the history holds 5 instructions, fewer than 6"},
        {{"--max-steps", "3", "--back", "4"}, "the history holds 3 instructions, fewer than 4"},
        {{"--history", "x"}, "--history: 'x' is not a number"},
        {{"--back", "-1"}, "--back: '-1' is not a number"},
    };
    for (const auto& c : cases) {
        const auto [r, memory] = RunWith(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
    // Without --history the result has no "history"; --back alone keeps its own count.
    const auto [plain, plainMemory] = RunWith({"--max-steps", "10"});
    EXPECT_EQ(plain.out.find("\"history\""), std::string::npos);
    const auto [back, backMemory] = RunWith({"--max-steps", "12", "--back", "2"});
    EXPECT_EQ(back.out, plain.out);
    EXPECT_TRUE(backMemory == plainMemory);
}

} // namespace
