// orvanta-cli: runs 8085 programs without a display.
#include "cli/AssembleCommand.h"
#include "cli/RunCommand.h"
#include "OrvantaVersion.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Subcommand {
    const char* name;
    const char* summary;
    int (*run)(const std::vector<std::string>& args);
};

// Every subcommand, in the order the help lists them.
const Subcommand kSubcommands[] = {
    {"assemble", "assemble sources and write their debug information", cli::AssembleCommand},
    {"run", "run a program in a simulated 8085", cli::RunCommand},
};

void Usage(std::FILE* to) {
    std::fputs("usage: orvanta-cli COMMAND [options]\n\ncommands:\n", to);
    for (const Subcommand& s : kSubcommands) std::fprintf(to, "  %-10s %s\n", s.name, s.summary);
    std::fputs("\nSee orvanta-cli COMMAND --help for the options of a command.\n", to);
}

} // namespace

int main(int argc, char** argv) {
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
    std::fprintf(stderr, "orvanta-cli: unknown command '%s'\n", argv[1]);
    Usage(stderr);
    return cli::ExitUsage;
}
