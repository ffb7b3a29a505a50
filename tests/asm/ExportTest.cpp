// Exports assemble afresh into an image of their own: the listing of every
// source line, and no debug information file left behind.
#include "asm/ProgramExport.h"
#include "diag/Diagnostic.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class ExportTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(testing::TempDir()) /
               ("export_" +
                std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// The fixture has a line of more bytes than a row takes, a forward jump
// patched after the last line, .equ and labels differing in letter case only,
// tabs, a blank line, and a line after .end.
TEST_F(ExportTest, ListingOfEveryLineAndTheSortedSymbols) {
    const fs::path fixtures = fs::path(ORVANTA_TEST_DIR) / "listing";
    const fs::path source = dir_ / "program.85";
    fs::copy_file(fixtures / "program.85", source);
    const ExportedProgram program = AssembleForExport(source.string(), true);
    EXPECT_EQ(program.listing, ReadAll(fixtures / "program.lst"));
    EXPECT_EQ(program.image->startAddress, 0x2000);
    EXPECT_FALSE(fs::exists(source.string() + ".debug")) << "an export writes no debug information";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// Without .end, and CR LF line ends: the listing shows the text without them.
TEST_F(ExportTest, ListingOfASourceWithCrLfAndNoSymbols) {
    const fs::path source = dir_ / "crlf.85";
    std::ofstream(source, std::ios::binary) << "mvi a, 1\r\n\r\n.fill 10h, 15h, 0FFh\r\n";
    EXPECT_EQ(AssembleForExport(source.string(), true).listing,
              "    1  0000  3E 01        mvi a, 1\n"
              "    2  0002\n"
              "    3  0010  FF FF FF FF  .fill 10h, 15h, 0FFh\n"
              "       0014  FF\n"
              "\n"
              "Symbols\n"
              "  (none)\n");
}

TEST_F(ExportTest, AssemblyErrorsAndUnreadableSourcesAreRaised) {
    const fs::path source = dir_ / "bad.85";
    std::ofstream(source) << "nop\nmvi q, 1\n";
    try {
        AssembleForExport(source.string(), true);
        FAIL() << "no error raised";
    } catch (const Diagnostic& e) {
        EXPECT_EQ(e.GetLine(), 2);
        EXPECT_NE(e.GetMessage().find("Illegal register"), std::string::npos) << e.GetMessage();
    }
    EXPECT_FALSE(fs::exists(source.string() + ".debug"));
    try {
        AssembleForExport((dir_ / "missing.85").string(), false);
        FAIL() << "no error raised";
    } catch (const Diagnostic& e) {
        EXPECT_NE(e.GetMessage().find("Error could not open file: No such file or directory"),
                  std::string::npos)
            << e.GetMessage();
    }
}

} // namespace
