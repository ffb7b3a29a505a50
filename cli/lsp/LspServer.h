#pragma once

#include <string>
#include <vector>

namespace cli {

// orvanta-cli lsp: a Language Server Protocol server on standard input and
// output for 8085 sources (diagnostics from the assembler, hover, go to
// definition, references, document symbols, completion).
int LspCommand(const std::vector<std::string>& args);

// The server on any pair of descriptors; returns the exit status the
// protocol asks for (0 after shutdown and exit, 1 otherwise).
int ServeLsp(int in, int out);

} // namespace cli
