// orvanta-cli test: a test file of every kind of setting and expectation,
// folders of good, wrong, broken and runaway submissions, the reports, the
// exit statuses, and test files with mistakes refused by file and line.
// Also the hints of orvanta-cli run.
#include "CliTestSupport.h"

#include <cstdlib>

namespace {

using clitest::CliTest;
using GradeCli = CliTest;

// Every service a test file can drive: a key, memory at a label, a port in
// and out, the LED digits, the printer, a word, registers and flags.
const char* const kGood = R"(; adds a key from the keypad to VALUE, shows and prints the sum
        .begin 2000h
        .org 2000h
start:  mvi a,5                 ; one key into A
        call 5
        mov b,a
        lda VALUE
        add b
        sta RESULT
        mov l,a                 ; the sum on the last two digits
        mvi c,2
        mvi a,11
        call 5
        lda RESULT
        mov b,a                 ; and on the printer, in hex
        mvi c,1
        mvi a,16
        call 5
        in 41h                  ; port 41h passed on to port 42h
        out 42h
        lxi h,1234h
        shld WORD
        lda RESULT
        ora a
        hlt
VALUE:  db 0
RESULT: db 0
WORD:   dw 0
)";

// Two cases: the first has weight 3, and the second has none and counts as 1 point, which gives
// the "4 of 4 points" in the totals.
const char* const kEveryKind = R"(# one case of each kind of setting and expectation
[[case]]
name = "key plus value"
weight = 3
max_steps = 1000
max_tstates = 100000
[case.set]                 # applied in this order
"mem[VALUE]" = "0A"
keys = ["5"]
"port[41h]" = "80h"
SP = "3000h"
BC = 0x0102
[case.expect]
stop = "halt"
"mem[RESULT]" = "0F"
"word[WORD]" = "1234h"
A = "0Fh"
HL = "1234h"
SP = "3000h"
S = 0
Z = 0
AC = 0
CY = 0
"port[42h]" = "80h"
led = "1234560F"
lpt1 = "0F"

[[case]]
name = "set in file order"
[case.set]
"mem[2100h]" = "01 02"
HL = "2100h"
"mem[VALUE]" = 7
keys = [1]
[case.expect]
"mem[RESULT]" = "08"
"mem[2100h]" = "0102"
)";

// Replaces only the first occurrence; when from is absent, find returns npos and
// std::string::replace throws std::out_of_range.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

TEST_F(GradeCli, EveryKindOfExpectationPassesAndReportsExactDifferences) {
    const std::string tests = Source("t.toml", kEveryKind);
    const std::string good = Source("good.85", kGood);
    // With sub in place of add, case one gives 0A - 5 = 05 and case two gives 7 - 1 = 06, instead
    // of 0F and 08.
    const std::string wrong = Source("wrong.85", Replace(kGood, "add b", "sub b"));
    // A single failing case makes the status 1; the table goes to standard output and standard
    // error stays empty.
    const auto r = Cli({"test", tests, good, wrong});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string g = dir.string() + "/good.85", w = dir.string() + "/wrong.85";
    // Width of a continuation line: the submission column (w is the longest path) plus 2, the case
    // column of 17 ("set in file order") plus 2, and the 6 of "RESULT", so each further difference
    // lines up under DETAILS.
    const std::string pad(w.size() + 2 + 17 + 2 + 6, ' ');
    // RESULT is at 2030h: adding up the instruction sizes from 2000h puts hlt at 202Eh, VALUE at
    // 202Fh and RESULT at 2030h. The good path is one character shorter than the wrong one, so its
    // rows carry one more space.
    EXPECT_EQ(r.out, "SUBMISSION" + std::string(w.size() - 10, ' ') +
                         "  CASE               RESULT  DETAILS\n" + g +
                         "   key plus value     pass\n" + g + "   set in file order  pass\n" + w +
                         "  key plus value     FAIL    mem[2030]: got 05, want 0F\n" + pad +
                         "  A: got 05, want 0F\n" + pad +
                         "  led: got \"12345605\", want \"1234560F\"\n" + pad +
                         "  lpt1: got \"05\", want \"0F\"\n" + w +
                         "  set in file order  FAIL    mem[2030]: got 06, want 08\n"
                         "\nTOTALS\n" +
                         g + "   2 of 2 cases passed, 4 of 4 points\n" + w +
                         "  0 of 2 cases passed, 0 of 4 points\n");
    // No debug information is left beside the submissions.
    EXPECT_FALSE(clitest::fs::exists(good + ".debug"));
}

// Registers, pairs, flags, ports, words and stops that differ, each named
// with what it got and what was wanted.
TEST_F(GradeCli, DifferencesOfRegistersFlagsPortsAndStops) {
    // Every expectation in this case differs from what the program leaves behind.
    const std::string tests = Source("t.toml", R"([[case]]
name = "all wrong"
[case.expect]
stop = "break"
B = 1
DE = "0ABCh"
CY = true
Z = 0
"port[10h]" = 1
"word[2000h]" = "0FFFFh"
led = "  ----.."
)");
    // mvi b,2 leaves B at 02, and xra a clears A and CY and sets Z; the hlt makes the stop "halt".
    // The details show registers as two hex digits and pairs and words as four.
    const auto r =
        Cli({"test", tests, Source("p.85", "        mvi b,2\n        xra a\n        hlt\n")});
    EXPECT_EQ(r.status, 1);
    // Each difference is searched for on its own, so this test does not fix the order in which
    // they are printed.
    for (const char* d :
         {"stop: got halt, want break", "B: got 02, want 01", "DE: got 0000, want 0ABC",
          "CY: got 0, want 1", "Z: got 1, want 0", "port[10]: got 00, want 01",
          "word[2000]: got 0000, want FFFF", "led: got \"12345678\", want \"  ----..\""})
        EXPECT_NE(r.out.find(d), std::string::npos) << d << "\n" << r.out;
}

// A folder of a good, a wrong, a broken and a runaway submission (and a
// file that is no source): the table, the totals, the three reports and
// the exit status.
TEST_F(GradeCli, FolderOfMixedSubmissionsWithReports) {
    // Adds the bytes at 2050h and 2051h and stores the sum at 2052h.
    const char* const sum =
        "        .begin 2000h\n        .org 2000h\n        lda 2050h\n        mov b,a\n"
        "        lda 2051h\n        add b\n        sta 2052h\n        hlt\n";
    // The submission in late/ is found, so the search of the folder goes into subfolders.
    clitest::fs::create_directories(dir / "subs" / "late");
    Source("subs/good.85", sum);
    Source("subs/wrong.asm", Replace(sum, "add b", "sub b"));
    // mvi a, has no operand, so this submission fails to assemble and every case fails with the
    // assembler's message.
    Source("subs/broken.85", "        mvi a,\n        hlt\n");
    // The runaway loops for ever; only a case's limit stops it.
    Source("subs/late/runaway.85",
           "        .begin 2000h\n        .org 2000h\nloop:   inr a\n        jmp loop\n");
    // Neither .85 nor .asm, so it is left out of the grading.
    Source("subs/notes.txt", "not a program");
    const std::string tests = Source("t.toml", R"(
[[case]]
name = "5 + 10"
weight = 2
max_steps = 5000
[case.set]
"mem[2050h]" = "05 0A"
[case.expect]
"mem[2052h]" = "0F"

[[case]]
name = "0 + 0"
max_tstates = 10000
[case.expect]
"mem[2052h]" = "00"
)");
    const std::string csv = (dir / "r.csv").string(), json = (dir / "r.json").string(),
                      junit = (dir / "r.xml").string();
    // -j 3 grades up to three submissions at once, and all three reports are written in the same
    // run.
    const auto r = Cli({"test", tests, (dir / "subs").string(), "-j", "3", "--report", "csv", csv,
                        "--report", "json", json, "--report", "junit", junit});
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string s = dir.string() + "/subs/";
    const std::string csvText = clitest::ReadFile(csv);
    // Rows are sorted by path whatever -j is. Details that contain a comma are quoted and the
    // broken rows are not. Several differences of one case are joined with "; ".
    EXPECT_EQ(csvText, "submission,case,result,weight,details\n" + s +
                           "broken.85,5 + 10,fail,2,does not assemble: Line - 1 Column - 15  "
                           "Expecting number or constant symbol\n" +
                           s +
                           "broken.85,0 + 0,fail,1,does not assemble: Line - 1 Column - 15  "
                           "Expecting number or constant symbol\n" +
                           s + "good.85,5 + 10,pass,2,\n" + s + "good.85,0 + 0,pass,1,\n" + s +
                           "late/runaway.85,5 + 10,fail,2,\"stop: got steplimit, want halt; "
                           "mem[2052]: got 00, want 0F\"\n" +
                           s + "late/runaway.85,0 + 0,fail,1,\"stop: got steplimit, want halt\"\n" +
                           s + "wrong.asm,5 + 10,fail,2,\"mem[2052]: got 05, want 0F\"\n" + s +
                           "wrong.asm,0 + 0,pass,1,\n")
        << r.out;
    // The weights 2 and 1 give 3 points; wrong.asm passes only "0 + 0", where 0 - 0 = 0, for 1
    // point.
    EXPECT_NE(r.out.find(s + "good.85          2 of 2 cases passed, 3 of 3 points"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(s + "wrong.asm        1 of 2 cases passed, 1 of 3 points"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("notes.txt"), std::string::npos);
    // The runaway ended at each case's own limit.
    const std::string jsonText = clitest::ReadFile(json);
    // The step count equals the first case's max_steps of 5000; the second case is bounded by
    // max_tstates instead.
    EXPECT_NE(
        jsonText.find("\"name\": \"5 + 10\", \"result\": \"fail\", \"weight\": 2, \"steps\": 5000"),
        std::string::npos)
        << jsonText;
    EXPECT_NE(jsonText.find("\"file\": \"" + s +
                            "good.85\", \"error\": null, \"passed\": 2, \"points\": 3"),
              std::string::npos)
        << jsonText;

    // The JUnit XML as a CI system reads it: parsed by a real XML parser.
    const std::string summary = (dir / "junit.txt").string();
    // The Python script prints the root tag, its tests and failures counts, then one line per
    // testcase: the last path part of the suite name, the case name, and "ok" or the failure
    // message.
    const std::string check = "python3 -c \"import sys, xml.etree.ElementTree as E\n"
                              "root = E.parse(sys.argv[1]).getroot()\n"
                              "out = [root.tag, root.get('tests'), root.get('failures')]\n"
                              "for s in root.iter('testsuite'):\n"
                              "    for c in s.iter('testcase'):\n"
                              "        f = c.find('failure')\n"
                              "        out.append(s.get('name').split('/')[-1] + '|' + "
                              "c.get('name') + '|' + ('ok' if f is None else f.get('message')))\n"
                              "print(chr(10).join(out))\" '" +
                              junit + "' > '" + summary + "'";
    // std::system returns 0 only when the script parsed the file and its output was redirected.
    ASSERT_EQ(std::system(check.c_str()), 0) << clitest::ReadFile(junit);
    // 8 tests are 4 submissions times 2 cases; 5 failures are broken's 2, runaway's 2 and wrong's
    // 1. The runaway's first failure message here carries only the stop difference, though the CSV
    // lists the memory one too.
    EXPECT_EQ(clitest::ReadFile(summary),
              "testsuites\n8\n5\n"
              "broken.85|5 + 10|does not assemble: Line - 1 Column - 15  Expecting number or "
              "constant symbol\n"
              "broken.85|0 + 0|does not assemble: Line - 1 Column - 15  Expecting number or "
              "constant symbol\n"
              "good.85|5 + 10|ok\ngood.85|0 + 0|ok\n"
              "runaway.85|5 + 10|stop: got steplimit, want halt\n"
              "runaway.85|0 + 0|stop: got steplimit, want halt\n"
              "wrong.asm|5 + 10|mem[2052]: got 05, want 0F\nwrong.asm|0 + 0|ok\n");

    // Every case of every submission passing is exit status 0.
    EXPECT_EQ(Cli({"test", tests, s + "good.85"}).status, 0);
}

TEST_F(GradeCli, HintsBesideAFailedCase) {
    const std::string tests = Source("t.toml", "[[case]]\nname = \"sum\"\nmax_steps = 100000\n"
                                               "[case.expect]\nA = 3\n");
    // No hlt: adi 2 sits at 2002h to 2003h, so PC moves on to 2004h and the run ends at the step
    // limit.
    const auto r =
        Cli({"test", tests,
             Source("nohlt.85", "        .begin 2000h\n        .org 2000h\n        mvi a,1\n"
                                "        adi 2\n")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("FAIL    stop: got steplimit, want halt\n"), std::string::npos) << r.out;
    EXPECT_NE(
        r.out.find("  hint: PC 2004h is outside the program (its last instruction is at line 4). "
                   "Is a HLT missing?\n"),
        std::string::npos)
        << r.out;
}

// Each kind of mistake in a test file: exit status 2, the file, the line
// and what is wrong.
TEST_F(GradeCli, MalformedTestFilesAreRefusedWithFileAndLine) {
    struct Bad {
        const char* text;
        const char* where; // ":LINE: " and the start of the message
    };
    const Bad kBad[] = {
        {"[[case]]\nname = \"x\nweight = 1\n", ":2: "},
        {"[[case]]\nname = \"a\"\n[case.expect]\nA = \"1Gh\"\n", ":4: A: '1Gh' is not a number"},
        {"[[case]]\n[case.expect]\nA = 256\n", ":3: A: 256 is out of range"},
        {"[[case]]\n[case.expect]\n\"mem[2000h]\" = \"5 0A\"\n",
         ":3: mem[2000h]: '5 0A' is not hex pairs"},
        {"[[case]]\n[case.set]\n\"mem[10000h]\" = \"00\"\n",
         ":3: mem[10000h]: '10000h' is not an address"},
        {"[[case]]\n[case.set]\nQ = 1\n", ":3: 'Q' cannot be set"},
        {"[[case]]\n[case.set]\nCY = 1\n", ":3: 'CY' cannot be set"},
        {"[[case]]\n[case.expect]\nX = 1\n", ":3: 'X' cannot be expected"},
        {"[[case]]\n[case.expect]\nstop = \"end\"\n",
         ":3: stop: 'end' is none of halt, break, steplimit"},
        {"[[case]]\n[case.expect]\nled = \"123\"\n", ":3: led: eight digits are expected"},
        {"[[case]]\n[case.expect]\n\"port[100h]\" = 1\n", ":3: port[100h]: a port number"},
        {"[[case]]\n[case.set]\nkeys = \"5\"\n", ":3: keys: a list of numbers"},
        {"[[case]]\nname = \"a\"\nmaxsteps = 5\n", ":3: 'maxsteps' is no setting of a case"},
        {"[[case]]\nname = \"a\"\nset = 1\n", ":3: set: a table is expected"},
        {"title = \"lab 3\"\n", ":1: 'title' is not part of a test file"},
        {"# nothing yet\n", ":1: no cases"},
        {"[[case]]\nname = \"a\"\n\n[[case]]\nname = \"a\"\n",
         ":4: a second case named 'a' (line 1)"},
    };
    // A program that only halts, so every error comes from the test file.
    const std::string program = Source("p.85", "hlt\n");
    for (const Bad& b : kBad) {
        SCOPED_TRACE(b.text);
        const std::string tests = Source("bad.toml", b.text);
        const auto r = Cli({"test", tests, program});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // rfind with a start position of 0 checks that standard error begins with the prefix.
        EXPECT_EQ(r.err.rfind("orvanta-cli: " + tests + b.where, 0), 0u) << r.err;
    }
}

TEST_F(GradeCli, UsageErrors) {
    // A minimal test file: one case with no settings or expectations.
    const std::string tests = Source("t.toml", "[[case]]\n");
    const std::string program = Source("p.85", "hlt\n");
    clitest::fs::create_directories(dir / "empty");
    const struct {
        std::vector<std::string> args;
        const char* message;
    } kUsage[] = {
        {{"test"}, "a test file is needed"},
        {{"test", tests}, "no submission given"},
        {{"test", tests, (dir / "none.85").string()}, "no such file or folder"},
        {{"test", tests, (dir / "empty").string()}, "no .85 or .asm file in the folder"},
        {{"test", tests, program, "-j", "0"}, "is not a number from 1 to 256"},
        {{"test", tests, program, "--report", "xml", "r"}, "'xml' is none of csv, json, junit"},
        {{"test", (dir / "none.toml").string(), program}, "cannot read"},
        {{"test", tests, program, "--report", "csv", (dir / "no" / "r.csv").string()},
         "--report: cannot write"},
    };
    // Every usage error exits with 2 and names the problem on standard error.
    for (const auto& u : kUsage) {
        const auto r = Cli(u.args);
        EXPECT_EQ(r.status, 2) << u.message;
        EXPECT_NE(r.err.find(u.message), std::string::npos) << r.err;
    }
}

// orvanta-cli run gives the hints last in its JSON, and on standard error
// with --hints; the example programs get none.
TEST_F(GradeCli, RunListsHints) {
    const std::string p =
        Source("data.85", "        .begin 2000h\n        .org 2000h\n        jmp table\n"
                          "table:  db 76h\n");
    const auto json = Cli({"run", p, "--json", "--hints"});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find(", \"hints\": [\"executing data defined at line 4 (PC 2003h)\"]}\n"),
              std::string::npos)
        << json.out;
    // With --hints, each hint is also written to standard error.
    EXPECT_EQ(json.err, "hint: executing data defined at line 4 (PC 2003h)\n");
    // Without --hints, standard error stays empty even when there are hints.
    const auto quiet = Cli({"run", p});
    EXPECT_EQ(quiet.err, "");
    // Included files go beside the examples that include them.
    for (const auto& e :
         clitest::fs::directory_iterator(clitest::fs::path(ORVANTA_SOURCE_DIR) / "examples")) {
        // All .85 and .inc files are copied before any example runs, so an included file is in
        // place whatever order directory_iterator yields.
        if (e.path().extension() != ".85" && e.path().extension() != ".inc") continue;
        const std::string src = (dir / e.path().filename()).string();
        clitest::fs::copy_file(e.path(), src, clitest::fs::copy_options::overwrite_existing);
    }
    for (const auto& e :
         clitest::fs::directory_iterator(clitest::fs::path(ORVANTA_SOURCE_DIR) / "examples")) {
        if (e.path().extension() != ".85") continue;
        SCOPED_TRACE(e.path().filename().string());
        const std::string src = (dir / e.path().filename()).string();
        // Every example must end with an empty hints list.
        const auto r = Cli({"run", src, "--json", "--max-steps", "100000"});
        EXPECT_NE(r.out.find("\"hints\": []}"), std::string::npos) << r.out;
    }
}

} // namespace

namespace {

// The test file shipped beside an example passes on it, and a wrong copy of
// the example fails.
TEST_F(GradeCli, ExampleTestFileGradesItsExample) {
    const clitest::fs::path examples = clitest::fs::path(ORVANTA_SOURCE_DIR) / "examples";
    // The test file is used where it is in the source tree; only the example is copied into the
    // scratch folder.
    const std::string tests = (examples / "sum.85.tests").string();
    const std::string good = (dir / "sum.85").string();
    clitest::fs::copy_file(examples / "sum.85", good);
    const auto r = Cli({"test", tests, good});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("3 of 3 cases passed, 4 of 4 points"), std::string::npos) << r.out;
    const std::string wrong =
        Source("wrong.85", Replace(clitest::ReadFile(good), "adc d", "add d"));
    const auto w = Cli({"test", tests, wrong});
    EXPECT_EQ(w.status, 1);
    EXPECT_NE(w.out.find("mem[2201]: got 00, want 07"), std::string::npos) << w.out;
}

} // namespace
