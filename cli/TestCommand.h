#pragma once

#include <string>
#include <vector>

namespace cli {

// Exit statuses of orvanta-cli test: 0 every case of every submission
// passed, 1 a case failed (or a submission did not assemble), 2 a usage or
// test-file error.
constexpr int ExitTestFailed = 1;

// orvanta-cli test TESTFILE SUBMISSION... [-j N] [--report csv|json|junit FILE]
int TestCommand(const std::vector<std::string>& args);

} // namespace cli
