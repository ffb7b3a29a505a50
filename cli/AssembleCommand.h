#pragma once

#include "asm/CMyException.h"

#include <string>
#include <vector>

class C8085Object;
class CParse;

namespace cli {

// Exit status of a source that did not assemble.
constexpr int ExitAssemblyError = 1;

// orvanta-cli assemble SOURCE.85 [more.85 ...] [--json]
int AssembleCommand(const std::vector<std::string>& args);

// What Build does: reset the machine, assemble the source into it (writing
// SOURCE.85.debug). Raises the assembler's CMyException.
void AssembleSource(C8085Object& machine, CParse& parser, const std::string& path);

// "SOURCE.85:LINE:COLUMN: error: MESSAGE" on standard error, or with json the
// error object on standard output.
void ReportAssemblyError(const std::string& path, const CMyException& e, bool json);

// {"file": PATH, "error": {...}} or {"file": PATH, "error": null}.
std::string AssemblyResultJson(const std::string& path, const CMyException* error);

} // namespace cli
