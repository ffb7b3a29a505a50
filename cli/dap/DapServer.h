#pragma once

#include <string>
#include <vector>

namespace cli {

// orvanta-cli dap: a Debug Adapter Protocol server on standard input and
// output that builds an 8085 source and runs it on a run thread: breakpoints
// by source line, stepping as the IDE steps, registers, flags, symbols,
// memory, disassembly and the kit's output as output events.
int DapCommand(const std::vector<std::string>& args);

int ServeDap(int in, int out);

} // namespace cli
