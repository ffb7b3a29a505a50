#pragma once

#include "diag/Diagnostic.h"

#include <cstddef>
#include <string>
#include <vector>

class Assembler;
class DebugInfo;
class Machine;

namespace cli {

// Exit status of a source that did not assemble.
constexpr int ExitAssemblyError = 1;

// orvanta-cli assemble SOURCE.85 [more.85 ...] [--json] [--listing F] [--hex F] [--bin F]
int AssembleCommand(const std::vector<std::string>& args);

// Build (asm/Build.h) of one source: the machine reset, the source assembled
// into it (writing SOURCE.85.debug), PC at the start address and the debug
// information loaded. Raises the assembler's Diagnostic, or the debug
// information's when it cannot be read back.
void AssembleSource(Machine& machine, Assembler& assembler, DebugInfo& debugInfo,
                    const std::string& path, const std::string& debugPath = {});

// "SOURCE.85:LINE:COLUMN: error: MESSAGE" on standard error, or with json the
// error object on standard output.
void ReportAssemblyError(const std::string& path, const Diagnostic& e, bool json);

// Where --bin wrote the program.
struct BinaryInfo {
    std::string file;
    unsigned start = 0;
    std::size_t size = 0;
};

// {"file": PATH, "error": {...}} or {"file": PATH, "error": null}; with
// binary, a "binary" object after "file".
std::string AssemblyResultJson(const std::string& path, const Diagnostic* error,
                               const BinaryInfo* binary = nullptr);

} // namespace cli
