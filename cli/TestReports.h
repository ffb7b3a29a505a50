#pragma once

#include "cli/TestFile.h"
#include "cli/TestGrader.h"

#include <string>
#include <vector>

namespace cli {

// The results as a table on standard output: a row per case with what
// differed and the hints, then the totals per submission.
void PrintTable(const TestFile& tests, const std::vector<SubmissionResult>& results);

// The results as the --report formats write them.
std::string CsvReport(const TestFile& tests, const std::vector<SubmissionResult>& results);
std::string JsonReport(const TestFile& tests, const std::vector<SubmissionResult>& results);
std::string JunitReport(const TestFile& tests, const std::vector<SubmissionResult>& results);

} // namespace cli
