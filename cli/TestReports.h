#pragma once

#include "grade/TestFile.h"
#include "grade/TestGrader.h"

#include <string>
#include <vector>

namespace cli {

using grade::CaseResult;
using grade::SubmissionResult;
using grade::TestCase;
using grade::TestFile;

// The results as a table on standard output: a row per case with what
// differed and the hints, then the totals per submission.
void PrintTable(const TestFile& tests, const std::vector<SubmissionResult>& results);

// The results as the --report formats write them.
std::string CsvReport(const TestFile& tests, const std::vector<SubmissionResult>& results);
std::string JsonReport(const TestFile& tests, const std::vector<SubmissionResult>& results);
std::string JunitReport(const TestFile& tests, const std::vector<SubmissionResult>& results);

} // namespace cli
