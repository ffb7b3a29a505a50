#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace grade {

// A test file for grading: TOML written by hand, read with toml++. Every
// error names the file, the line and what is wrong.
struct TestFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Where a memory setting or expectation points: a number, or a label (or
// .equ constant) of the program under test, looked up after its build.
struct TestPlace {
    std::optional<std::uint16_t> address;
    std::string label;
};

struct TestSetting {
    enum class Kind { Memory, Register, Port, Keys };
    Kind kind = Kind::Register;
    std::string key; // as written, for messages
    int line = 0;
    TestPlace place;
    std::string reg; // A B C D E H L F SP PC BC DE HL
    std::uint16_t value = 0;
    std::vector<std::uint8_t> bytes;
    std::vector<std::int32_t> keys;
};

struct TestExpectation {
    enum class Kind { Stop, Memory, Word, Register, Flag, Port, Led, Lpt1 };
    Kind kind = Kind::Register;
    std::string key;
    int line = 0;
    TestPlace place;
    std::string reg; // a register, a pair or a flag (S Z AC P CY)
    std::uint16_t value = 0;
    std::vector<std::uint8_t> bytes;
    std::string text; // stop: halt, break or steplimit; led; lpt1
};

struct TestCase {
    std::string name;
    int line = 0;
    std::uint64_t weight = 1;
    std::uint64_t maxSteps = 0;
    std::optional<std::uint64_t> maxTstates;
    std::vector<TestSetting> settings;     // in the order of the file
    std::vector<TestExpectation> expected; // in the order of the file
};

// The steps a case may take when it names no limit.
constexpr std::uint64_t DefaultMaxSteps = 1000000;

struct TestFile {
    std::string path;
    std::vector<TestCase> cases;
};

// Raises TestFileError "PATH:LINE: what is wrong".
TestFile ParseTestFile(std::string_view text, const std::string& path);
// Reads a regular file of at most 4 MiB, then parses it.
TestFile ReadTestFile(const std::string& path);

} // namespace grade
