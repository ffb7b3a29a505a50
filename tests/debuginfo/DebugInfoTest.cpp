#include "diag/Diagnostic.h"
#include "debuginfo/DebugInfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string TempFile(const std::string& name, const std::string& content) {
    const std::string path = testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

Diagnostic Raised(const std::function<void()>& f) {
    try {
        f();
    } catch (const Diagnostic& e) {
        return e;
    }
    ADD_FAILURE() << "nothing raised";
    return {};
}

TEST(DebugInfo, WritesRecordsAsDecimalPairsEachFollowedByABlank) {
    const std::string path = testing::TempDir() + "write.85.debug";
    DebugInfo d;
    d.Open(path, DebugInfo::Mode::Write);
    d.Write(0, 1);
    d.Write(2, 3);
    d.Write(65535, 100000);
    d.Finish();
    d.Close();
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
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
    int line = -5;
    EXPECT_TRUE(d.FindLine(2, line));
    EXPECT_EQ(line, 3);
    EXPECT_FALSE(d.FindLine(1, line));

    const Diagnostic noAddress = Raised([&] { d.LineToAddress(2); });
    EXPECT_EQ(noAddress.GetKind(), 0);
    EXPECT_EQ(noAddress.GetCode(), 33);
    EXPECT_EQ(noAddress.GetMessage(), "Source Line 2 has No equivalent 8085 memory address");
    EXPECT_EQ(noAddress.GetLine(), 2);
    EXPECT_EQ(noAddress.GetColumn(), -1);
    const Diagnostic noLine = Raised([&] { d.AddressToLine(1); });
    EXPECT_EQ(noLine.GetKind(), 0);
    EXPECT_EQ(noLine.GetCode(), 33);
    EXPECT_EQ(noLine.GetMessage(), "No equivalent source line");

    // Close empties the maps.
    d.Close();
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
        for (int line : c.lines) EXPECT_EQ(d.AddressToLine(d.LineToAddress(line)), line);
        EXPECT_THROW(d.LineToAddress(c.missing), Diagnostic);
    }
}

TEST(DebugInfo, OpenErrorsAndReopeningEmptiesTheMaps) {
    DebugInfo d;
    const Diagnostic empty = Raised([&] { d.Open("", DebugInfo::Mode::Read); });
    EXPECT_EQ(empty.GetKind(), 1);
    EXPECT_EQ(empty.GetCode(), 21);
    EXPECT_EQ(empty.GetMessage(), "CdebugData::Empty file name");

    const std::string missing = testing::TempDir() + "no/such/file.debug";
    const Diagnostic open = Raised([&] { d.Open(missing, DebugInfo::Mode::Read); });
    EXPECT_EQ(open.GetKind(), 1);
    EXPECT_EQ(open.GetCode(), 22);
    EXPECT_EQ(open.GetMessage(), "CdebugData::Error could not open debug info file <" + missing + ">");
    EXPECT_EQ(open.GetLine(), -1);

    d.Open(TempFile("reopen.debug", "4 4 "), DebugInfo::Mode::Read);
    d.Load();
    EXPECT_EQ(d.AddressToLine(4), 4);
    d.Open(TempFile("reopen2.debug", ""), DebugInfo::Mode::Read);
    EXPECT_THROW(d.AddressToLine(4), Diagnostic);
}

TEST(DebugInfo, AWriteThatFailsIsReportedNotPassedAsSuccess) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    DebugInfo d;
    d.Open("/dev/full", DebugInfo::Mode::Write);
    d.Write(0, 1);
    const Diagnostic e = Raised([&] { d.Finish(); });
    EXPECT_EQ(e.GetCode(), 22);
    EXPECT_EQ(e.GetMessage(), "CdebugData::Error could not write debug info file </dev/full>");
}

} // namespace
