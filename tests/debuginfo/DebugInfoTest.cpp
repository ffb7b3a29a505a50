/*
 * Tests of DebugInfo, which writes (address, line) records as decimal text and reads them back
 * into two maps: source line to address, and address to source line. A writer is used as Open in
 * Write mode, Write for each record, then Finish and Close. A reader is used as Open in Read mode,
 * then Load before any lookup. The DebugFileTest fixture gives each test its own emptied folder,
 * so the check on which files remain sees only that test's files. Failures are observed as thrown
 * Diagnostic values, and their kind, code, message, line and column are compared.
 */
#include "debuginfo/DebugInfo.h"
#include "diag/Diagnostic.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Writes content byte for byte under the gtest temporary folder and returns the path; a later call
// with the same name overwrites the file, so the loop over cases can reuse one name.
std::string TempFile(const std::string& name, const std::string& content) {
    const std::string path = testing::TempDir() + name;
    // The unnamed ofstream is destroyed at the end of this statement, which flushes and closes the
    // file before the path is handed to Open.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// Returns the Diagnostic thrown by f. If f returns normally, the test is marked failed but
// continues, and an empty Diagnostic is returned so the caller's field checks still run.
// Exceptions of other types pass through.
Diagnostic Raised(const std::function<void()>& f) {
    try {
        f();
    } catch (const Diagnostic& e) {
        return e;
    }
    ADD_FAILURE() << "nothing raised";
    return {};
}

// 65535 is the highest 16-bit address and 100000 a line number beyond 16 bits, so both are shown
// written in full.
TEST(DebugInfo, WritesRecordsAsDecimalPairsEachFollowedByABlank) {
    const std::string path = testing::TempDir() + "write.85.debug";
    DebugInfo d;
    d.Open(path, DebugInfo::Mode::Write);
    d.Write(0, 1);
    d.Write(2, 3);
    d.Write(65535, 100000);
    // Finish comes before Close; the file is read only after both.
    d.Finish();
    d.Close();
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // Each number is followed by one space, the last one included, with no line breaks: Write(2,
    // 3) contributes "2 3 ".
    EXPECT_EQ(text.str(), "0 1 2 3 65535 100000 ");
}

TEST(DebugInfo, LoadsBothMapsAndAnswersLookups) {
    DebugInfo d;
    d.Open(TempFile("load.debug", "0 1 2 3 "), DebugInfo::Mode::Read);
    d.Load();
    EXPECT_EQ(d.LineToAddress(3), 2);
    EXPECT_EQ(d.LineToAddress(1), 0);
    EXPECT_EQ(d.AddressToLine(0), 1);
    EXPECT_EQ(d.AddressToLine(2), 3);
    // Preset to a value no record holds, so a FindLine that left it untouched would show.
    int line = -5;
    EXPECT_TRUE(d.FindLine(2, line));
    EXPECT_EQ(line, 3);
    // FindLine reports a missing address by returning false, whereas AddressToLine throws.
    EXPECT_FALSE(d.FindLine(1, line));

    // A missed line lookup throws kind 0 with code NoSourceLine; the message names the line, and
    // the Diagnostic carries it with column -1.
    const Diagnostic noAddress = Raised([&] { d.LineToAddress(2); });
    EXPECT_EQ(noAddress.GetKind(), 0);
    EXPECT_EQ(noAddress.GetCode(), ErrCode::NoSourceLine);
    EXPECT_EQ(noAddress.GetMessage(), "Source Line 2 has No equivalent 8085 memory address");
    EXPECT_EQ(noAddress.GetLine(), 2);
    EXPECT_EQ(noAddress.GetColumn(), -1);
    // A missed address lookup gives the same kind and code, but its message names no number.
    const Diagnostic noLine = Raised([&] { d.AddressToLine(1); });
    EXPECT_EQ(noLine.GetKind(), 0);
    EXPECT_EQ(noLine.GetCode(), ErrCode::NoSourceLine);
    EXPECT_EQ(noLine.GetMessage(), "No equivalent source line");

    // Close empties the maps.
    d.Close();
    // Address 0 was loaded above, so false here shows the address map is empty.
    EXPECT_FALSE(d.FindLine(0, line));
}

TEST(DebugInfo, LaterRecordsReplaceEarlierOnes) {
    DebugInfo d;
    // Two instructions on line 5; address 7 assembled twice; an address
    // beyond 16 bits keeps its low 16 bits.
    d.Open(TempFile("replace.debug", "0 5 3 5 7 1 7 2\n65537 9 "), DebugInfo::Mode::Read);
    d.Load();
    EXPECT_EQ(d.LineToAddress(5), 3);
    EXPECT_EQ(d.AddressToLine(7), 2);
    EXPECT_EQ(d.LineToAddress(1), 7);
    // 65537 - 65536 = 1, so the last record lands on address 1.
    EXPECT_EQ(d.AddressToLine(1), 9);
    EXPECT_EQ(d.LineToAddress(9), 1);
}

TEST(DebugInfo, ReadingStopsAtTheEndOrAtTheFirstNonNumber) {
    struct Case {
        const char* content;
        std::vector<int> lines; // lines entered
        int missing;            // the first line not entered
    };
    const Case cases[] = {
        {"", {}, 1},
        {"0 1 2 3 x 4 5 ", {1, 3}, 5},
        {"0 1 2", {1}, 2},
        {"0 1 2 3 4 5.5 6 7", {1, 3, 5}, 7},
        {"\n 0\t1\n\n", {1}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        DebugInfo d;
        d.Open(TempFile("partial.debug", c.content), DebugInfo::Mode::Read);
        d.Load();
        for (int line : c.lines)
            EXPECT_EQ(d.AddressToLine(d.LineToAddress(line)), line);
        EXPECT_THROW(d.LineToAddress(c.missing), Diagnostic);
    }
}

// Open failures are kind 1, unlike the kind 0 of failed lookups.
TEST(DebugInfo, OpenErrorsAndReopeningEmptiesTheMaps) {
    DebugInfo d;
    const Diagnostic empty = Raised([&] { d.Open("", DebugInfo::Mode::Read); });
    EXPECT_EQ(empty.GetKind(), 1);
    EXPECT_EQ(empty.GetCode(), ErrCode::EmptyFileName);
    EXPECT_EQ(empty.GetMessage(), "CdebugData::Empty file name");

    // The folder "no" does not exist under the temporary folder, so the open fails.
    const std::string missing = testing::TempDir() + "no/such/file.debug";
    const Diagnostic open = Raised([&] { d.Open(missing, DebugInfo::Mode::Read); });
    EXPECT_EQ(open.GetKind(), 1);
    EXPECT_EQ(open.GetCode(), ErrCode::CannotOpenFile);
    EXPECT_EQ(open.GetMessage(),
              "CdebugData::Error could not open debug info file <" + missing + ">");
    EXPECT_EQ(open.GetLine(), -1);

    d.Open(TempFile("reopen.debug", "4 4 "), DebugInfo::Mode::Read);
    d.Load();
    EXPECT_EQ(d.AddressToLine(4), 4);
    // Load is not called after this Open, so the Open alone must have emptied the maps filled by
    // the previous Load.
    d.Open(TempFile("reopen2.debug", ""), DebugInfo::Mode::Read);
    EXPECT_THROW(d.AddressToLine(4), Diagnostic);
}

// Hostile files: links, FIFOs, devices, folders and size limits.
class DebugFileTest : public testing::Test {
protected:
    // The folder is named after the current test, and remove_all clears anything left by an
    // earlier run that stopped before TearDown.
    void SetUp() override {
        dir = std::filesystem::path(testing::TempDir()) /
              ("debugfile_" +
               std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string Path(const std::string& name) const { return (dir / name).string(); }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void WriteText(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    // The names in the folder: no temporary file may be left behind.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        // directory_iterator gives no set order, so the names are sorted before they are compared
        // with fixed lists.
        std::sort(names.begin(), names.end());
        return names;
    }
    // The two messages differ only in "open" versus "write", which is how the tests tell which
    // step refused a path.
    std::string OpenMessage(const std::string& path) const {
        return "CdebugData::Error could not open debug info file <" + path + ">";
    }
    std::string WriteMessage(const std::string& path) const {
        return "CdebugData::Error could not write debug info file <" + path + ">";
    }

    std::filesystem::path dir;
};

TEST_F(DebugFileTest, WritesATemporaryFileAndRenamesItOverTheTargetWhenComplete) {
    const std::string path = Path("prog.85.debug");
    WriteText(path, "0 1 ");
    DebugInfo d;
    // Opening for writing does not touch the existing target yet.
    d.Open(path, DebugInfo::Mode::Write);
    d.Write(2, 3);
    // Until the writer is finished the previous file is whole.
    EXPECT_EQ(Read(path), "0 1 ");
    // Finish is what puts the new records in place of the old file; the Names check after Close
    // shows no temporary file remains.
    d.Finish();
    EXPECT_EQ(Read(path), "2 3 ");
    d.Close();
    EXPECT_EQ(Names(), std::vector<std::string>{"prog.85.debug"});
}

// A replaced file keeps its 0640 mode; a new file takes the umask, so 0666 with 022 masked off
// gives 0644.
TEST_F(DebugFileTest, KeepsTheModeOfTheFileItReplaces) {
    const std::string path = Path("prog.85.debug");
    WriteText(path, "");
    std::filesystem::permissions(path, std::filesystem::perms(0640));
    DebugInfo d;
    d.Open(path, DebugInfo::Mode::Write);
    d.Finish();
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));

    // The mask is restored right after Finish, so the rest of the process runs with the original
    // umask.
    const mode_t mask = ::umask(022);
    const std::string fresh = Path("fresh.debug");
    d.Open(fresh, DebugInfo::Mode::Write);
    d.Finish();
    ::umask(mask);
    EXPECT_EQ(std::filesystem::status(fresh).permissions(), std::filesystem::perms(0644));
}

// A link given as the target is refused at Open with the write message, the file it points to
// keeps its text, and the link stays a link.
TEST_F(DebugFileTest, NeverWritesThroughALink) {
    const std::string victim = Path("profile");
    WriteText(victim, "precious");
    const std::string link = Path("prog.85.debug");
    std::filesystem::create_symlink(victim, link);
    DebugInfo d;
    const Diagnostic e = Raised([&] { d.Open(link, DebugInfo::Mode::Write); });
    EXPECT_EQ(e.GetCode(), ErrCode::CannotOpenFile);
    EXPECT_EQ(e.GetMessage(), WriteMessage(link));
    EXPECT_EQ(Read(victim), "precious");
    EXPECT_TRUE(std::filesystem::is_symlink(link));

    // A dangling link does not create its target.
    const std::string dangling = Path("other.85.debug");
    std::filesystem::create_symlink(Path("created"), dangling);
    // Names shows neither the link's target nor any temporary file.
    EXPECT_THROW(d.Open(dangling, DebugInfo::Mode::Write), Diagnostic);
    EXPECT_FALSE(std::filesystem::exists(Path("created")));
    EXPECT_EQ(Names(), (std::vector<std::string>{"other.85.debug", "profile", "prog.85.debug"}));
}

// The FIFO has no reader, so an open that blocked would hang the test instead of failing it.
TEST_F(DebugFileTest, RefusesFifosDevicesAndFoldersWithoutBlocking) {
    const std::string fifo = Path("x.85.debug");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    DebugInfo d;
    for (const std::string& path :
         {fifo, std::string("/dev/null"), std::string("/dev/full"), dir.string()}) {
        SCOPED_TRACE(path);
        // /dev/null and /dev/full are character devices; both must be refused in the same way as
        // the FIFO.
        const Diagnostic w = Raised([&] { d.Open(path, DebugInfo::Mode::Write); });
        EXPECT_EQ(w.GetCode(), ErrCode::CannotOpenFile);
        // A folder fails as opening it for writing does; the rest are refused writes.
        EXPECT_EQ(w.GetMessage(), path == dir.string() ? OpenMessage(path) : WriteMessage(path));
    }
    // Reading: regular files only, so /dev/zero is not read without end.
    for (const std::string& path : {fifo, std::string("/dev/zero"), dir.string()}) {
        // /dev/zero never ends, so refusing anything but regular files keeps Load bounded.
        SCOPED_TRACE(path);
        const Diagnostic r = Raised([&] { d.Open(path, DebugInfo::Mode::Read); });
        EXPECT_EQ(r.GetCode(), ErrCode::CannotOpenFile);
        EXPECT_EQ(r.GetMessage(), OpenMessage(path));
    }
    const std::string toZero = Path("zero.debug");
    std::filesystem::create_symlink("/dev/zero", toZero);
    // Links are followed when reading, so a link to /dev/zero is refused as the device itself
    // would be, while the link below to a regular file loads.
    EXPECT_THROW(d.Open(toZero, DebugInfo::Mode::Read), Diagnostic);
    // A link to a regular file reads.
    WriteText(Path("real.debug"), "7 8 ");
    std::filesystem::create_symlink(Path("real.debug"), Path("link.debug"));
    d.Open(Path("link.debug"), DebugInfo::Mode::Read);
    d.Load();
    EXPECT_EQ(d.AddressToLine(7), 8);
}

// The reader takes what the writer writes for a large source: records beyond
// 65,536 addresses (.org going back) and line numbers of eight digits.
TEST_F(DebugFileTest, ReadsWhatTheWriterWritesForALargeSource) {
    const std::string path = Path("large.85.debug");
    DebugInfo writer;
    writer.Open(path, DebugInfo::Mode::Write);
    // 200000 records with addresses line * 3 truncated to 16 bits, so addresses wrap about nine
    // times, and line numbers 10000001 to 10200000 of eight digits.
    for (int line = 1; line <= 200000; ++line)
        writer.Write(static_cast<std::uint16_t>(line * 3), line + 10000000);
    writer.Finish();
    // 1 << 21 bytes is 2 MiB, which shows the file really is large.
    ASSERT_GT(std::filesystem::file_size(path), std::uintmax_t{1} << 21);
    DebugInfo reader;
    reader.Open(path, DebugInfo::Mode::Read);
    reader.Load();
    EXPECT_EQ(reader.LineToAddress(10200000), static_cast<std::uint16_t>(600000));
    // Address 3 came last from line 196609 (3 x 196609 = 3 modulo 65536).
    EXPECT_EQ(reader.AddressToLine(3), 10000000 + 196609);

    // One byte more than any source can give is refused, and the message
    // says why (a sparse file: no disk space is used).
    const std::string big = Path("big.debug");
    std::ofstream(big).close();
    // resize_file on an empty file makes it sparse, one byte over MaxFileBytes.
    std::filesystem::resize_file(big, DebugInfo::MaxFileBytes + 1);
    const Diagnostic e = Raised([&] { reader.Open(big, DebugInfo::Mode::Read); });
    EXPECT_EQ(e.GetCode(), ErrCode::CannotOpenFile);
    EXPECT_EQ(e.GetMessage(),
              OpenMessage(big) + ": larger than 320 MiB, more than the largest source can give");
}

TEST_F(DebugFileTest, AFileTheUserMayNotWriteIsNotReplaced) {
    // Mode 0444 does not stop root from writing, so the check would mean nothing under root.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write every file";
    const std::string path = Path("ro.85.debug");
    WriteText(path, "0 1 ");
    std::filesystem::permissions(path, std::filesystem::perms(0444));
    DebugInfo d;
    EXPECT_THROW(d.Open(path, DebugInfo::Mode::Write), Diagnostic);
    EXPECT_EQ(Read(path), "0 1 ");
}

// The previous file must survive a write that fails part way, and no temporary file may be left
// after Close.
TEST_F(DebugFileTest, AWriteThatFailsIsReportedAndThePreviousFileSurvives) {
    const std::string path = Path("prog.85.debug");
    WriteText(path, "0 1 ");
    DebugInfo d;
    d.Open(path, DebugInfo::Mode::Write);
    // A full disk: the file may not grow beyond 100 bytes.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 100;
    // Only the soft limit is lowered to 100 bytes, so the old value can be set back below.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    for (int a = 0; a < 20000; ++a)
        d.Write(static_cast<std::uint16_t>(a), a + 1);
    // Twenty thousand records are far over 100 bytes; the failure is expected to surface from
    // Finish.
    const Diagnostic e = Raised([&] { d.Finish(); });
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    // Limits and handler are restored before any check, so a failed expectation does not leave the
    // process limited.
    EXPECT_EQ(e.GetCode(), ErrCode::CannotOpenFile);
    EXPECT_EQ(e.GetMessage(), "CdebugData::Error could not write debug info file <" + path + ">");
    // The earlier contents are still there, so the failed write never replaced the target.
    EXPECT_EQ(Read(path), "0 1 ");
    d.Close();
    EXPECT_EQ(Names(), std::vector<std::string>{"prog.85.debug"});
}

TEST_F(DebugFileTest, AWriterClosedBeforeFinishKeepsItsRecords) {
    // An assembly error ends the run early; its records stay.
    const std::string path = Path("prog.85.debug");
    DebugInfo d;
    d.Open(path, DebugInfo::Mode::Write);
    d.Write(0, 1);
    // Close without Finish still puts the written records in place.
    d.Close();
    EXPECT_EQ(Read(path), "0 1 ");
    EXPECT_EQ(Names(), std::vector<std::string>{"prog.85.debug"});
    // Without records it empties an existing file ...
    d.Open(path, DebugInfo::Mode::Write);
    // An Open followed by Close with no records leaves an existing file empty.
    d.Close();
    EXPECT_EQ(Read(path), "");
    // ... but creates none (orvanta-cli assemble /bin/ls as root made /bin/ls.debug).
    d.Open(Path("ls.debug"), DebugInfo::Mode::Write);
    // Names is unchanged, so neither ls.debug nor a temporary file was created.
    d.Close();
    EXPECT_EQ(Names(), std::vector<std::string>{"prog.85.debug"});
}

} // namespace
