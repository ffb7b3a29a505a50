// Runs every fixtures/*.85 file. A file holds cases, each starting at a line
// that begins with ";;;" (its title). A case is assembled on its own into a
// fresh machine, from a source in which the lines of the other cases are
// blank, so line numbers are those of the fixture file. Expectations sit in
// the comment of a line:
//   ; = 3E 05              bytes at the address of the line's first instruction
//   ; @2000 = 01 02        bytes at an address (hex)
//   ; start = 2000         start address after the run (hex)
//   ; error: 13 col 5 "Duplicate Symbol"
//                          the run fails with kind 1, this code, this line
//                          (or "line N"), this column and the message
//                          "Line - L Column - C " followed by the text
#include "asm/Assembler.h"
#include "core/Machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Bytes expected by one remark; line is the fixture line carrying it, and with no address the
// first address the .debug file records for that line is used.
struct BytesExpectation {
    int line;
    std::optional<unsigned> address; // none: the line's first instruction
    std::vector<unsigned> bytes;
};

// line is the remark's own line unless the remark names another with line N.
struct ErrorExpectation {
    int code;
    int line;
    int column;
    std::string text;
};

// firstLine is the title line, which the case's source leaves blank; lastLine grows as lines are
// read, up to the line before the next title or the end of the file.
struct Case {
    std::string title;
    int firstLine; // 1-based, the title line
    int lastLine;
    std::vector<BytesExpectation> bytes;
    std::optional<unsigned> start;
    std::optional<ErrorExpectation> error;
};

// Binary mode keeps the CR at the end of each line of a CR LF file, so the assembler gets the line
// as written.
std::vector<std::string> ReadLines(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Parses blank-separated hex tokens into values.
std::vector<unsigned> HexBytes(const std::string& text) {
    std::vector<unsigned> out;
    std::istringstream in(text);
    for (std::string b; in >> b;)
        out.push_back(static_cast<unsigned>(std::stoul(b, nullptr, 16)));
    return out;
}

// Lines before the first title belong to no case and are skipped.
std::vector<Case> ReadCases(const std::vector<std::string>& lines) {
    // An optional @ with one to four hex digits, then = and two-digit hex bytes: " @2000 = 01 02"
    // gives address 2000h and bytes 01, 02.
    static const std::regex bytesRe(
        R"(^\s*(?:@([0-9A-Fa-f]{1,4})\s*)?=\s*((?:[0-9A-Fa-f]{2}\s*)+)$)");
    static const std::regex startRe(R"(^\s*start\s*=\s*([0-9A-Fa-f]{1,4})\s*$)");
    static const std::regex errorRe(
        R"re(^\s*error:\s*(\d+)(?:\s+line\s+(\d+))?\s+col\s+(\d+)\s+"(.*)"\s*$)re");
    std::vector<Case> cases;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        const std::string& line = lines[i];
        const int number = i + 1;
        // A title line closes the previous case at the line before it; the text after the three
        // semicolons is the title.
        if (line.rfind(";;;", 0) == 0) {
            if (!cases.empty()) cases.back().lastLine = number - 1;
            cases.push_back({line.substr(3), number, number, {}, {}, {}});
            continue;
        }
        if (cases.empty()) continue;
        cases.back().lastLine = number;
        // The remark is everything after the first semicolon of the line; a remark matching none
        // of the three patterns is an ordinary comment.
        const auto semicolon = line.find(';');
        if (semicolon == std::string::npos) continue;
        const std::string remark = line.substr(semicolon + 1);
        std::smatch m;
        if (std::regex_match(remark, m, bytesRe)) {
            BytesExpectation b{number, {}, HexBytes(m[2].str())};
            if (m[1].matched)
                b.address = static_cast<unsigned>(std::stoul(m[1].str(), nullptr, 16));
            cases.back().bytes.push_back(b);
        } else if (std::regex_match(remark, m, startRe)) {
            cases.back().start = static_cast<unsigned>(std::stoul(m[1].str(), nullptr, 16));
        } else if (std::regex_match(remark, m, errorRe)) {
            cases.back().error = ErrorExpectation{std::stoi(m[1].str()),
                                                  m[2].matched ? std::stoi(m[2].str()) : number,
                                                  std::stoi(m[3].str()), m[4].str()};
        }
    }
    return cases;
}

// First address recorded for each line of a debug information file.
std::map<int, unsigned> FirstAddresses(const std::string& debugPath) {
    std::ifstream in(debugPath);
    std::map<int, unsigned> first;
    long address = 0, line = 0;
    while (in >> address >> line)
        first.try_emplace(static_cast<int>(line), static_cast<unsigned>(address));
    return first;
}

// Each byte as two capital hex digits and a blank, so a mismatch prints both lists readably:
// {0x3E, 5} gives "3E 05 ".
std::string Hex(const std::vector<unsigned>& bytes) {
    std::ostringstream out;
    for (unsigned b : bytes)
        out << std::hex << std::uppercase << (b < 16 ? "0" : "") << b << ' ';
    return out.str();
}

void RunCase(const fs::path& file, const std::vector<std::string>& lines, const Case& c) {
    SCOPED_TRACE(file.filename().string() + ":" + std::to_string(c.firstLine) + " " + c.title);
    std::string source;
    for (int n = 1; n <= static_cast<int>(lines.size()); ++n)
        source += (n > c.firstLine && n <= c.lastLine ? lines[n - 1] : std::string()) + "\n";
    // A path per file and case keeps the runs apart.
    const std::string path = testing::TempDir() + "fixture_" + file.stem().string() + "_" +
                             std::to_string(c.firstLine) + ".85";
    std::ofstream(path, std::ios::binary) << source;

    // A fresh machine and parser per case, so no symbols, bytes or last error carry over.
    auto machine = std::make_unique<Machine>();
    machine->Reset();
    Assembler parser(*machine);
    try {
        parser.Assemble(path);
        // Reaching this line means nothing was thrown, so a case that expects an error fails.
        if (c.error)
            ADD_FAILURE() << "expected error " << c.error->code << " \"" << c.error->text << "\"";
    } catch (const Diagnostic& e) {
        if (!c.error) {
            ADD_FAILURE() << "unexpected error " << e.GetCode() << ": " << e.GetMessage();
        } else {
            const std::string expected = "Line - " + std::to_string(c.error->line) + " Column - " +
                                         std::to_string(c.error->column) + " " + c.error->text;
            EXPECT_EQ(e.GetMessage(), expected);
            EXPECT_EQ(e.GetKind(), 1);
            EXPECT_EQ(e.GetCode(), c.error->code);
            EXPECT_EQ(e.GetLine(), c.error->line);
            EXPECT_EQ(e.GetColumn(), c.error->column);
            EXPECT_EQ(parser.GetLastError().GetMessage(), e.GetMessage());
            EXPECT_EQ(parser.GetLastError().GetCode(), e.GetCode());
        }
    }

    // The .debug file is read after a failed run too, using the records written before the error;
    // with no file the map is empty and each line-based expectation fails.
    const auto first = FirstAddresses(path + ".debug");
    for (const auto& b : c.bytes) {
        unsigned address;
        if (b.address) {
            address = *b.address;
        } else {
            const auto it = first.find(b.line);
            if (it == first.end()) {
                ADD_FAILURE() << "line " << b.line << " has no instruction record";
                continue;
            }
            address = it->second;
        }
        std::vector<unsigned> actual;
        for (std::size_t k = 0; k < b.bytes.size(); ++k)
            actual.push_back(machine->memory[(address + k) & 0xFFFF]);
        EXPECT_EQ(Hex(actual), Hex(b.bytes)) << "line " << b.line << " at " << std::hex << address;
    }
    if (c.start) {
        EXPECT_EQ(machine->startAddress, *c.start);
    }
    fs::remove(path);
    fs::remove(path + ".debug");
}

// Sorted so the fixture files run, and are named, in a stable order.
std::vector<fs::path> FixtureFiles() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(fs::path(ORVANTA_TEST_DIR) / "fixtures"))
        if (entry.path().extension() == ".85") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

class Fixture : public testing::TestWithParam<fs::path> {};

TEST_P(Fixture, AssemblesAsAnnotated) {
    const auto lines = ReadLines(GetParam());
    const auto cases = ReadCases(lines);
    ASSERT_FALSE(cases.empty()) << "no \";;;\" case in " << GetParam();
    for (const auto& c : cases) {
        // A case with no remark would check nothing, so it is flagged.
        EXPECT_TRUE(c.error || !c.bytes.empty() || c.start)
            << "case without expectation: " << c.title;
        RunCase(GetParam(), lines, c);
    }
}

INSTANTIATE_TEST_SUITE_P(Asm, Fixture, testing::ValuesIn(FixtureFiles()),
                         [](const testing::TestParamInfo<fs::path>& info) {
                             // Test names take only letters, digits and underscores, so every
                             // other character of the file stem becomes an underscore.
                             std::string name = info.param.stem().string();
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             return name;
                         });

} // namespace
