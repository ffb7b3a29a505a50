#include "cli/AssembleCommand.h"

#include "asm/Assembler.h"
#include "asm/Build.h"
#include "cli/JsonWriter.h"
#include "cli/OutputFile.h"
#include "cli/RunCommand.h"
#include "core/Machine.h"
#include "debuginfo/DebugInfo.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace cli {

namespace {

const char* AssembleUsage() {
    return "usage: orvanta-cli assemble [--json] [--] SOURCE.85 [more.85 ...]\n"
           "\n"
           "Assembles each source into a fresh machine and writes SOURCE.85.debug beside\n"
           "it, as Build does in the IDE. An error is reported as\n"
           "  SOURCE.85:LINE:COLUMN: error: MESSAGE\n"
           "on standard error; with --json every source gives one line on standard output:\n"
           "  {\"file\": \"SOURCE.85\", \"error\": {\"kind\": K, \"code\": N, \"line\": L,\n"
           "   \"column\": C, \"message\": \"...\"}}   (\"error\": null when it assembled)\n"
           "JSON output is always valid UTF-8: a byte that is not (a Latin-1 file name)\n"
           "is written as \\u00XX with its value. On the terminal, control characters in\n"
           "names and messages are escaped the same way. A source that cannot be read\n"
           "gives \"Error could not open file\" followed by the reason. -- ends the\n"
           "options: every argument after it is a source (a name starting with -).\n"
           "\n"
           "Exit status: 0 all assembled, 1 a source did not assemble, 2 usage error,\n"
           "5 orvanta-cli itself failed (out of memory, standard output not written).\n";
}

} // namespace

void AssembleSource(Machine& machine, Assembler& assembler, DebugInfo& debugInfo, const std::string& path,
                    const std::string& debugPath) {
    BuildOutcome outcome;
    try {
        outcome = BuildProgram(machine, assembler, debugInfo, path, debugPath);
    } catch (const Diagnostic& e) {
        // "Error could not open file", followed by why.
        const std::string& reason = assembler.SourceFailureReason();
        if (e.GetCode() != ErrCode::CannotOpenFile || reason.empty()) throw;
        throw Diagnostic(e.GetKind(), e.GetCode(), e.GetMessage() + ": " + reason, e.GetLine(), e.GetColumn());
    }
    if (outcome.debugInfoError) throw *outcome.debugInfoError;
}

std::string AssemblyResultJson(const std::string& path, const Diagnostic* error) {
    JsonWriter j;
    j.BeginObject().Key("file").Value(path).Key("error");
    if (!error) {
        j.Null();
    } else {
        j.BeginObject().Key("kind").Value(error->GetKind()).Key("code").Value(error->GetCode()).Key("line");
        // An error without a place (the debug file's own errors) has none.
        if (error->GetLine() >= 0) j.Value(error->GetLine());
        else j.Null();
        j.Key("column");
        if (error->GetColumn() >= 0) j.Value(error->GetColumn());
        else j.Null();
        j.Key("message").Value(error->GetMessage()).EndObject();
    }
    j.EndObject();
    return j.Text();
}

void ReportAssemblyError(const std::string& path, const Diagnostic& e, bool json) {
    if (json) {
        std::printf("%s\n", AssemblyResultJson(path, &e).c_str());
        FlushStdout();
        return;
    }
    // Control characters in names go to the terminal escaped, as in JSON.
    const std::string name = DisplayText(path), message = DisplayText(e.GetMessage());
    if (e.GetLine() >= 0 && e.GetColumn() >= 0)
        std::fprintf(stderr, "%s:%d:%d: error: %s\n", name.c_str(), e.GetLine(), e.GetColumn(), message.c_str());
    else
        std::fprintf(stderr, "%s: error: %s\n", name.c_str(), message.c_str());
}

int AssembleCommand(const std::vector<std::string>& args) {
    bool json = false;
    std::vector<std::string> sources;
    bool options = true;
    for (const std::string& arg : args) {
        if (!options) {
            sources.push_back(arg);
        } else if (arg == "--") {
            options = false; // every argument after it is a source
        } else if (arg == "--json") {
            json = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(AssembleUsage(), stdout);
            return 0;
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "orvanta-cli: unknown option '%s'\n(see orvanta-cli assemble --help)\n",
                         DisplayText(arg).c_str());
            return ExitUsage;
        } else {
            sources.push_back(arg);
        }
    }
    if (sources.empty()) {
        std::fputs("orvanta-cli: assemble: no source file given\n(see orvanta-cli assemble --help)\n", stderr);
        return ExitUsage;
    }

    int worst = 0;
    for (const std::string& path : sources) {
        // A fresh machine and assembler per source: nothing carries over.
        auto machine = std::make_unique<Machine>();
        auto assembler = std::make_unique<Assembler>(*machine);
        DebugInfo debugInfo;
        try {
            AssembleSource(*machine, *assembler, debugInfo, path);
            if (json) std::printf("%s\n", AssemblyResultJson(path, nullptr).c_str());
        } catch (const Diagnostic& e) {
            ReportAssemblyError(path, e, json);
            worst = std::max(worst, ExitAssemblyError);
        }
    }
    FlushStdout();
    return worst;
}

} // namespace cli
