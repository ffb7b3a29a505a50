/*
 * Runs the command-line tool's assemble and run subcommands through the CliTest fixture, whose Cli
 * helper returns status, out and err, on sources that Source writes into the fixture's folder dir.
 * The statuses checked are 0 on success, 1 for an assembly or file error, 2 for a usage error, and
 * 3 when --max-steps 0 runs nothing. Errors go to err as "file:line:column: error: message". With
 * --json, each source instead gets one object on out. Each assembled source leaves a .debug file
 * beside it, holding address and line pairs.
 */
#include "CliTestSupport.h"

namespace {

using clitest::CliTest;
using clitest::ReadFile;

using AssembleCli = CliTest;

TEST_F(AssembleCli, WritesTheDebugFileAndExitsZero) {
    const auto src = Source("prog.85", "  mvi a,1\n\n  hlt\n");
    const auto r = Cli({"assemble", src});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(src + ".debug"), "0 1 2 3 ");
}

TEST_F(AssembleCli, ReportsTheErrorWithItsPlace) {
    const auto src = Source("bad.85", "nop\nnop\n  mov m,m\n");
    const auto r = Cli({"assemble", src});
    EXPECT_EQ(r.status, 1);
    // Column 9 is the second m of "  mov m,m". The message keeps its own Line and Column context,
    // and the JSON form repeats it with kind 1 and code 3.
    EXPECT_EQ(r.err,
              src + ":3:9: error: Line - 3 Column - 9  Both operands cannot be memory location \n");
    EXPECT_EQ(r.out, "");

    const auto j = Cli({"assemble", "--json", src});
    EXPECT_EQ(j.status, 1);
    EXPECT_EQ(
        j.out,
        "{\"file\": \"" + src +
            "\", \"error\": {\"kind\": 1, \"code\": 3, \"line\": 3, \"column\": 9, "
            "\"message\": \"Line - 3 Column - 9  Both operands cannot be memory location \"}}\n");
    EXPECT_EQ(j.err, "");
}

TEST_F(AssembleCli, AnErrorWithoutAPlaceOmitsIt) {
    const auto src = Source("prog.85", "nop\n");
    // A directory where the .debug file should go makes the debug file fail to open after the
    // source has assembled. That error has no place, so the text drops ":line:column" and the JSON
    // gives null.
    clitest::fs::create_directory(src + ".debug");
    const auto r = Cli({"assemble", src});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, src + ": error: CdebugData::Error could not open debug info file <" + src +
                         ".debug>\n");
    const auto j = Cli({"assemble", src, "--json"});
    EXPECT_NE(j.out.find("\"code\": 22, \"line\": null, \"column\": null"), std::string::npos)
        << j.out;
}

TEST_F(AssembleCli, SeveralSourcesEachIntoAFreshMachine) {
    // Both define x: symbols do not carry over from one source to the next.
    const auto a = Source("a.85", "x: hlt\n");
    const auto b = Source("b.85", "x: jmp y\n");
    const auto c = Source("c.85", "x: nop\n");
    const auto missing = (dir / "missing.85").string();
    // Sources are handled in order, and one failing does not stop the rest. a and c still get
    // their .debug files, a missing file is reported at 1:0, and the status is 1 if any source
    // failed.
    const auto r = Cli({"assemble", a, b, missing, c});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, b + ":1:8: error: Line - 1 Column - 8  Unresolved symbol <y>\n" + missing +
                         ":1:0: error: Line - 1 Column - 0 Error could not open file: No such file "
                         "or directory\n");
    EXPECT_EQ(ReadFile(a + ".debug"), "0 1 ");
    EXPECT_EQ(ReadFile(c + ".debug"), "0 1 ");

    const auto j = Cli({"assemble", "--json", a, b});
    EXPECT_EQ(j.status, 1);
    // In JSON each source gets its own line, and one that assembled carries "error": null.
    EXPECT_EQ(j.out.substr(0, j.out.find('\n') + 1),
              "{\"file\": \"" + a + "\", \"error\": null}\n");
    EXPECT_NE(j.out.find("\"code\": 14"), std::string::npos) << j.out;
}

TEST_F(AssembleCli, UsageErrors) {
    EXPECT_EQ(Cli({"assemble"}).status, 2);
    const auto r = Cli({"assemble", "--jsn", Source("p.85", "nop\n")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--jsn"), std::string::npos);
}

using RunSourceCli = CliTest;

TEST_F(RunSourceCli, AssemblesThenRunsFromTheStartAddress) {
    const auto src = Source("prog.85", ".begin 100h\n.org 100h\nmvi a,42\nhlt\n");
    const auto r = Cli({"run", src, "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(clitest::JsonNumber(r.out, "A"), 42);
    EXPECT_EQ(clitest::JsonNumber(r.out, "code"), 28);
    // .begin 100h makes the run start at 256, and HLT ends it with code 28 and A set to 42.
    EXPECT_EQ(ReadFile(src + ".debug"), "256 3 258 4 ");
}

TEST_F(RunSourceCli, NoStepsShowsWhatWasAssembledAndSetApplies) {
    const auto src = Source("prog.85", ".begin 2000h\n.db 10h, 0AAh\n");
    const auto mem = (dir / "mem.bin").string();
    const auto r =
        Cli({"run", "--max-steps", "0", "--set", "B=7", src, "--memory-out", mem, "--json"});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(clitest::JsonNumber(r.out, "PC"), 0x2000);
    EXPECT_EQ(clitest::JsonNumber(r.out, "B"), 7);
    const std::string image = ReadFile(mem);
    ASSERT_EQ(image.size(), 65536u);
    EXPECT_EQ(static_cast<unsigned char>(image[0x10]), 0xAA);
}

TEST_F(RunSourceCli, AssemblyErrorEndsBeforeTheRun) {
    const auto src = Source("bad.85", "  rst 8\n");
    const auto r = Cli({"run", src});
    EXPECT_EQ(r.status, 1);
    // rst 8 fails at column 7, the 8, so the run never starts and nothing is printed on out.
    EXPECT_EQ(r.err, src + ":1:7: error: Line - 1 Column - 7 Illegal RST instruction\n");
    EXPECT_EQ(r.out, "");
    const auto j = Cli({"run", "--json", src});
    EXPECT_EQ(j.status, 1);
    EXPECT_NE(j.out.find("\"code\": 10, \"line\": 1, \"column\": 7"), std::string::npos) << j.out;
}

TEST_F(RunSourceCli, BreakAtASourceLine) {
    const auto src =
        Source("loop.85", "  mvi c,3\n; count down\nagain: dcr c\n  jnz again\n  hlt\n");
    auto r = Cli({"run", src, "--break", ":3", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(clitest::JsonNumber(r.out, "code"), 27);
    EXPECT_EQ(clitest::JsonNumber(r.out, "PC"), 2);
    EXPECT_EQ(clitest::JsonNumber(r.out, "C"), 3);

    r = Cli({"run", src, "--break=:2"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("line 2"), std::string::npos) << r.err;
    r = Cli({"run", src, "--break", ":x"});
    EXPECT_EQ(r.status, 2);
    r = Cli({"run", src, src});
    EXPECT_EQ(r.status, 2);
}

} // namespace

namespace {

// Programs written for simulators that load at 4200h keep data at 0000h.
TEST_F(AssembleCli, OriginPlacesASourceWithoutOrgAndStartsIt) {
    const auto src = Source("noorg.85", "  lxi h,data\n  mov a,m\n  hlt\ndata: db 7\n");
    const auto bin = (dir / "noorg.bin").string();
    auto r = Cli({"assemble", "--origin", "4200h", "--bin", bin, src});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, bin + ": 6 bytes, 4200h to 4205h; start address 4200h\n");
    EXPECT_EQ(ReadFile(bin), std::string("\x21\x05\x42\x7E\x76\x07", 6));
    EXPECT_EQ(ReadFile(src + ".debug").substr(0, 8), "16896 1 ");

    r = Cli({"run", "--origin=0x4200", "--json", src});
    EXPECT_EQ(r.status, 0) << r.err;
    // run also accepts the --origin=0x4200 form, and A ends as 7, loaded from data.
    EXPECT_NE(r.out.find(R"("registers": {"A": 7,)"), std::string::npos) << r.out;

    // Without it the program stays at 0000h; ORG keeps its meaning.
    r = Cli({"assemble", "--bin", bin, src});
    EXPECT_EQ(r.out, bin + ": 6 bytes, 0000h to 0005h; start address 0000h\n");
    const auto org = Source("org.85", "  ORG 2000H\n  nop\n");
    // A source with ORG 2000H stays at 2000h despite --origin.
    r = Cli({"assemble", "--origin", "4200h", "--bin", bin, org});
    EXPECT_EQ(r.out, bin + ": 1 bytes, 2000h to 2000h; start address 2000h\n");

    // 10000h does not fit in 16 bits, and "x" and the empty value are not numbers. Each is a usage
    // error for both subcommands.
    for (const char* bad : {"10000h", "x", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Cli({"assemble", "--origin", bad, src}).status, 2);
        EXPECT_EQ(Cli({"run", "--origin", bad, src}).status, 2);
    }
}

} // namespace

namespace {

TEST_F(RunSourceCli, BreakWithACondition) {
    const auto src = Source("count.85", "  mvi c,10\nagain: dcr c\n  mov a,c\n  sta 2050h\n"
                                        "  jnz again\n  hlt\n");
    const struct {
        std::vector<std::string> breaks;
        int code; // 27 breakpoint, 28 HLT
        int c;
    } cases[] = {
        {{"--break", "again:C == 4"}, 27, 4},
        {{"--break", "2:C == 4"}, 27, 4},
        {{"--break", ":2:c < 3 && !Z"}, 27, 2},
        {{"--break=again:C == 40"}, 28, 0},                         // never holds
        {{"--break", "again:[2050h] == 7"}, 27, 7},                 // the byte the last pass stored
        {{"--break", "again:C == 40", "--break", "again"}, 27, 10}, // a plain entry stops
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"run", src, "--json"};
        args.insert(args.end(), c.breaks.begin(), c.breaks.end());
        const auto r = Cli(args);
        SCOPED_TRACE(c.breaks.back());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(clitest::JsonNumber(r.out, "code"), c.code);
        EXPECT_EQ(clitest::JsonNumber(r.out, "C"), c.c);
    }
}

TEST_F(RunSourceCli, BadBreakConditionsAreUsageErrors) {
    const auto src = Source("count.85", "  mvi c,10\nagain: dcr c\n  jnz again\n  hlt\n");
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"run", src, "--break", "again:C === 4"},
         "--break again:C === 4: condition Column 5: "
         "Expecting a value"},
        {{"run", src, "--break", "2:COUNT > 1"}, "condition Column 1: Unknown name <COUNT>"},
        {{"run", src, "--break", "2:"}, "a condition is missing after ':'"},
        {{"run", src, "--break", "nowhere:C == 1"}, "'nowhere' is no label of the source"},
        {{"run", "--break", "again"}, "'again' is a label, which needs a source file to run"},
        {{"run", "--break", "0x10:again == 1"}, "(labels need a source file)"},
        {{"run", src, "--break", "#3"}, "not an address"},
    };
    // Each malformed break must give status 2 and a message on err containing the expected text.
    for (const auto& c : cases) {
        const auto r = Cli(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

} // namespace
