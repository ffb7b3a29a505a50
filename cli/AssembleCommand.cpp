#include "cli/AssembleCommand.h"

#include "asm/Assembler.h"
#include "asm/Build.h"
#include "cli/JsonWriter.h"
#include "cli/RunCommand.h"
#include "core/Machine.h"
#include "debuginfo/DebugInfo.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace cli {

namespace {

const char* AssembleUsage() {
    return "usage: orvanta-cli assemble SOURCE.85 [more.85 ...] [--json]\n"
           "\n"
           "Assembles each source into a fresh machine and writes SOURCE.85.debug beside\n"
           "it, as Build does in the IDE. An error is reported as\n"
           "  SOURCE.85:LINE:COLUMN: error: MESSAGE\n"
           "on standard error; with --json every source gives one line on standard output:\n"
           "  {\"file\": \"SOURCE.85\", \"error\": {\"kind\": K, \"code\": N, \"line\": L,\n"
           "   \"column\": C, \"message\": \"...\"}}   (\"error\": null when it assembled)\n"
           "\n"
           "Exit status: 0 all assembled, 1 a source did not assemble, 2 usage error.\n";
}

} // namespace

void AssembleSource(Machine& machine, Assembler& assembler, DebugInfo& debugInfo, const std::string& path) {
    const BuildOutcome outcome = BuildProgram(machine, assembler, debugInfo, path);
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
        std::fflush(stdout);
        return;
    }
    if (e.GetLine() >= 0 && e.GetColumn() >= 0)
        std::fprintf(stderr, "%s:%d:%d: error: %s\n", path.c_str(), e.GetLine(), e.GetColumn(), e.GetMessage().c_str());
    else
        std::fprintf(stderr, "%s: error: %s\n", path.c_str(), e.GetMessage().c_str());
}

int AssembleCommand(const std::vector<std::string>& args) {
    bool json = false;
    std::vector<std::string> sources;
    for (const std::string& arg : args) {
        if (arg == "--json") {
            json = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(AssembleUsage(), stdout);
            return 0;
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "orvanta-cli: unknown option '%s'\n(see orvanta-cli assemble --help)\n", arg.c_str());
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
    std::fflush(stdout);
    return worst;
}

} // namespace cli
