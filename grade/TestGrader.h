#pragma once

#include "grade/TestFile.h"

class Machine;
class SymbolTable;

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace grade {

struct CaseResult {
    bool passed = false;
    std::vector<std::string> differences;
    std::vector<std::string> hints;
    std::uint64_t steps = 0;
    double seconds = 0;
};

struct SubmissionResult {
    std::string path;
    std::string error; // the assembly error; every case fails with it
    std::vector<CaseResult> cases;
    std::uint64_t points = 0, total = 0;
    std::size_t passed = 0;
};

// Grades every submission of results (its path set) against tests, jobs
// submissions at a time, each grading thread with its own machine. A
// failure of a thread (out of memory) is raised here once all have ended.
// origin: where a source without ORG starts (the assembler's own default
// when not given).
void GradeSubmissions(const TestFile& tests, std::vector<SubmissionResult>& results, unsigned jobs,
                      std::optional<std::uint16_t> origin = std::nullopt);

// Applies a case's settings to a machine holding the built program, in the
// order of the file: memory (labels looked up in symbols), registers and
// ports; the keys it scripts are appended to keys. Returns what went wrong
// ("mem[RESULT]: the program has no label RESULT"), empty when all applied.
std::string ApplySetup(const TestCase& c, Machine& m, const SymbolTable& symbols,
                       std::vector<std::int32_t>& keys);

} // namespace grade
