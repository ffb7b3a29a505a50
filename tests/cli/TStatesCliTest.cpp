/*
 * Checks that orvanta-cli run counts T-states: the JSON result ends with the total, each trace
 * line ends with its instruction's count, and --clock paces the run at a rate in MHz. The kCalls
 * program at 1000h sets SP, makes system call 0, runs a subroutine loop and halts; the table above
 * it sums to 119 T-states in 12 steps. Bad --clock values are refused with usage status 2.
 */
#include "CliTestSupport.h"

#include <chrono>
#include <string>
#include <vector>

namespace {

using clitest::Result;
using TStatesCli = clitest::CliTest;

// 1000  lxi sp,2000h   10
// 1003  mvi a,0         7
// 1005  call 0005h     28  the system call (service 0): its CALL and RET
// 1008  mvi b,3         7
// 100a  call 1010h     18
// 100d  hlt             0  stops: adds nothing
// 1010  dcr b           4  x3
// 1011  jnz 1010h      10  x2 taken, 7 once not taken
// 1014  ret            10
// 10 + 7 + 28 + 7 + 18 + 12 + 27 + 10 = 119 T-states in 12 steps.
const std::vector<int> kCalls = {0x31, 0x00, 0x20, 0x3E, 0x00, 0xCD, 0x05, 0x00, 0x06, 0x03, 0xCD,
                                 0x10, 0x10, 0x76, 0x00, 0x00, 0x05, 0xC2, 0x10, 0x10, 0xC9};

TEST_F(TStatesCli, JsonResultEndsWithTheTotal) {
    const std::string p = Binary("calls.bin", kCalls);
    const Result r = Cli({"run", "--load", p + "@1000h", "--set", "PC=1000h", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    // 12 steps: five instructions up to the subroutine call, then three DCR, three JNZ and the
    // RET; HLT ends the run without being counted.
    EXPECT_NE(r.out.find(R"("steps": 12, )"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(R"(, "tstates": 119, "hints": []}
)"),
              std::string::npos)
        << r.out;
}

TEST_F(TStatesCli, TraceLinesEndWithEachInstructionsTStates) {
    const std::string p = Binary("calls.bin", kCalls);
    Result r = Cli({"run", "--load", p + "@1000h", "--set", "PC=1000h", "--trace"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> ends;
    // Collects the text after each ' T=' up to the end of its line; the DCR/JNZ pairs show 10 for
    // a taken jump and 7 for the last, untaken one.
    for (std::size_t at = 0; (at = r.out.find(" T=", at)) != std::string::npos; at += 3)
        ends.push_back(r.out.substr(at + 3, r.out.find('\n', at) - at - 3));
    EXPECT_EQ(ends, (std::vector<std::string>{"10", "7", "28", "7", "18", "4", "10", "4", "10", "4",
                                              "7", "10"}));

    // Three steps stop at the system call with status 3, after 10 + 7 + 28 = 45 T-states.
    r = Cli({"run", "--load", p + "@1000h", "--set", "PC=1000h", "--trace", "--json", "--max-steps",
             "3"});
    EXPECT_EQ(r.status, 3) << r.err;
    // The third line: the system call, its fields as before and its T-states last.
    std::size_t third = 0;
    for (int i = 0; i < 2; ++i)
        third = r.out.find('\n', third) + 1;
    const std::string line = r.out.substr(third, r.out.find('\n', third) - third);
    EXPECT_EQ(line.rfind(R"({"trace": {"address": 4101, "instruction": ")", 0), 0u) << line;
    // After the call PC is 4104 (1008h), its return address, and SP is back at 2000h.
    EXPECT_NE(line.find(R"("SP": 8192, "PC": 4104}, "tstates": 28}})"), std::string::npos) << line;
    EXPECT_NE(r.out.find(R"("tstates": 45, "hints": []}
)"),
              std::string::npos)
        << r.out;
}

TEST_F(TStatesCli, ClockPacesTheRunAndRefusesWhatIsNotAClock) {
    const std::string loop = Binary("loop.bin", {0xC3, 0x00, 0x00}); // jmp 0: 10 T-states
    // 5,000 paced jumps at 1 MHz: 50 ms at least.
    const auto start = std::chrono::steady_clock::now();
    // 5001 jumps of 10 T-states give 50010; at 1 MHz that takes about 50 ms, and the 49 ms bound
    // leaves a millisecond of slack.
    Result r = Cli({"run", "--load", loop + "@0", "--max-steps", "5001", "--clock", "1", "--json"});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.out.find(R"("tstates": 50010, "hints": []}
)"),
              std::string::npos)
        << r.out;
    EXPECT_GE(took, std::chrono::milliseconds(49));

    const std::string hlt = Binary("hlt.bin", {0x76});
    // The value may also follow '=' and have a fraction.
    r = Cli({"run", "--load", hlt + "@0", "--clock=3.072"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("PC = 0 -   Halt executed\n", 0), 0u) << r.out;

    // Zero, negatives, words, values over 100, a comma, an exponent, nan and the empty string are
    // all refused with the same message and nothing on stdout.
    for (const char* bad : {"0", "-1", "fast", "100.5", "3,072", "1e6", "nan", ""}) {
        r = Cli({"run", "--load", hlt + "@0", "--clock", bad});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_EQ(r.out, "") << bad;
        EXPECT_EQ(r.err, "orvanta-cli: --clock: '" + std::string(bad) +
                             "' is not a clock in MHz (a number from 0.001 to 100, such as "
                             "3.072)\n(see orvanta-cli run --help)\n")
            << bad;
    }
    // A missing value has its own message.
    r = Cli({"run", "--load", hlt + "@0", "--clock"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "orvanta-cli: --clock: a value is missing\n(see orvanta-cli run --help)\n");
}

TEST_F(TStatesCli, HelpTellsOfTheClockAndTheTStates) {
    const Result r = Cli({"run", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("  --clock MHZ "), std::string::npos);
    EXPECT_NE(r.out.find("\"tstates\""), std::string::npos);
}

} // namespace
