// Hostile files and bad input on the command line, and --json --trace.
#include "CliTestSupport.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

using clitest::ReadFile;
using clitest::Result;
using HostileInput = clitest::CliTest;
namespace fs = std::filesystem;

// True when text is well-formed UTF-8 (RFC 3629).
bool ValidUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t n = c < 0x80                 ? 1
                        : c >= 0xC2 && c <= 0xDF ? 2
                        : c >= 0xE0 && c <= 0xEF ? 3
                        : c >= 0xF0 && c <= 0xF4 ? 4
                                                 : 0;
        if (n == 0 || i + n > text.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// no abort, a message and exit status 2 for an unreadable --load.
TEST_F(HostileInput, LoadOfAFolderOrAnUnreadableFileIsExit2) {
    // The test folder itself is given as the image, loaded at address 0; a directory must end in a
    // usage error with status 2 rather than an abort.
    Result r = Cli({"run", "--load", dir.string() + "@0"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("--load: cannot read '" + dir.string() + "': Is a directory"),
              std::string::npos)
        << r.err;
    // Only systems that have /proc/self/mem run this part; only the message prefix is matched,
    // because the reason after it comes from the system.
    if (fs::exists("/proc/self/mem")) {
        r = Cli({"run", "--load", "/proc/self/mem@0"});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("--load: cannot read '/proc/self/mem': "), std::string::npos) << r.err;
    }
}

// at most 65,537 bytes from any file.
TEST_F(HostileInput, LoadReadsAtMost65537BytesFromAnyFile) {
    // /dev/zero never ends, so the run can only finish if reading the image is bounded; the
    // expected message names the 65536-byte memory as that bound.
    const Result r = Cli({"run", "--load", "/dev/zero@0"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("'/dev/zero' is larger than the 65536-byte memory"), std::string::npos)
        << r.err;
}

// Items 2 and 8: a source that is no regular file, with the reason.
TEST_F(HostileInput, UnreadableSourcesSayWhy) {
    // A named pipe in the test folder; opening it for reading would block while it has no writer,
    // so it must be refused as not a regular file.
    const std::string fifo = (dir / "fifo.85").string();
    // mkfifo returns 0 on success; without the pipe the loop below cannot test that case.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // This path is never created, so it gives the plain missing-file case.
    const std::string missing = (dir / "missing.85").string();
    struct Case {
        std::string path, reason;
    };
    // The four cases are a missing file, a directory, a FIFO and a character device; the last two
    // share one reason text.
    for (const Case& c :
         {Case{missing, "No such file or directory"}, Case{dir.string(), "Is a directory"},
          Case{fifo, "not a regular file"}, Case{"/dev/zero", "not a regular file"}}) {
        SCOPED_TRACE(c.path);
        Result r = Cli({"assemble", c.path});
        EXPECT_EQ(r.status, 1);
        // The whole of standard error is compared, so exactly this one line must be printed.
        EXPECT_EQ(r.err, c.path + ":1:0: error: Line - 1 Column - 0 Error could not open file: " +
                             c.reason + "\n");
        // With --json, run puts the same message inside the result object on standard output.
        r = Cli({"run", "--json", c.path});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("\"message\": \"Line - 1 Column - 0 Error could not open file: " +
                             c.reason + "\"}}"),
                  std::string::npos)
            << r.out;
        // A source that could not be opened must leave no .debug file beside it.
        EXPECT_FALSE(fs::exists(c.path + ".debug"));
    }
}

// the new status for internal failures is documented.
TEST_F(HostileInput, HelpDocumentsTheInternalFailureStatus) {
    // The top-level help and the help of both subcommands are checked.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"run", "--help"}, {"assemble", "--help"}}) {
        const Result r = Cli(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("5"), std::string::npos);
        // Each help text must list status 5 with its meaning; the standard-output test below
        // expects this status.
        EXPECT_NE(r.out.find("5 orvanta-cli itself"), std::string::npos) << r.out;
    }
}

// the path is checked before the run.
TEST_F(HostileInput, MemoryOutIsCheckedBeforeTheRun) {
    // A three-byte program loaded at 0; the halt message in a later test puts its HLT at address
    // 2.
    const std::string p = Binary("p.bin", {0x3E, 0x05, 0x76});
    // The symlink below points here, and this file must keep its contents.
    const std::string victim = (dir / "victim").string();
    std::ofstream(victim) << "precious";
    fs::create_symlink(victim, dir / "link.bin");
    // The four targets are a path under missing folders, a directory, a symlink to an existing
    // file and a device; each must be refused.
    for (const std::string& out : {(dir / "no" / "such" / "m.bin").string(), dir.string(),
                                   (dir / "link.bin").string(), std::string("/dev/null")}) {
        SCOPED_TRACE(out);
        // --trace prints a line for every step, so the empty standard output checked next shows
        // the refusal came before any instruction ran.
        const Result r = Cli({"run", "--load", p + "@0", "--trace", "--memory-out", out});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.out, ""); // nothing ran
        EXPECT_NE(r.err.find("--memory-out: cannot write '" + out + "': "), std::string::npos)
            << r.err;
    }
    // The target of the symlink is unchanged, so the link was not followed for writing.
    EXPECT_EQ(ReadFile(victim), "precious");
}

TEST_F(HostileInput, MemoryOutIsWrittenWholeThroughATemporaryFile) {
    const std::string p = Binary("p.bin", {0x3E, 0x05, 0x76});
    const std::string out = (dir / "m.bin").string();
    // An existing file must be replaced by the new memory image.
    std::ofstream(out) << "old";
    const Result r = Cli({"run", "--load", p + "@0", "--memory-out", out});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string memory = ReadFile(out);
    // All 64 KiB of memory are written, not only the loaded bytes.
    ASSERT_EQ(memory.size(), 65536u);
    EXPECT_EQ(memory.substr(0, 3), std::string("\x3E\x05\x76", 3));
    // rfind with position 0 tests for a prefix: a name starting with ".m.bin" left in the folder
    // would be a temporary file that was never renamed or removed.
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().rfind(".m.bin", 0), std::string::npos) << e.path();
}

// a write that fails after the run keeps the result and the status.
TEST_F(HostileInput, AMemoryOutWriteFailureAfterTheRunKeepsTheResult) {
    const std::string p = Binary("p.bin", {0x3E, 0x05, 0x76});
    const std::string out = (dir / "m.bin").string();
    // Files may not grow beyond 16 KiB: enough for the output, not for memory.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered, so it can be raised back to the saved value afterwards.
    small.rlim_cur = 16384;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const Result r = Cli({"run", "--load", p + "@0", "--json", "--memory-out", out});
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    // Status 0: the failed memory write is reported on standard error but does not change the
    // status of the run.
    EXPECT_EQ(r.status, 0) << r.err;
    // The result object is still printed whole, at the very start of standard output.
    EXPECT_EQ(
        r.out.find(R"({"stop": {"kind": 0, "code": 28, "message": "PC = 2 -   Halt executed"})"),
        0u)
        << r.out;
    EXPECT_NE(r.err.find("orvanta-cli: --memory-out: cannot write '" + out + "': File too large"),
              std::string::npos)
        << r.err;
    // No partial file is left at the target path.
    EXPECT_FALSE(fs::exists(out));
}

// output that cannot be written is an error.
TEST_F(HostileInput, AFailedWriteToStandardOutputIsAnError) {
    // Every write to /dev/full fails with "No space left on device".
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const std::string p = Binary("p.bin", {0x3E, 0x05, 0x76});
    // The CLI's standard output goes to that device.
    stdoutTo = "/dev/full";
    Result r = Cli({"run", "--load", p + "@0", "--json"});
    // 5 is the status for the CLI's own failures, the one each help text documents.
    EXPECT_EQ(r.status, 5);
    EXPECT_NE(r.err.find("orvanta-cli: cannot write standard output: No space left on device"),
              std::string::npos)
        << r.err;
    const std::string source = Source("ok.85", "hlt\n");
    // assemble must detect the same failed write.
    r = Cli({"assemble", "--json", source});
    EXPECT_EQ(r.status, 5);
}

// valid UTF-8 always.
TEST_F(HostileInput, JsonIsAlwaysValidUtf8) {
    // MVI B,0FFh; MVI A,16; MVI C,0; CALL 0005h (print B on LPT1); HLT
    const std::string p =
        Binary("p.bin", {0x06, 0xFF, 0x3E, 0x10, 0x0E, 0x00, 0xCD, 0x05, 0x00, 0x76});
    // B holds 0FFh, which on its own is not a valid UTF-8 byte.
    Result r = Cli({"run", "--load", p + "@0", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(ValidUtf8(r.out)) << r.out;
    // The byte is written as the escape of code point U+00FF.
    EXPECT_NE(r.out.find(R"("lpt1": "\u00ff")"), std::string::npos) << r.out;

    // Byte E9h alone in a file name is not UTF-8; the file does not exist, so assemble fails, but
    // the JSON error still carries the name.
    const std::string latin1 = (dir / "caf\xE9.85").string();
    r = Cli({"assemble", "--json", latin1});
    EXPECT_TRUE(ValidUtf8(r.out)) << r.out;
    EXPECT_NE(r.out.find("caf\\u00e9.85\""), std::string::npos) << r.out;
    // Well-formed UTF-8 passes unchanged.
    r = Cli({"assemble", "--json", (dir / "caf\xC3\xA9.85").string()});
    EXPECT_NE(r.out.find("caf\xC3\xA9.85\""), std::string::npos) << r.out;
}

// -- ends the options.
TEST_F(HostileInput, DoubleDashEndsTheOptions) {
    // The source name starts with a dash and would otherwise be taken for an option.
    Source("-x.85", "mvi a,7\nhlt\n");
    const fs::path old = fs::current_path();
    // Working in the test folder lets the bare relative name be passed, so the argument really
    // begins with '-'.
    fs::current_path(dir);
    Result a = Cli({"assemble", "--", "-x.85"});
    Result r = Cli({"run", "--json", "--", "-x.85"});
    // The old working directory is restored before any check.
    fs::current_path(old);
    EXPECT_EQ(a.status, 0) << a.err;
    // assemble writes NAME.debug beside the source it assembled.
    EXPECT_TRUE(fs::exists(dir / "-x.85.debug"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(R"("A": 7,)"), std::string::npos) << r.out;
}

// control characters in names are escaped on the terminal.
TEST_F(HostileInput, ControlCharactersInNamesAreEscaped) {
    // The name holds an ESC-started color sequence and a newline.
    const std::string name = (dir / "a\x1b[31mb\nc.85").string();
    Result r = Cli({"assemble", name});
    EXPECT_EQ(r.status, 1);
    // No raw ESC byte may reach the terminal.
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("a\\u001b[31mb\\nc.85:1:0: error: "), std::string::npos) << r.err;
    // The newline in the name is escaped too, so the diagnostic stays one line.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);

    // A BEL in a --load path is escaped the same way in usage errors.
    r = Cli({"run", "--load", (dir / "x\x07y").string() + "@0"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("x\\u0007y"), std::string::npos) << r.err;
}

// The --json --trace item: standard output is JSON as a whole, one object a
// line, the result last.
TEST_F(HostileInput, JsonTraceIsOneJsonObjectALine) {
    // Loaded at 1000h, which the JSON trace reports as 4096.
    const std::string p = Binary("p.bin", {0x3E, 0x05, 0x3C, 0x76});
    const Result r = Cli({"run", "--load", p + "@1000h", "--set", "PC=1000h", "--json", "--trace"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines;
    // Standard output is split on newlines; each line, the last one included, must end in '\n'.
    for (std::size_t start = 0; start < r.out.size();) {
        const auto nl = r.out.find('\n', start);
        ASSERT_NE(nl, std::string::npos) << r.out;
        lines.push_back(r.out.substr(start, nl - start));
        start = nl + 1;
    }
    // Three lines: trace objects for the instructions at 4096 and 4098, then the stop object.
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_EQ(
        lines[0].rfind(
            R"({"trace": {"address": 4096, "instruction": "mvi  a,05", "registers": {"A": 5, )", 0),
        0u)
        << lines[0];
    // 4098 is 4096 plus the two bytes of the MVI.
    EXPECT_EQ(lines[1].rfind(R"({"trace": {"address": 4098, )", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind(R"({"stop": )", 0), 0u) << lines[2];
    for (const std::string& line : lines) {
        // A closing brace at the end and as many '{' as '}' give a quick check that each line is
        // one whole object.
        EXPECT_EQ(line.back(), '}');
        EXPECT_EQ(std::count(line.begin(), line.end(), '{'),
                  std::count(line.begin(), line.end(), '}'))
            << line;
    }
    // Without --json the trace stays text.
    const Result text = Cli({"run", "--load", p + "@1000h", "--set", "PC=1000h", "--trace"});
    // A text trace line starts with the hex address and the disassembly.
    EXPECT_EQ(text.out.rfind("1000  mvi  a,05", 0), 0u) << text.out;
}

} // namespace
