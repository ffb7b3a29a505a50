#pragma once

#include "diag/Diagnostic.h"

#include <string>
#include <vector>

class Machine;
class Assembler;

namespace cli {

// Exit status of a source that did not assemble.
constexpr int ExitAssemblyError = 1;

// orvanta-cli assemble SOURCE.85 [more.85 ...] [--json]
int AssembleCommand(const std::vector<std::string>& args);

// What Build does: reset the machine, assemble the source into it (writing
// SOURCE.85.debug). Raises the assembler's Diagnostic.
void AssembleSource(Machine& machine, Assembler& parser, const std::string& path);

// "SOURCE.85:LINE:COLUMN: error: MESSAGE" on standard error, or with json the
// error object on standard output.
void ReportAssemblyError(const std::string& path, const Diagnostic& e, bool json);

// {"file": PATH, "error": {...}} or {"file": PATH, "error": null}.
std::string AssemblyResultJson(const std::string& path, const Diagnostic* error);

} // namespace cli
