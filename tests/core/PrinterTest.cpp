#include "core/LptPrinter.h"
#include "tests/WaitUntil.h"

#include "KitTestSupport.h"
#include "MachineTestSupport.h"
#include "core/BreakpointList.h"
#include "core/DefaultKitHost.h"
#include "core/RunController.h"
#include "diag/Diagnostic.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using kittest::ReadFile;
using kittest::TempDir;

namespace {
// Sets an environment variable for one test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() { had_ ? (void)setenv(name_, old_.c_str(), 1) : (void)unsetenv(name_); }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// Puts an executable stand-in for lp with the given shell body into dir.
void StandInLp(const kittest::TempDir& dir, const std::string& body) {
    const auto lp = dir / "lp";
    std::ofstream(lp) << "#!/bin/sh\n" << body;
    chmod(lp.c_str(), 0755);
}

// Sends the process's standard error to a file while it lives.
class CapturedStderr {
public:
    explicit CapturedStderr(const std::string& path) : path_(path) {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~CapturedStderr() { Restore(); }
    // Restores standard error and returns what was written to it.
    std::string Restore() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
        return ReadFile(path_);
    }

private:
    std::string path_;
    int saved_ = -1;
};

int FailureCode(const LptPrinter& printer, std::string* message) {
    try {
        printer.Print("x");
    } catch (const Diagnostic& e) {
        *message = e.GetMessage();
        EXPECT_EQ(e.GetKind(), Diagnostic::KindError);
        return e.GetCode();
    }
    return 0;
}
} // namespace

TEST(Printer, PathAppendsEachPrintWithLineFeedsAsCrLf) {
    TempDir dir;
    const auto path = dir / "lpt1.txt";
    const auto printer = LptPrinter::ToPath(path);
    printer.Print("AB\nC");
    printer.Print("");
    printer.Print("\n");
    EXPECT_EQ(ReadFile(path), "AB\r\nC\r\n");
    // Only the destination file exists: no temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(Printer, UnwritableDestinationRaisesWithItsName) {
    TempDir dir;
    std::string message;
    const auto missingFolder = dir / "none/lpt1.txt";
    EXPECT_EQ(FailureCode(LptPrinter::ToPath(missingFolder), &message), ErrCode::PrintFailed);
    EXPECT_EQ(message, "Cannot open temporary file<" + missingFolder + "> used for printing");
    // A folder cannot take text either.
    EXPECT_EQ(FailureCode(LptPrinter::ToPath(dir.Path().string()), &message), ErrCode::PrintFailed);
    EXPECT_EQ(FailureCode(LptPrinter::ToPath(""), &message), ErrCode::PrintFailed);
    // A full device.
    EXPECT_EQ(FailureCode(LptPrinter::ToPath("/dev/full"), &message), ErrCode::PrintFailed);
    EXPECT_EQ(message, "Cannot open temporary file</dev/full> used for printing");
}

TEST(Printer, DefaultIsAFileInTheDataFolderWhichIsCreated) {
    TempDir dir;
    ScopedEnv data("XDG_DATA_HOME", dir.Path().string());
    const LptPrinter printer;
    EXPECT_EQ(printer.GetKind(), LptPrinter::Kind::Path);
    EXPECT_EQ(printer.Destination(), dir / "Orvanta/lpt1.txt");
    printer.Print("hi\n");
    EXPECT_EQ(ReadFile(dir / "Orvanta/lpt1.txt"), "hi\r\n");
    EXPECT_NE(printer.Describe().find(printer.Destination()), std::string::npos);
}

TEST(Printer, SinkTakesTextUnchanged) {
    std::string got;
    const auto printer = LptPrinter::ToSink([&](std::string_view t) { got += t; }, "stdout");
    printer.Print("a\nb");
    printer.Print("\r\n");
    EXPECT_EQ(got, "a\nb\r\n");
}

TEST(Printer, PrintQueueRunsLpWithoutAShell) {
    // A stand-in lp on PATH records its arguments and its standard input.
    TempDir dir;
    const auto lp = dir / "lp";
    {
        std::ofstream script(lp);
        script << "#!/bin/sh\nprintf '%s|' \"$@\" >> '" << (dir / "args") << "'\ncat >> '"
               << (dir / "input") << "'\necho 'request id is x-1'\n";
    }
    chmod(lp.c_str(), 0755);
    ScopedEnv path("PATH", dir.Path().string() + ":/usr/bin:/bin");

    LptPrinter::ToPrintQueue().Print("one\n");
    // A queue name with shell syntax stays one argument.
    LptPrinter::ToPrintQueue("q; touch " + (dir / "owned")).Print("two");
    EXPECT_EQ(ReadFile(dir / "input"), "one\ntwo");
    EXPECT_EQ(ReadFile(dir / "args"), "|-d|q; touch " + (dir / "owned") + "|");
    EXPECT_FALSE(std::filesystem::exists(dir / "owned"));
}

TEST(Printer, PrintQueueFailureRaises) {
    TempDir dir;
    std::string message;
    {
        // No lp at all.
        ScopedEnv path("PATH", dir.Path().string());
        EXPECT_EQ(FailureCode(LptPrinter::ToPrintQueue(), &message), ErrCode::PrintFailed);
        EXPECT_EQ(message, "Cannot open temporary file<lp> used for printing");
    }
    // An lp that refuses the job (and does not read its input).
    const auto lp = dir / "lp";
    {
        std::ofstream script(lp);
        script << "#!/bin/sh\nexit 1\n";
    }
    chmod(lp.c_str(), 0755);
    ScopedEnv path("PATH", dir.Path().string() + ":/usr/bin:/bin");
    EXPECT_EQ(FailureCode(LptPrinter::ToPrintQueue("office"), &message), ErrCode::PrintFailed);
    EXPECT_EQ(message, "Cannot open temporary file<office> used for printing");
}

TEST(Printer, PrintQueueSendsNoJobForEmptyText) {
    // Like the real lp: an empty input is refused with "no job sent".
    TempDir dir;
    StandInLp(dir, "data=$(cat)\necho run >> '" + (dir / "runs") +
                       "'\n[ -n \"$data\" ] || { echo 'lp: error - no job sent' >&2; exit 1; }\n");
    ScopedEnv path("PATH", dir.Path().string() + ":/usr/bin:/bin");
    EXPECT_NO_THROW(LptPrinter::ToPrintQueue().Print(""));
    EXPECT_FALSE(std::filesystem::exists(dir / "runs"));
    LptPrinter::ToPrintQueue().Print("x");
    EXPECT_EQ(ReadFile(dir / "runs"), "run\n");
}

TEST(Printer, PrintQueueErrorOutputGoesIntoTheMessageNotToOurs) {
    TempDir dir;
    ScopedEnv path("PATH", dir.Path().string() + ":/usr/bin:/bin");
    std::string message;
    {
        StandInLp(dir,
                  "cat > /dev/null\necho 'lp: The printer or class does not exist.' >&2\nexit 1\n");
        CapturedStderr captured(dir / "stderr");
        EXPECT_EQ(FailureCode(LptPrinter::ToPrintQueue("office"), &message), ErrCode::PrintFailed);
        EXPECT_EQ(captured.Restore(), "");
        EXPECT_EQ(message, "Cannot open temporary file<office> used for printing\n"
                           "lp: The printer or class does not exist.");
    }
    // More error output than a pipe holds, before lp reads a large text:
    // neither side stalls, and the message keeps the first 1023 characters.
    StandInLp(dir, "head -c 200000 /dev/zero | tr '\\0' e >&2\ncat > /dev/null\nexit 2\n");
    try {
        LptPrinter::ToPrintQueue().Print(std::string(200000, 'x'));
        ADD_FAILURE() << "the failing lp was not reported";
    } catch (const Diagnostic& e) {
        EXPECT_EQ(e.GetMessage(),
                  "Cannot open temporary file<lp> used for printing\n" + std::string(1023, 'e'));
    }
    // A job lp accepts while it warns is no failure.
    StandInLp(dir, "cat > /dev/null\necho 'lp: warning' >&2\n");
    EXPECT_NO_THROW(LptPrinter::ToPrintQueue().Print("ok"));
}

namespace {
using namespace std::chrono_literals;

using test::WaitUntil;
} // namespace

// A FIFO as LPT1 that takes nothing (no reader at all, or a reader that stopped
// reading once the pipe was full): Stop still ends the run, within a second,
// with the print cancelled.
TEST(Printer, StopEndsARunStuckOnAFifo) {
    for (const bool withReader : {false, true}) {
        SCOPED_TRACE(withReader ? "reader that does not read" : "no reader");
        TempDir dir;
        const auto fifo = dir / "lpt1";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const int reader = withReader ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        // The smallest pipe, so that it fills soon.
        const int capacity = withReader ? ::fcntl(reader, F_SETPIPE_SZ, 4096) : 0;
        Machine m;
        BreakpointList list{m};
        RunController ctl{m, list};
        DefaultKitHost host;
        host.SetToneDevice({});
        host.SetStopPredicate([&ctl] { return ctl.StopRequested(); });
        host.SetPrinter(LptPrinter::ToPath(fifo));
        m.SetKitHost(&host);
        // MVI B,'A'; MVI A,16; MVI C,0; CALL 0005h; JMP 1000h: prints A forever.
        test::Load(m, 0x1000,
                   {0x06, 0x41, 0x3E, 0x10, 0x0E, 0x00, 0xCD, 0x05, 0x00, 0xC3, 0x00, 0x10});
        m.PC = 0x1000;
        ASSERT_TRUE(ctl.Run());
        // Waiting in open, or in a write to the full pipe.
        std::this_thread::sleep_for(200ms);
        EXPECT_TRUE(WaitUntil(
            [&] {
                int queued = 0;
                return !withReader ||
                       (::ioctl(reader, FIONREAD, &queued) == 0 && queued >= capacity);
            },
            5s));
        ctl.Stop();
        const bool ended = WaitUntil([&ctl] { return !ctl.IsRunThreadActive(); }, 1s);
        EXPECT_TRUE(ended) << "the run did not stop";
        // Were it stuck, a reader coming and going makes its write fail.
        while (!WaitUntil([&ctl] { return !ctl.IsRunThreadActive(); }, 10ms)) {
            const int r = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            ::close(r);
            if (reader >= 0) ::close(reader);
        }
        ctl.Join();
        if (reader >= 0) ::close(reader);
        m.SetKitHost(nullptr);
        const RunEnd end = ctl.LastEnd();
        ASSERT_TRUE(end.stop);
        EXPECT_EQ(end.stop->GetCode(), ErrCode::PrintFailed);
        EXPECT_NE(end.stop->GetMessage().find(LptPrinter::CancelledText), std::string::npos)
            << end.stop->GetMessage();
    }
}

// A print queue whose lp hangs without reading is killed on a stop.
TEST(Printer, StopEndsAPrintQueueThatHangs) {
    TempDir dir;
    StandInLp(dir, "exec sleep 30\n");
    ScopedEnv path("PATH", dir.Path().string() + ":/usr/bin:/bin");
    std::atomic<bool> stop{false};
    auto print = std::async(std::launch::async, [&stop] {
        LptPrinter::ToPrintQueue().Print(std::string(1 << 20, 'x'),
                                         [&stop] { return stop.load(); });
    });
    EXPECT_EQ(print.wait_for(300ms), std::future_status::timeout);
    stop = true;
    ASSERT_EQ(print.wait_for(2s), std::future_status::ready) << "the print was not cancelled";
    try {
        print.get();
        ADD_FAILURE() << "a cancelled print passed as done";
    } catch (const Diagnostic& e) {
        EXPECT_EQ(e.GetMessage(), LptPrinter::CancelledText);
    }
}
