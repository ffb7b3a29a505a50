#pragma once

#include <string>
#include <vector>

namespace cli {

// Exit statuses of orvanta-cli.
enum ExitStatus {
    ExitStopped = 0,       // a stop of kind 0 (halt, breakpoint)
    ExitUsage = 2,         // usage error or unreadable file
    ExitStepLimit = 3,     // the step limit ended the run
    ExitError = 4,         // a stop of kind 1
    ExitInternal = 5,      // orvanta-cli itself failed: out of memory, a thread
                           // that could not start, standard output not written
    ExitInterrupted = 130, // Ctrl+C ended the run
};

// orvanta-cli run ARGS...
int RunCommand(const std::vector<std::string>& args);

} // namespace cli
