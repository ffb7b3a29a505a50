// orvanta-cli run with --interrupts, --interrupt LINE@WHEN and --sid.

#include "CliTestSupport.h"

#include <string>
#include <vector>

namespace {

using clitest::Result;
using InterruptCli = clitest::CliTest;

// 0100  lxi sp,2000h   10
// 0103  mvi a,08h       7
// 0105  sim             4   unmask all
// 0106  ei              4
// 0107  hlt             5   waits
// 0108  mvi c,1         7
// 010a  hlt                 ends the run: nothing left to come
// 002c  mvi b,55h; ei; ret  (RST 5.5)
// 003c  mvi b,75h; ei; ret  (RST 7.5)
std::vector<int> HaltProgram() {
    // 0x10B bytes cover addresses 0000h to 010Ah, the last byte of the main program in the listing
    // above.
    std::vector<int> bytes(0x10B, 0);
    const std::vector<int> main = {0x31, 0x00, 0x20, 0x3E, 0x08, 0x30,
                                   0xFB, 0x76, 0x0E, 0x01, 0x76};
    std::copy(main.begin(), main.end(), bytes.begin() + 0x100);
    const std::vector<int> isr55 = {0x06, 0x55, 0xFB, 0xC9};
    // 2Ch and 3Ch are the 8085 vectors for RST 5.5 and RST 7.5.
    std::copy(isr55.begin(), isr55.end(), bytes.begin() + 0x2C);
    const std::vector<int> isr75 = {0x06, 0x75, 0xFB, 0xC9};
    std::copy(isr75.begin(), isr75.end(), bytes.begin() + 0x3C);
    return bytes;
}

TEST_F(InterruptCli, ScheduledRequestEndsTheHaltAndIsTraced) {
    const std::string p = Binary("halt.bin", HaltProgram());
    const Result r = Cli({"run", "--load", p + "@0", "--set", "PC=100h", "--interrupts",
                          "--interrupt", "5.5@1000t", "--trace"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The first HLT is traced before the request wakes it.
    EXPECT_NE(r.out.find("0107  hlt "), std::string::npos) << r.out;
    // The trace line names the line, the vector jumped to and the registers.
    EXPECT_NE(r.out.find("0107  interrupt RST 5.5 -> 002C A="), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("B=55"), std::string::npos) << r.out;
    // 266 is 010Ah, the second HLT, reached after the routine returns to 0108h.
    EXPECT_NE(r.out.find("PC = 266 -   Halt executed"), std::string::npos) << r.out;

    const Result j = Cli({"run", "--load", p + "@0", "--set", "PC=100h", "--interrupts",
                          "--interrupt", "5.5@1000t", "--json"});
    EXPECT_EQ(j.status, 0) << j.err;
    // 1000 T-states pass in the HLT, then 12 + 7 + 4 + 10 + 7 + 5.
    EXPECT_EQ(clitest::JsonNumber(j.out, "tstates"), 1045) << j.out;
    // The routine's EI leaves interrupts enabled, SIM with 08h cleared every mask, and no request
    // is still pending.
    EXPECT_NE(
        j.out.find(
            R"("interrupts": {"ie": 1, "masks": 0, "pending": 0, "sid": 0, "sod": 0}, "hints": [)"),
        std::string::npos)
        << j.out;
}

TEST_F(InterruptCli, PriorityAmongRequestsAtOneStep) {
    const std::string p = Binary("halt.bin", HaltProgram());
    // Both requests arrive at step 3; RST 7.5 has the higher priority, so it is taken first and
    // 5.5 only after that routine's EI.
    const Result r = Cli({"run", "--load", p + "@0", "--set", "PC=100h", "--interrupts",
                          "--interrupt", "5.5@3", "--interrupt", "7.5@3", "--trace"});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto first = r.out.find("interrupt RST 7.5 -> 003C");
    const auto second = r.out.find("interrupt RST 5.5 -> 002C");
    ASSERT_NE(first, std::string::npos) << r.out;
    ASSERT_NE(second, std::string::npos) << r.out;
    EXPECT_LT(first, second);
}

TEST_F(InterruptCli, WithoutTheSettingTheProgramRunsAsAlways) {
    const std::string p = Binary("halt.bin", HaltProgram());
    const Result off = Cli({"run", "--load", p + "@0", "--set", "PC=100h", "--json"});
    EXPECT_EQ(off.status, 0) << off.err;
    // 263 is 0107h: without --interrupts the first HLT ends the run.
    EXPECT_NE(off.out.find("PC = 263 -   Halt executed"), std::string::npos) << off.out;
    // Without the setting the result carries no interrupts object at all.
    EXPECT_EQ(off.out.find("interrupts"), std::string::npos) << off.out;
}

TEST_F(InterruptCli, SidIsReadAndSodChangesAreReported) {
    // RIM, MOV B,A, MVI A C0h, SIM, HLT
    const std::string p = Binary("sid.bin", {0x20, 0x47, 0x3E, 0xC0, 0x30, 0x76});
    const Result r = Cli({"run", "--load", p + "@0", "--interrupts", "--sid", "1", "--trace"});
    EXPECT_EQ(r.status, 0) << r.err;
    // 87h is 1000 0111b: bit 7 is the SID level set by --sid 1, bits 0 to 2 the masks.
    EXPECT_NE(r.out.find("B=87"), std::string::npos) << r.out; // SID, masks 111
    // SIM with C0h sets bit 6, which enables serial output, and bit 7, the SOD level, so the
    // change to 1 is printed.
    EXPECT_NE(r.out.find("\nSOD=1\n"), std::string::npos) << r.out;
    const Result j =
        Cli({"run", "--load", p + "@0", "--interrupts", "--sid", "1", "--trace", "--json"});
    // In JSON the SOD change rides in the trace object of the SIM step, which takes 4 T-states.
    EXPECT_NE(j.out.find(R"("tstates": 4, "sod": 1}})"), std::string::npos) << j.out;
    EXPECT_NE(j.out.find(R"("sid": 1, "sod": 1}, "hints": [)"), std::string::npos) << j.out;
}

TEST_F(InterruptCli, IntrTakesTheGivenInstruction) {
    // EI, NOP, NOP, HLT; CALL target 4000h: MVI D,7; HLT
    std::vector<int> bytes(0x4003, 0);
    bytes[0] = 0xFB;
    bytes[3] = 0x76;
    // The routine at 4000h loads D and halts, so it never returns.
    bytes[0x4000] = 0x16, bytes[0x4001] = 0x07, bytes[0x4002] = 0x76;
    const std::string p = Binary("intr.bin", bytes);
    const Result r = Cli({"run", "--load", p + "@0", "--set", "SP=2000h", "--interrupts",
                          "--interrupt", "intr:0xCD:0x4000@2", "--trace"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("interrupt INTR -> 4000 "), std::string::npos) << r.out;
    // A CALL takes 18 T-states, also when INTR supplies it.
    EXPECT_NE(r.out.find("T=18\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("D=07"), std::string::npos) << r.out;
}

TEST_F(InterruptCli, MistakesAreUsageErrors) {
    const std::string p = Binary("halt.bin", HaltProgram());
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--interrupt", "5.5@3"}, "--interrupt needs --interrupts"},
        {{"--sid", "1"}, "--sid needs --interrupts"},
        {{"--interrupts", "--sid", "2"}, "--sid: expected 0 or 1, got '2'"},
        {{"--interrupts", "--interrupt", "4.5@3"}, "--interrupt: expected LINE@WHEN"},
        {{"--interrupts", "--interrupt", "trap"}, "--interrupt: expected LINE@WHEN"},
        {{"--interrupts", "--interrupt", "trap@x"}, "--interrupt: expected LINE@WHEN"},
        {{"--interrupts", "--interrupt", "intr:0x00@1"}, "INTR takes an RST n"},
        {{"--interrupts", "--interrupt", "intr:0xCD@1"}, "needs its address"},
    };
    for (const auto& c : cases) {
        // Each case follows a valid --load, so only its own options can cause the error.
        std::vector<std::string> args = {"run", "--load", p + "@0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = Cli(args);
        // All of these are usage errors, status 2.
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

TEST_F(InterruptCli, ExampleCountsEachInterruptInItsRoutine) {
    const std::string src = (dir / "interrupts.85").string();
    // The example from the source tree is run as a copy in the test folder.
    clitest::fs::copy_file(clitest::fs::path(ORVANTA_SOURCE_DIR) / "examples" / "interrupts.85",
                           src);
    // One 7.5 request counted in steps, then a 5.5 and a second 7.5 counted in T-states.
    const Result r = Cli({"run", src, "--interrupts", "--interrupt", "7.5@100", "--interrupt",
                          "5.5@20000t", "--interrupt", "7.5@30000t", "--json"});
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    // 28 is the code of a stop at HLT.
    EXPECT_EQ(clitest::JsonNumber(r.out, "code"), 28) << r.out; // none left: HLT ends it
    // Two 7.5 requests and one 5.5 request match the counts 2 and 1.
    EXPECT_EQ(clitest::JsonNumber(r.out, "D"), 2) << r.out;
    EXPECT_EQ(clitest::JsonNumber(r.out, "E"), 1) << r.out;
    EXPECT_EQ(clitest::JsonNumber(r.out, "masks"), 2) << r.out;
}

} // namespace
