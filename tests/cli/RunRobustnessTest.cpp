// orvanta-cli under conditions a run cannot control: a printer that takes
// nothing, standard output that fails, signals, sources named through the
// system's folders, endless printed text and large sources.

#include "CliTestSupport.h"
#include "tests/WaitUntil.h"

#include "asm/Lexer.h"
#include "cli/JsonWriter.h"
#include "cli/PrintSpool.h"
#include "debuginfo/DebugInfo.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = clitest::fs;
using clitest::Result;
using namespace std::chrono_literals;

// The reader of debug files takes whatever the largest source can give.
static_assert(SourceReader::MaxSourceBytes <= DebugInfo::MaxSourceBytes);

// MVI B,'A'; MVI A,16; MVI C,0; CALL 0005h; JMP 0: prints A without end.
const std::vector<int> PrintForever = {0x06, 0x41, 0x3E, 0x10, 0x0E, 0x00,
                                       0xCD, 0x05, 0x00, 0xC3, 0x00, 0x00};
// JMP 0.
const std::vector<int> LoopForever = {0xC3, 0x00, 0x00};

using test::WaitUntil;

// The child has ended (not reaped: the harness collects its status).
bool Ended(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

// A child that does not end in time is a failure, and is killed.
void MustEndWithin(pid_t pid, std::chrono::milliseconds limit, const std::string& what) {
    if (WaitUntil([pid] { return Ended(pid); }, limit)) return;
    ADD_FAILURE() << what << ": still running after " << limit.count() << " ms";
    ::kill(pid, SIGKILL);
}

// The run thread exists: the run has begun.
bool RunThreadStarted(pid_t pid) {
    std::error_code ec;
    const auto tasks = fs::path("/proc") / std::to_string(pid) / "task";
    return std::distance(fs::directory_iterator(tasks, ec), fs::directory_iterator()) >= 2;
}

// Hidden names (temporary files) in folder.
std::vector<std::string> HiddenNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string()[0] == '.') names.push_back(e.path().filename().string());
    return names;
}

class RunRobustness : public clitest::CliTest {
protected:
    Result Run(const std::vector<int>& program, std::vector<std::string> args,
               const std::function<void(pid_t)>& whileRunning = {}) {
        args.insert(args.begin(), {"run", "--load", Binary("p.bin", program) + "@0"});
        return Cli(std::move(args), whileRunning);
    }

    // Runs orvanta-cli with its standard output into a pipe of which one
    // line is read before the pipe is closed (as `| head -1` does), SIGPIPE
    // ignored or at its default. The wait status comes back.
    int RunIntoClosedPipe(std::vector<std::string> args, bool ignoreSigpipe, std::string& err) {
        args.insert(args.begin(), ORVANTA_CLI_PATH);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        const auto errPath = dir / "stderr";
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        // An ignored signal stays ignored in the new program.
        struct sigaction ignore = {};
        struct sigaction old = {};
        ignore.sa_handler = ignoreSigpipe ? SIG_IGN : SIG_DFL;
        ::sigaction(SIGPIPE, &ignore, &old);
        pid_t pid = -1;
        const int spawned =
            posix_spawn(&pid, ORVANTA_CLI_PATH, &actions, nullptr, argv.data(), environ);
        ::sigaction(SIGPIPE, &old, nullptr);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        EXPECT_EQ(spawned, 0);
        std::string line;
        char ch;
        while (line.find('\n') == std::string::npos && ::read(fds[0], &ch, 1) == 1)
            line += ch;
        ::close(fds[0]);
        MustEndWithin(pid, 10s, "a run writing into a closed pipe");
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        err = clitest::ReadFile(errPath);
        return status;
    }
};

// Ctrl+C ends a run whose printer is a FIFO that takes nothing: nobody opened
// it, or its reader stopped reading once the pipe was full.
TEST_F(RunRobustness, CtrlCEndsAPrintToAFifoWithinASecond) {
    for (const bool withReader : {false, true}) {
        SCOPED_TRACE(withReader ? "reader that does not read" : "no reader");
        const auto fifo = (dir / ("lpt1-" + std::to_string(withReader))).string();
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const int reader = withReader ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        const int capacity = withReader ? ::fcntl(reader, F_SETPIPE_SZ, 4096) : 0;
        const Result r = Run(PrintForever, {"--lpt1", fifo}, [&](pid_t pid) {
            EXPECT_TRUE(WaitUntil([&] {
                int queued = 0;
                return RunThreadStarted(pid) &&
                       (!withReader ||
                        (::ioctl(reader, FIONREAD, &queued) == 0 && queued >= capacity));
            }));
            std::this_thread::sleep_for(200ms);
            ::kill(pid, SIGINT);
            MustEndWithin(pid, 1s, "Ctrl+C");
        });
        if (reader >= 0) ::close(reader);
        EXPECT_EQ(r.status, 130) << r.out << r.err;
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
                  "PC = 6 -  Printing cancelled: the run was stopped");
    }
}

// The first write to standard output that fails ends the run with status 5
// and the reason, whatever was writing: the trace, or the printer.
TEST_F(RunRobustness, AFullStandardOutputEndsTheRun) {
    const struct {
        const char* name;
        std::vector<int> program;
        std::vector<std::string> args;
    } cases[] = {
        {"trace", LoopForever, {"--trace"}},
        {"JSON trace", LoopForever, {"--trace", "--json"}},
        {"printer on standard output", PrintForever, {}},
    };
    stdoutTo = "/dev/full";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = Run(c.program, c.args,
                             [](pid_t pid) { MustEndWithin(pid, 10s, "a run into /dev/full"); });
        EXPECT_EQ(r.status, 5);
        EXPECT_EQ(r.err, "orvanta-cli: cannot write standard output: No space left on device\n");
    }
}

// `--trace | head -1`: with SIGPIPE at its default the CLI ends by it quietly
// (status 141 in a shell); with SIGPIPE ignored the write fails: status 5.
TEST_F(RunRobustness, AClosedPipeEndsTheRun) {
    const std::vector<std::string> args = {"run", "--trace", "--load",
                                           Binary("p.bin", LoopForever) + "@0"};
    std::string err;
    int status = RunIntoClosedPipe(args, false, err);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
    EXPECT_EQ(err, "");
    status = RunIntoClosedPipe(args, true, err);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 5);
    EXPECT_EQ(err, "orvanta-cli: cannot write standard output: Broken pipe\n");
}

// SIGINT, SIGTERM and SIGHUP while assemble writes a large source's debug
// file: the temporary file goes with the process.
TEST_F(RunRobustness, SignalsRemoveTheTemporaryDebugFile) {
    std::string text;
    for (int block = 0; block < 40; ++block)
        text += ".org 0\n" + std::string(50000 * 4, '\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\0') text.replace(i, 4, "nop\n"), i += 3;
    const std::string source = Source("big.85", text);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        bool sent = false;
        const Result r = Cli({"assemble", source}, [&](pid_t pid) {
            sent = WaitUntil([&] { return !HiddenNames(dir).empty() || Ended(pid); }, 20s) &&
                   !Ended(pid);
            ::kill(pid, signal);
            MustEndWithin(pid, 5s, "a signal");
        });
        ASSERT_TRUE(sent) << "the assembly ended before its debug file was begun";
        EXPECT_EQ(HiddenNames(dir), std::vector<std::string>{});
        // Ctrl+C gives the status of an interrupted run; the others end the
        // process by the signal.
        EXPECT_EQ(r.status, signal == SIGINT ? 130 : -1) << r.err;
    }
}

// A source named through /proc or /dev is assembled with its debug file in
// a private temporary folder; nothing is written into those folders, and a
// SIGTERM removes the private folder as well.
TEST_F(RunRobustness, SourceNamedThroughTheSystemsFolders) {
    stdinFrom = Source("prog.85", "mvi a,1\nnop\nhlt\n");
    const fs::path tmp = dir / "tmp";
    fs::create_directories(tmp);
    const char* oldTmp = std::getenv("TMPDIR");
    const std::string savedTmp = oldTmp ? oldTmp : "";
    ::setenv("TMPDIR", tmp.c_str(), 1);
    for (const char* name : {"/proc/self/fd/0", "/dev/stdin"}) {
        SCOPED_TRACE(name);
        // The breakpoint on line 2 needs the debug information.
        const Result r = Cli({"run", "--break", ":2", "--json", name});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("\"PC\": 2}"), std::string::npos) << r.out;
        EXPECT_FALSE(fs::exists(std::string(name) + ".debug"));
        EXPECT_TRUE(fs::is_empty(tmp));
    }
    // assemble writes its debug file beside the source: refused there.
    const Result a = Cli({"assemble", "/dev/stdin"});
    EXPECT_EQ(a.status, 1);
    EXPECT_EQ(a.err, "/dev/stdin: error: CdebugData::Error could not open debug info file "
                     "</dev/stdin.debug>: '/dev' is a folder of the system's own\n");
    EXPECT_FALSE(fs::exists("/dev/stdin.debug"));

    stdinFrom = Source("loop.85", "here: jmp here\n");
    const Result killed = Cli({"run", "/dev/stdin"}, [&](pid_t pid) {
        EXPECT_TRUE(WaitUntil([&] { return RunThreadStarted(pid); }));
        EXPECT_FALSE(fs::is_empty(tmp));
        ::kill(pid, SIGTERM);
        MustEndWithin(pid, 5s, "SIGTERM");
    });
    EXPECT_EQ(killed.status, -1);
    EXPECT_TRUE(fs::is_empty(tmp));
    if (oldTmp)
        ::setenv("TMPDIR", savedTmp.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    ::unlink("/dev/stdin.debug"); // should the refusal fail, as root
}

// A source of 100,000 instructions writes a debug file of more than a MiB,
// which run reads back.
TEST_F(RunRobustness, LargeSourceDebugFileIsReadBack) {
    std::string text;
    for (int line = 1; line <= 100000; ++line)
        text += line % 50000 == 1 ? ".org 0\nnop\n" : "nop\n";
    text += "hlt\n";
    const std::string source = Source("large.85", text);
    const Result r = Cli({"run", "--break", ":100003", "--json", source});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_GT(fs::file_size(source + ".debug"), std::uintmax_t{1} << 20);
    EXPECT_NE(r.out.find("\"PC\": 50000}"), std::string::npos) << r.out.substr(0, 300);
}

// With --json the printed text goes to a spool, not into memory, and comes
// out in the result as before.
TEST_F(RunRobustness, PrintedTextForJsonStaysOutOfMemory) {
    // A million characters, printed one at a time, with UTF-8 sequences, bytes
    // that are not UTF-8 and escapes falling on every chunk boundary.
    const std::string pattern = "ab\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"\\\n\x01\xFF\xC3";
    std::string all;
    cli::PrintSpool spool;
    while (all.size() < 1000000) {
        for (char ch : pattern) {
            ASSERT_TRUE(spool.Append(std::string_view(&ch, 1)));
            all += ch;
        }
    }
    EXPECT_LE(spool.KeptBytes(), 2 * cli::PrintSpool::BufferBytes) << "kept " << spool.KeptBytes();
    EXPECT_EQ(spool.Size(), all.size());
    const auto out = dir / "json";
    std::FILE* f = std::fopen(out.c_str(), "wb");
    ASSERT_TRUE(f);
    EXPECT_TRUE(spool.WriteJsonString(f));
    std::fclose(f);
    EXPECT_TRUE(clitest::ReadFile(out) == cli::JsonEscape(all)) << "the JSON string differs";

    // The same through the CLI: 100,000 prints in a result that stays one line.
    const Result r = Run(PrintForever, {"--json", "--max-steps", "500000"});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.out.find("\"lpt1\": \"" + std::string(100000, 'A') + "\", \"ports\""),
              std::string::npos);
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1);
}

} // namespace
