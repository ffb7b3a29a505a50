#include "core/LptPrinter.h"

#include "KitTestSupport.h"
#include "diag/Diagnostic.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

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
