// orvanta-cli: runs 8085 programs without a display.
#include "OrvantaVersion.h"
#include "cli/AssembleCommand.h"
#include "cli/JsonWriter.h"
#include "cli/OutputFile.h"
#include "cli/RunCommand.h"
#include "cli/TestCommand.h"
#include "cli/dap/DapServer.h"
#include "cli/lsp/LspServer.h"
#include "debuginfo/TemporaryFiles.h"
#include "diag/Diagnostic.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

// SIGINT, SIGTERM or SIGHUP (a run handles Ctrl+C itself, see RunCommand):
// the temporary files go, then the process ends as the signal asks; Ctrl+C
// with the exit status of an interrupted run.
extern "C" void OnEndingSignal(int signal) {
    TemporaryFiles::RemoveAll();
    if (signal == SIGINT) ::_exit(cli::ExitInterrupted);
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    ::sigaction(signal, &plain, nullptr);
    ::raise(signal);
}

void CleanUpOnEndingSignals() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        ::sigaction(signal, nullptr, &old);
        if (old.sa_handler == SIG_IGN) continue; // nohup, a background job: keep it so
        struct sigaction cleanUp {};
        cleanUp.sa_handler = OnEndingSignal;
        sigemptyset(&cleanUp.sa_mask);
        ::sigaction(signal, &cleanUp, nullptr);
    }
}

struct Subcommand {
    const char* name;
    const char* summary;
    int (*run)(const std::vector<std::string>& args);
};

// Every subcommand, in the order the help lists them.
const Subcommand kSubcommands[] = {
    {"assemble", "assemble sources and write their debug information", cli::AssembleCommand},
    {"run", "run a program in a simulated 8085", cli::RunCommand},
    {"test", "grade programs against a test file", cli::TestCommand},
    {"lsp", "serve the Language Server Protocol on standard input and output", cli::LspCommand},
    {"dap", "serve the Debug Adapter Protocol on standard input and output", cli::DapCommand},
};

void Usage(std::FILE* to) {
    std::fputs("usage: orvanta-cli COMMAND [options]\n\ncommands:\n", to);
    for (const Subcommand& s : kSubcommands)
        std::fprintf(to, "  %-10s %s\n", s.name, s.summary);
    std::fputs("\nSee orvanta-cli COMMAND --help for the options of a command.\n"
               "\nExit status: 2 a usage error or an input file that could not be read,\n"
               "5 orvanta-cli itself failed (out of memory, an internal error, standard\n"
               "output that could not be written); the commands list the others.\n",
               to);
}

int Dispatch(int argc, char** argv) {
    if (argc < 2) {
        Usage(stderr);
        return cli::ExitUsage;
    }
    const std::string_view command = argv[1];
    if (command == "-h" || command == "--help" || command == "help") {
        Usage(stdout);
        return 0;
    }
    if (command == "--version") {
        std::fputs("Orvanta " ORVANTA_VERSION "\n", stdout);
        return 0;
    }
    for (const Subcommand& s : kSubcommands)
        if (command == s.name) return s.run(std::vector<std::string>(argv + 2, argv + argc));
    std::fprintf(stderr, "orvanta-cli: unknown command '%s'\n", cli::DisplayText(argv[1]).c_str());
    Usage(stderr);
    return cli::ExitUsage;
}

int Internal(const std::string& what) {
    std::fflush(stdout);
    std::fprintf(stderr, "orvanta-cli: internal error: %s\n", cli::DisplayText(what).c_str());
    return cli::ExitInternal;
}

} // namespace

// Every failure ends in a message and a documented exit status, never in an
// abort: what the commands do not handle themselves is an internal failure.
int main(int argc, char** argv) {
    CleanUpOnEndingSignals();
    int status;
    try {
        status = Dispatch(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fflush(stdout);
        std::fputs("orvanta-cli: out of memory\n", stderr);
        return cli::ExitInternal;
    } catch (const std::exception& e) {
        return Internal(e.what());
    } catch (const Diagnostic& e) {
        return Internal(e.GetMessage());
    } catch (...) {
        return Internal("unknown exception");
    }
    // What was printed must have arrived: a full disk or a closed pipe is
    // an error, not a success.
    if (!cli::FlushStdout()) {
        const int error = cli::StdoutError();
        std::fprintf(stderr, "orvanta-cli: cannot write standard output%s%s\n", error ? ": " : "",
                     error ? std::strerror(error) : "");
        return cli::ExitInternal;
    }
    return status;
}
