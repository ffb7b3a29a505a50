/*
 * Drives orvanta-cli's run command end to end through the CliTest fixture: each test builds a
 * small binary with Binary, places it with --load file@address, sets registers with --set, and
 * checks the exit status, standard output and standard error. The statuses seen here are 0 for a
 * halt or breakpoint, 3 for the step limit, 4 for an error stop and 2 for a usage error. Without
 * --json every run ends with the reset LED picture; with --json the result is one line, checked by
 * substring.
 */
#include "CliTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using clitest::ReadFile;
using clitest::Result;
using RunCommandTest = clitest::CliTest;

// The LED digits after Reset (1 to 8), drawn after every run without --json.
const std::string kResetLeds = "     _     _       _   _     _   _\n"
                               "  |  _|    _| |_| |_  |_      | |_|\n"
                               "  | |_     _|   |  _| |_|     | |_|\n";

TEST_F(RunCommandTest, HaltPrintsTheMachinesMessage) {
    // MVI A,5; INR A; HLT loaded at 1000h: the halt is reported at its own address, 1003h = 4099,
    // and stderr stays empty.
    const std::string p = Binary("p.bin", {0x3E, 0x05, 0x3C, 0x76});
    const Result r = Cli({"run", "--load", p + "@1000h", "--set", "PC=0x1000"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "PC = 4099 -   Halt executed\n" + kResetLeds);
    EXPECT_EQ(r.err, "");
}

TEST_F(RunCommandTest, JsonReportsTheFinalState) {
    // MVI A,5; INR A; OUT 7; HLT at 4096: three steps run because the halt is not counted, and PC
    // 4101 is the halt's own address.
    const std::string p = Binary("p.bin", {0x3E, 0x05, 0x3C, 0xD3, 0x07, 0x76});
    const Result r = Cli({"run", "--load", p + "@4096", "--set", "PC=4096", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(
        r.out.find(
            R"({"stop": {"kind": 0, "code": 28, "message": "PC = 4101 -   Halt executed"}, "steps": 3, )"),
        std::string::npos)
        << r.out;
    // F 36 is 24h, the flags left by INR A, as the trace test also shows.
    EXPECT_NE(
        r.out.find(
            R"("registers": {"A": 6, "B": 0, "C": 0, "D": 0, "E": 0, "H": 0, "L": 0, "F": 36, "SP": 65518, "PC": 4101})"),
        std::string::npos)
        << r.out;
    // OUT 7 wrote A = 6 into the eighth port.
    EXPECT_NE(r.out.find(R"("ports": [0, 0, 0, 0, 0, 0, 0, 6, 0,)"), std::string::npos);
    // 21 T-states are 7 for MVI, 4 for INR and 10 for OUT; the halt adds none.
    EXPECT_NE(
        r.out.find(R"("led": [6, 59, 47, 102, 109, 125, 7, 127], "tstates": 21, "hints": []})"),
        std::string::npos);
    // The port list runs up to its first ']': 255 commas mean 256 ports, and a single newline
    // means the whole result is one line.
    const auto ports = r.out.substr(r.out.find("\"ports\""));
    const auto list = ports.substr(0, ports.find(']'));
    EXPECT_EQ(std::count(list.begin(), list.end(), ','), 255);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
}

TEST_F(RunCommandTest, StepLimit) {
    const std::string p = Binary("loop.bin", {0x3C, 0xC3, 0x00, 0x00}); // INR A; JMP 0
    // INR A and JMP 0 alternate, so seven steps end on the fourth INR with A = 4, and stop is
    // null.
    Result r = Cli({"run", "--load", p + "@0", "--max-steps", "7", "--json"});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.out.find(R"({"stop": null, "steps": 7, "registers": {"A": 4,)"), std::string::npos)
        << r.out;

    // With no steps allowed nothing runs: A stays 0 and PC keeps the 20h set for it, shown as 32.
    r = Cli({"run", "--load", p + "@0", "--max-steps", "0", "--set", "PC=0x20", "--json"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.out.find(R"("steps": 0, "registers": {"A": 0,)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(R"("PC": 32})"), std::string::npos) << r.out;

    // Without --json the limit is reported as a sentence before the LEDs.
    r = Cli({"run", "--load", p + "@0", "--max-steps", "10"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "Step limit reached after 10 instructions\n" + kResetLeds);
}

TEST_F(RunCommandTest, ErrorStopsExitWithFour) {
    // NOP then byte CBh: the error is reported at PC 1, after the NOP, with status 4.
    const std::string p = Binary("p.bin", {0x00, 0xCB});
    Result r = Cli({"run", "--load", p + "@0"});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, "PC = 1 -  Illegal Instruction \n" + kResetLeds);

    const std::string sys = Binary("sys.bin", {0xCD, 0x05, 0x00});
    // CALL 0005h with A = FFh is refused as a bad system call before it counts as a step, so PC
    // stays 0 and steps is 0.
    r = Cli({"run", "--load", sys + "@0", "--set", "A=0xFF", "--max-steps", "5", "--json"});
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(
        r.out.find(
            R"({"stop": {"kind": 1, "code": 11, "message": "PC = 0 -   Bad System Call "}, "steps": 0,)"),
        std::string::npos)
        << r.out;
}

TEST_F(RunCommandTest, BreakpointsAreArmedAfterTheFirstInstruction) {
    const std::string p = Binary("loop.bin", {0x3C, 0xC3, 0x00, 0x10}); // INR A; JMP 1000h
    const std::string mem = (dir / "mem.bin").string();
    // The breakpoint on the starting PC, given twice in two spellings, does not stop the first
    // instruction; the run stops when JMP 1000h comes back, after 2 steps with A = 1.
    const Result r = Cli({"run", "--load", p + "@0x1000", "--set", "PC=1000h", "--break", "0x1000",
                          "--break", "4096", "--memory-out", mem, "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(
        r.out.find(
            R"({"stop": {"kind": 0, "code": 27, "message": "PC = 4096 -  Breakpoint "}, "steps": 2,)"),
        std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(R"("A": 1,)"), std::string::npos);
    const std::string memory = ReadFile(mem);
    ASSERT_EQ(memory.size(), 65536u);
    // The memory dump shows the program's own bytes where the breakpoint was set.
    EXPECT_EQ(static_cast<unsigned char>(memory[0x1000]), 0x3C); // no trap left behind
    EXPECT_EQ(static_cast<unsigned char>(memory[0x1001]), 0xC3);
}

TEST_F(RunCommandTest, NumberFormatsAndOrderOfLoadsAndSets) {
    const std::string hlt = Binary("hlt.bin", {0x76});
    // Decimal, and hex with 0x or an h suffix in either case, all read as 31.
    for (const char* value : {"31", "0x1F", "1Fh", "1fH", "0X1f"}) {
        const Result r =
            Cli({"run", "--load", hlt + "@0", "--set", std::string("A=") + value, "--json"});
        EXPECT_EQ(r.status, 0) << value << r.err;
        EXPECT_NE(r.out.find(R"("A": 31,)"), std::string::npos) << value;
    }
    const std::string a = Binary("a.bin", {0x11, 0x22, 0x33});
    const std::string b = Binary("b.bin", {0x76});
    const std::string mem = (dir / "mem.bin").string();
    const Result r =
        Cli({"run", "--load", a + "@0xFFFF", "--load", b + "@1", "--set", "HL=0x1234", "--set",
             "h=0", "--set", "bc=258", "--set", "pc=1", "--memory-out", mem, "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string memory = ReadFile(mem);
    ASSERT_EQ(memory.size(), 65536u);
    EXPECT_EQ(static_cast<unsigned char>(memory[0xFFFF]), 0x11); // wrapped to 0000 and 0001
    EXPECT_EQ(static_cast<unsigned char>(memory[0x0000]), 0x22);
    EXPECT_EQ(static_cast<unsigned char>(memory[0x0001]), 0x76); // the later --load wins
    EXPECT_NE(r.out.find(R"("B": 1, "C": 2, "D": 0, "E": 0, "H": 0, "L": 52,)"), std::string::npos)
        << r.out;
}

// Every register is set by its name and comes back under it; an unknown name
// lists the known ones.
TEST_F(RunCommandTest, EveryRegisterBySetAndInTheResult) {
    const std::string hlt = Binary("hlt.bin", {0x76});
    // HLT at 1234h leaves every set value as it was: F D7h = 215, SP 4321h = 17185, PC 1234h =
    // 4660.
    const Result r = Cli({"run",    "--load", hlt + "@1234h", "--set", "a=1",       "--set",
                          "B=2",    "--set",  "C=3",          "--set", "D=4",       "--set",
                          "E=5",    "--set",  "H=6",          "--set", "L=7",       "--set",
                          "F=0xD7", "--set",  "SP=0x4321",    "--set", "PC=0x1234", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(R"("registers": {"A": 1, "B": 2, "C": 3, "D": 4, "E": 5, "H": 6, "L": 7, )"
                         R"("F": 215, "SP": 17185, "PC": 4660})"),
              std::string::npos)
        << r.out;
    // The listed names show that --set also takes the register pairs BC, DE and HL.
    const Result bad = Cli({"run", "--set", "Q=1"});
    EXPECT_NE(bad.err.find("--set: unknown register 'Q' (A B C D E H L F SP PC BC DE HL)"),
              std::string::npos)
        << bad.err;
}

TEST_F(RunCommandTest, TraceOneLinePerInstruction) {
    const std::string p = Binary("p.bin", {0x3E, 0x05, 0x3C, 0x76});
    const Result r = Cli({"run", "--load", p + "@1000h", "--set", "PC=0x1000", "--trace"});
    EXPECT_EQ(r.status, 0);
    // One line per executed instruction, giving its address, its disassembly, the registers and
    // flags after it and its T-states; HLT gets no line. MVI keeps the flags, so the first line
    // shows the starting F of A0h.
    EXPECT_EQ(r.out, "1000  mvi  a,05      A=05 B=00 C=00 D=00 E=00 H=00 L=00 SP=FFEE F=A0 S=1 Z=0 "
                     "AC=0 P=0 CY=0 T=7\n"
                     "1002  inr  a         A=06 B=00 C=00 D=00 E=00 H=00 L=00 SP=FFEE F=24 S=0 Z=0 "
                     "AC=0 P=1 CY=0 T=4\n"
                     "PC = 4099 -   Halt executed\n" +
                         kResetLeds);
}

TEST_F(RunCommandTest, UsageErrorsExitWithTwo) {
    const std::string hlt = Binary("hlt.bin", {0x76});
    // Each case is a usage error: no command, an unknown command or option, a missing or negative
    // count, values over a byte or over 16 bits, a bad suffix or hex without digits, an unknown
    // register, a set without '=', a load without @address or beyond 65535, a missing file, a bad
    // breakpoint, and a memory dump into a missing folder.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"run", "--bogus"},
        {"run", "--max-steps"},
        {"run", "--max-steps", "-1"},
        {"run", "--set", "A=256"},
        {"run", "--set", "PC=0x10000"},
        {"run", "--set", "A=1G"},
        {"run", "--set", "A=0x"},
        {"run", "--set", "Q=1"},
        {"run", "--set", "A"},
        {"run", "--load", hlt},
        {"run", "--load", hlt + "@70000"},
        {"run", "--load", (dir / "missing.bin").string() + "@0"},
        {"run", "--break", "zz"},
        {"run", "--load", hlt + "@0", "--memory-out", (dir / "no" / "such" / "dir").string()},
    };
    for (const auto& args : cases) {
        std::string joined;
        for (const auto& a : args)
            joined += a + " ";
        // Every case needs status 2 and a non-empty stderr; joined names the case that failed.
        const Result r = Cli(args);
        EXPECT_EQ(r.status, 2) << joined;
        EXPECT_FALSE(r.err.empty()) << joined;
    }
}

TEST_F(RunCommandTest, Help) {
    // Both the command's help and the top-level help exit 0 and print on standard output.
    Result r = Cli({"run", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--max-steps N"), std::string::npos);
    r = Cli({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("run"), std::string::npos);
}

} // namespace
