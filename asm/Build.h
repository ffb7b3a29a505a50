#pragma once

#include "diag/Diagnostic.h"

#include <optional>
#include <string>

class Assembler;
class DebugInfo;
class Machine;

// What a Build leaves besides the program in memory.
struct BuildOutcome {
    // The program assembled (PC is at its start) but its debug information
    // could not be read back.
    std::optional<Diagnostic> debugInfoError;
};

// The one Build sequence, shared by the IDE and orvanta-cli: empties the
// debug information, resets the machine, assembles the source into it (which
// writes sourcePath + ".debug"), puts PC at the start address and loads the
// debug information once. An assembly error is raised as its Diagnostic,
// with the machine as the assembler left it. debugPath, when given, takes
// the place of sourcePath + ".debug".
BuildOutcome BuildProgram(Machine& machine, Assembler& assembler, DebugInfo& debugInfo,
                          const std::string& sourcePath, const std::string& debugPath = {});
