#pragma once

#include "cli/TestFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cli {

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
void GradeSubmissions(const TestFile& tests, std::vector<SubmissionResult>& results, unsigned jobs);

} // namespace cli
