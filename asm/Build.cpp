/*
 * Closes the debug information, resets the machine, assembles, puts PC at the start, then reopens
 * and loads the debug information. Only that reload's Diagnostic is caught into the outcome;
 * assembly errors propagate.
 */
#include "asm/Build.h"

#include "asm/Assembler.h"
#include "core/Machine.h"
#include "debuginfo/DebugInfo.h"

BuildOutcome BuildProgram(Machine& machine, Assembler& assembler, DebugInfo& debugInfo,
                          const std::string& sourcePath, const std::string& debugPath) {
    debugInfo.Close();
    machine.Reset();
    assembler.Assemble(sourcePath, debugPath);
    machine.RestartAtStart();
    BuildOutcome outcome;
    try {
        debugInfo.Open(assembler.GetDebugName(), DebugInfo::Mode::Read);
        debugInfo.Load();
    } catch (const Diagnostic& e) {
        outcome.debugInfoError = e;
    }
    return outcome;
}
