#pragma once

#include "core/Interrupts.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace cli {

// A command-line mistake: reported on standard error, exit status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// --load, --load-hex and --set apply in the order given, so they share one list.
struct StateAction {
    enum class Kind { Load, Set, LoadHex } kind;
    std::string file;          // Load: raw binary file; LoadHex: Intel HEX file
    std::uint16_t address = 0; // Load: where it goes
    std::string reg;           // Set: A B C D E H L F SP PC BC DE HL (upper case)
    std::uint16_t value = 0;   // Set
};

struct RunOptions {
    std::vector<StateAction> actions;
    std::optional<std::uint64_t> maxSteps;
    // --break values as written: an address, or (with a source file) ":LINE"
    // or a label, each with an optional ":CONDITION".
    std::vector<std::string> breaks;
    std::string memoryOut;
    bool json = false;
    bool trace = false;
    bool help = false;
    bool hints = false; // --hints: hints for common mistakes on standard error
    // Kit devices.
    std::optional<std::string> keys; // --keys: comma-separated keypad answers
    std::string com1, com2;          // empty: the host's defaults
    std::string lpt1 = "-";          // "-" or empty: standard output; "lp:[QUEUE]": print queue
    bool noDelay = false;
    std::optional<double> clockMHz; // --clock: paced at this clock; absent: full speed
    // Interrupts: --interrupts, --interrupt LINE@WHEN (in the order given), --sid.
    bool interrupts = false;
    std::vector<ScheduledInterrupt> interruptRequests;
    std::optional<bool> sid;
    // The lab kit: --kit NAME|FILE, --switches VALUE, --press KEY@WHEN.
    std::optional<std::string> kit;
    std::optional<std::uint8_t> switches;
    struct KeyPress {
        std::uint8_t key = 0;
        bool inTStates = false;
        std::uint64_t when = 0;
    };
    std::vector<KeyPress> presses;
    std::uint16_t origin = 0; // --origin: where a source without ORG goes
    // --history N: the last N instructions kept to step back through; the
    // JSON gains "history". --back K: K of them undone after the run.
    std::optional<std::uint64_t> history;
    std::optional<std::uint64_t> back;
    // Operands that are not options (a source file to assemble).
    std::vector<std::string> positionals;
};

// A --break value split at the colon that ends its place: "0x2005:A == 5",
// ":12:CY", "LOOP". No condition without a colon.
struct BreakSpec {
    std::string where;
    std::optional<std::string> condition;
};
BreakSpec SplitBreak(const std::string& value);

// Parses the arguments after "run". Throws UsageError.
RunOptions ParseRunOptions(const std::vector<std::string>& args);

const char* RunUsage();

} // namespace cli
