/*
 * Turns the arguments after "run" into a RunOptions. ParseRunOptions walks them once: boolean
 * flags are set through the kFlags table of member pointers, and each value option goes to its row
 * of ValueOptions, whose handler parses, range-checks and stores it. --load, --load-hex and --set
 * append StateActions in command-line order, while single-valued options such as --max-steps are
 * overwritten, so the last one given wins. Checks that one option needs another run only after
 * every argument has been read, so their order on the line does not matter. SplitBreak splits
 * --break values both for the handler here and for callers elsewhere, and RunUsage returns the
 * matching help text.
 */
#include "cli/RunOptions.h"

#include "cli/CliNumbers.h"
#include "cli/InterruptOptions.h"
#include "core/History.h"
#include "core/Pacer.h"
#include "core/Registers.h"
#include "isa/Ascii.h"

#include <algorithm>
#include <functional>
#include <string_view>

namespace cli {

namespace {

// Parses an address operand. When ParseNumber returns no value under the 0xFFFF maximum, this
// throws a UsageError whose message starts with the option's name, so each caller only supplies
// that name.
std::uint16_t Address(const std::string& option, std::string_view text) {
    auto v = ParseNumber(text, 0xFFFF);
    if (!v)
        throw UsageError(option + ": '" + std::string(text) + "' is not an address (0 to 0xFFFF)");
    return static_cast<std::uint16_t>(*v);
}

StateAction ParseLoad(const std::string& value) {
    const auto at = value.rfind('@');
    if (at == std::string::npos || at == 0)
        throw UsageError("--load: expected FILE@ADDR, got '" + value + "'");
    StateAction a{StateAction::Kind::Load, value.substr(0, at), 0, {}, 0};
    a.address = Address("--load", std::string_view(value).substr(at + 1));
    return a;
}

StateAction ParseSet(const std::string& value) {
    const auto eq = value.find('=');
    if (eq == std::string::npos || eq == 0)
        throw UsageError("--set: expected REG=VALUE, got '" + value + "'");
    // The register name is upper-cased both for the lookup and for the stored StateAction::reg, so
    // "hl=0x2050" and "HL=0x2050" give the same action; the unknown-register message still quotes
    // the name as typed.
    std::string reg = value.substr(0, eq);
    for (char& c : reg)
        c = ascii::ToUpper(c);
    static const char* const kPairs[] = {"BC", "DE", "HL"};
    // max also marks whether the name was found: 0xFF for an 8-bit field from FindRegister, 0xFFFF
    // for a wider field or for one of the pairs BC, DE and HL, and 0 when the name matched
    // nothing.
    std::uint64_t max = 0;
    if (const RegisterField* field = FindRegister(reg)) max = field->Bits() == 8 ? 0xFF : 0xFFFF;
    for (const char* r : kPairs)
        if (reg == r) max = 0xFFFF;
    if (max == 0) {
        // The list of valid names holds each RegisterFields name and then the three pairs, each
        // followed by a space. The pairs ensure the string is never empty, so pop_back only drops
        // the final space.
        std::string names;
        for (const RegisterField& field : RegisterFields)
            names += std::string(field.name) + ' ';
        for (const char* r : kPairs)
            names += std::string(r) + ' ';
        names.pop_back();
        throw UsageError("--set: unknown register '" + value.substr(0, eq) + "' (" + names + ")");
    }
    // The value is bounded by the register's width, so "A=0x100" is refused with the 0 to 255
    // range, while "SP=0x100" passes.
    const auto v = ParseNumber(std::string_view(value).substr(eq + 1), max);
    if (!v)
        throw UsageError("--set: '" + value.substr(eq + 1) + "' is not a value for " + reg +
                         (max == 0xFF ? " (0 to 255)" : " (0 to 65535)"));
    return {StateAction::Kind::Set, {}, 0, reg, static_cast<std::uint16_t>(*v)};
}

// --press KEY@WHEN: a key of the board's keypad (0-F, function keys 10h-17h)
// after WHEN steps (N) or T-states (Nt), as --interrupt counts.
RunOptions::KeyPress ParsePress(const std::string& value) {
    const auto at = value.rfind('@');
    // A single message covers every malformed form, and it is built only when a throw happens.
    const auto malformed = [&value]() {
        return UsageError("--press: expected KEY@WHEN (KEY 0 to 17h: 0-Fh the hex keys, 10h-17h "
                          "the function keys; WHEN N steps or Nt T-states), got '" +
                          value + "'");
    };
    // Rejects a missing '@', an empty key and an empty WHEN; the last check also keeps when.back()
    // below from reading an empty view.
    if (at == std::string::npos || at == 0 || at + 1 == value.size()) throw malformed();
    const auto key = ParseNumber(std::string_view(value).substr(0, at), 0x17);
    std::string_view when = std::string_view(value).substr(at + 1);
    RunOptions::KeyPress p;
    // A trailing t or T switches WHEN from steps to T-states and is stripped before the number is
    // parsed: "5@200t" presses key 5 after 200 T-states, and "5@200" presses it after 200 steps.
    if (when.back() == 't' || when.back() == 'T') {
        p.inTStates = true;
        when.remove_suffix(1);
    }
    const auto n = ParseNumber(when);
    // A failure in either part throws the same message. The key is bounded to 17h, but no maximum
    // is passed for WHEN.
    if (!key || !n) throw malformed();
    p.key = static_cast<std::uint8_t>(*key);
    p.when = *n;
    return p;
}

// One row per option that takes a value; the handler stores it.
struct ValueOption {
    const char* name;
    std::function<void(RunOptions&, const std::string&)> store;
};

// The table is a function-local static, built on the first call and shared by every later call.
// --clock stores ParseClockMHz's result first and then throws when it is empty.
const std::vector<ValueOption>& ValueOptions() {
    static const std::vector<ValueOption> options = {
        {"--load", [](RunOptions& o, const std::string& v) { o.actions.push_back(ParseLoad(v)); }},
        {"--set", [](RunOptions& o, const std::string& v) { o.actions.push_back(ParseSet(v)); }},
        {"--load-hex",
         [](RunOptions& o, const std::string& v) {
             // Only an empty name is refused; the file is not opened here.
             if (v.empty()) throw UsageError("--load-hex: a file name is missing");
             o.actions.push_back({StateAction::Kind::LoadHex, v, 0, {}, 0});
         }},
        {"--max-steps",
         [](RunOptions& o, const std::string& v) {
             auto n = ParseNumber(v);
             if (!n) throw UsageError("--max-steps: '" + v + "' is not a number");
             o.maxSteps = *n;
         }},
        {"--history",
         [](RunOptions& o, const std::string& v) {
             auto n = ParseNumber(v);
             // Both --history and --back are capped at History::MaxLimit.
             if (!n || *n > History::MaxLimit)
                 throw UsageError("--history: '" + v + "' is not a number of instructions (0 to " +
                                  std::to_string(History::MaxLimit) + ")");
             o.history = *n;
         }},
        {"--back",
         [](RunOptions& o, const std::string& v) {
             auto n = ParseNumber(v);
             if (!n || *n > History::MaxLimit)
                 throw UsageError("--back: '" + v + "' is not a number of instructions (0 to " +
                                  std::to_string(History::MaxLimit) + ")");
             o.back = *n;
         }},
        {"--break",
         [](RunOptions& o, const std::string& v) {
             // Validate what can be now; lines, labels and conditions need
             // the assembled source.
             const BreakSpec b = SplitBreak(v);
             // A colon followed by nothing but blanks, as in "LOOP:" or "2005h: ", is refused now
             // rather than when the source is assembled.
             if (b.condition && b.condition->find_first_not_of(" \t") == std::string::npos)
                 throw UsageError("--break " + v + ": a condition is missing after ':'");
             // A place that begins with a word-start character is taken as a label, and one that
             // begins with ':' as a source line; both are left for later. Anything else, an empty
             // place included, must parse as an address or Address throws.
             const bool label = !b.where.empty() && ascii::IsWordStart(b.where[0]);
             if (b.where.empty() || (b.where[0] != ':' && !label)) Address("--break", b.where);
             // The value is stored as written; the BreakSpec is not kept.
             o.breaks.push_back(v);
         }},
        {"--memory-out", [](RunOptions& o, const std::string& v) { o.memoryOut = v; }},
        {"--origin",
         [](RunOptions& o, const std::string& v) { o.origin = Address("--origin", v); }},
        {"--keys", [](RunOptions& o, const std::string& v) { o.keys = v; }},
        {"--com1", [](RunOptions& o, const std::string& v) { o.com1 = v; }},
        {"--com2", [](RunOptions& o, const std::string& v) { o.com2 = v; }},
        {"--lpt1", [](RunOptions& o, const std::string& v) { o.lpt1 = v; }},
        {"--clock",
         [](RunOptions& o, const std::string& v) {
             o.clockMHz = ParseClockMHz(v);
             if (!o.clockMHz)
                 throw UsageError("--clock: '" + v +
                                  "' is not a clock in MHz (a number from 0.001 to 100, such "
                                  "as 3.072)");
         }},
        {"--interrupt",
         [](RunOptions& o, const std::string& v) {
             o.interruptRequests.push_back(ParseInterruptRequest(v));
         }},
        {"--sid", [](RunOptions& o, const std::string& v) { o.sid = ParseSid(v); }},
        {"--kit",
         [](RunOptions& o, const std::string& v) {
             if (v.empty()) throw UsageError("--kit: a profile name or file is missing");
             o.kit = v;
         }},
        {"--switches",
         [](RunOptions& o, const std::string& v) {
             const auto n = ParseNumber(v, 0xFF);
             if (!n) throw UsageError("--switches: '" + v + "' is not a value from 0 to 255");
             o.switches = static_cast<std::uint8_t>(*n);
         }},
        {"--press",
         [](RunOptions& o, const std::string& v) { o.presses.push_back(ParsePress(v)); }},
    };
    return options;
}

struct FlagOption {
    const char* name;
    bool RunOptions::*flag;
};

// Each flag sets a bool member through a pointer-to-member. -h and --help point at the same
// member, and a flag given twice just sets it again.
constexpr FlagOption kFlags[] = {
    {"--json", &RunOptions::json},
    {"--trace", &RunOptions::trace},
    {"--no-delay", &RunOptions::noDelay},
    {"--interrupts", &RunOptions::interrupts},
    {"--hints", &RunOptions::hints},
    {"--help", &RunOptions::help},
    {"-h", &RunOptions::help},
};

} // namespace

RunOptions ParseRunOptions(const std::vector<std::string>& args) {
    RunOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            // The end of the options: the rest are operands (-x.85).
            options.positionals.insert(options.positionals.end(),
                                       args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                       args.end());
            break;
        }
        // A lone "-" and anything that does not start with '-' are operands, never option names.
        if (arg.size() < 2 || arg[0] != '-') {
            options.positionals.push_back(arg);
            continue;
        }
        bool known = false;
        // Flags must match exactly, so "--json=1" is not a flag; it ends as an unknown option
        // below.
        for (const FlagOption& f : kFlags) {
            if (arg == f.name) {
                options.*(f.flag) = true;
                known = true;
            }
        }
        if (known) continue;
        // "--name value" or "--name=value"
        const auto eq = arg.find('=');
        // With no '=', eq is npos and substr keeps the whole argument as the name. With one, the
        // value is the rest, so "--load=a.bin@0" equals "--load a.bin@0", and "--origin=" passes
        // an empty value to the handler.
        const std::string name = arg.substr(0, eq);
        for (const ValueOption& o : ValueOptions()) {
            if (name != o.name) continue;
            std::string value;
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
            } else {
                if (i + 1 >= args.size()) throw UsageError(name + ": a value is missing");
                // The next argument is taken as the value whatever it looks like, so "--max-steps
                // --json" reads "--json" as the step count and fails there.
                value = args[++i];
            }
            o.store(options, value);
            known = true;
            break;
        }
        if (!known) throw UsageError("unknown option '" + arg + "'");
    }
    // These dependencies are checked after the loop, so "--interrupt 7.5@10 --interrupts" is
    // accepted. switches and sid are optionals tested for presence, so "--switches 0" still needs
    // --kit and "--sid 0" still needs --interrupts.
    if (!options.interrupts && !options.interruptRequests.empty())
        throw UsageError("--interrupt needs --interrupts");
    if (!options.interrupts && options.sid) throw UsageError("--sid needs --interrupts");
    if (!options.kit && options.switches) throw UsageError("--switches needs --kit");
    if (!options.kit && !options.presses.empty()) throw UsageError("--press needs --kit");
    return options;
}

BreakSpec SplitBreak(const std::string& value) {
    // The search for the colon skips a leading ':' so that a line place keeps it. ":12:CY" gives
    // where ":12" and condition "CY"; "0x2005:A == 5" gives "0x2005" and "A == 5"; "LOOP" and
    // ":12" give no condition. Only the first colon after the place splits, so a condition may
    // contain more colons.
    const std::size_t colon = value.find(':', value.empty() || value[0] != ':' ? 0 : 1);
    if (colon == std::string::npos) return {value, std::nullopt};
    return {value.substr(0, colon), value.substr(colon + 1)};
}

// The help is one string literal, so the returned pointer stays valid for the whole program.
const char* RunUsage() {
    return "usage: orvanta-cli run [options] [--] [SOURCE.85]\n"
           "Runs a program in a simulated 8085 without a display. A source file is\n"
           "assembled first (as orvanta-cli assemble does) and PC set to its start;\n"
           "when its folder cannot be written or is one of the system's own\n"
           "(/dev/stdin), its debug information goes to a temporary folder removed\n"
           "after the run.\n"
           "\n"
           "  --load FILE@ADDR   copy a raw binary file into memory at ADDR (repeatable)\n"
           "  --load-hex FILE    store the data of an Intel HEX file (repeatable); a\n"
           "                     malformed file is refused as FILE:LINE: what is wrong\n"
           "                     and nothing of it is loaded\n"
           "  --set REG=VALUE    set A B C D E H L F SP PC, or BC DE HL, before running\n"
           "                     (repeatable; --load, --load-hex and --set apply in the\n"
           "                     order given)\n"
           "  --origin ADDR      where a source without ORG is placed and starts\n"
           "                     (default 0; 0x4200 for programs written for other\n"
           "                     simulators that load there)\n"
           "  --max-steps N      stop after N instructions\n"
           "  --history N        keep the last N instructions to step back through; with\n"
           "                     --json the result ends with \"history\": the\n"
           "                     instructions it holds\n"
           "  --back K           after the run, step back K instructions (the history\n"
           "                     keeps K unless --history says more); the result is\n"
           "                     that of the run stopped K instructions earlier, as\n"
           "                     --max-steps would stop it (exit status 3); fewer in\n"
           "                     the history is an error (status 2). Printed text and\n"
           "                     serial bytes stay as they were sent\n"
           "  --break ADDR       an enabled breakpoint (repeatable); the first instruction\n"
           "                     runs before the breakpoints are placed; :LINE is a\n"
           "                     line of the source file, a name one of its labels\n"
           "  --break ADDR:COND  a breakpoint that stops only where COND holds, an\n"
           "                     expression of the assembler's syntax over registers,\n"
           "                     flags and memory: A == 5, [2050h] > 3, HL >= TABLE+10, CY\n"
           "  --memory-out FILE  write the final 65536 bytes of memory to FILE (checked\n"
           "                     before the run; if writing fails after it, the result\n"
           "                     is printed, the failure reported on standard error and\n"
           "                     the exit status stays the run's)\n"
           "  --json             print the final state as one JSON object (its \"tstates\"\n"
           "                     is the run's total of T-states)\n"
           "  --trace            print one line per executed instruction, its T-states\n"
           "                     last (T=N); with --json each is a JSON object\n"
           "                     {\"trace\": {\"address\": N, \"instruction\": \"...\",\n"
           "                     \"registers\": {...}, \"tstates\": N}} on a line of its\n"
           "                     own, and the result object comes last\n"
           "  --clock MHZ        run at the kit's pace: MHZ million T-states a second\n"
           "                     (0.001 to 100; the kit runs at 3.072), so that delay\n"
           "                     loops, the display and the beeper keep the kit's timing;\n"
           "                     without it the program runs at full speed\n"
           "  --keys LIST        answers to the keypad prompts, in order (comma-separated,\n"
           "                     read as the prompt reads them: 12, 0x1F, 017); an answer\n"
           "                     that is refused is reported and the next one taken; when\n"
           "                     the list runs out a prompt is cancelled\n"
           "  --com1 PATH        serial device of COM1 (default /dev/ttyS0)\n"
           "  --com2 PATH        serial device of COM2 (default /dev/ttyS1)\n"
           "  --lpt1 DEST        where LPT1 prints: - (standard output, the default; with\n"
           "                     --json the \"lpt1\" field), a file or device path (text\n"
           "                     appended, line feeds as CR LF), or lp:[QUEUE] for the\n"
           "                     print queue\n"
           "  --no-delay         delays and beeps return at once\n"
           "  --interrupts       the kit's interrupts: EI, DI, RIM and SIM act as on the\n"
           "                     8085, and TRAP, RST 7.5, 6.5, 5.5 and INTR can be\n"
           "                     raised; with --json the result gains \"interrupts\":\n"
           "                     {\"ie\", \"masks\", \"pending\", \"sid\", \"sod\"}\n"
           "  --interrupt LINE@WHEN  raise LINE (trap, 7.5, 6.5, 5.5, intr[:OPCODE])\n"
           "                     after WHEN steps (N) or T-states (Nt) from the start\n"
           "                     of the run (repeatable; needs --interrupts); 6.5, 5.5\n"
           "                     and intr are held until accepted; OPCODE is the RST n\n"
           "                     INTR puts on the bus (default FFh, RST 7), or CDh:ADDR\n"
           "                     for a CALL; a HLT that waits takes the next request at\n"
           "                     once, and ends the run when none is left\n"
           "  --sid 0|1          the level of the SID input that RIM reads (needs\n"
           "                     --interrupts); SOD changes show in the trace\n"
           "  --kit NAME|FILE    the lab kit's chips on the ports: none (plain ports), teaching\n"
           "                     (8255 at 40h, 8253 at 10h, 8279 at 18h/19h, 8155 at 20h;\n"
           "                     see the help page) or a profile file (JSON); with --json\n"
           "                     the result gains \"kit\": {\"leds\", \"switches\",\n"
           "                     \"digits\", \"chips\"}, last; --trace names the chip\n"
           "                     an IN or OUT reaches\n"
           "  --switches VALUE   the board's eight toggle switches (0 to 255; needs --kit)\n"
           "  --press KEY@WHEN   press a key of the board (0-Fh, function keys 10h-17h)\n"
           "                     after WHEN steps (N) or T-states (Nt) from the start of\n"
           "                     the run (repeatable; needs --kit); a HLT meets the next\n"
           "                     press given in T-states at once\n"
           "  --hints            after the run, hints for common mistakes (a missing HLT,\n"
           "                     a stack emptied too far, data executed) on standard\n"
           "                     error; --json always lists them in \"hints\"\n"
           "  -h, --help         show this help\n"
           "  --                 the end of the options (a source named -x.85)\n"
           "\n"
           "Numbers: decimal (31), 0x1F or 1Fh.\n"
           "Without --json the eight LED digits are shown at the end of the run.\n"
           "JSON output is always valid UTF-8: a byte that is not (LPT1 text, a file\n"
           "name) is written as \\u00XX with its value.\n"
           "Exit status: 0 the program stopped normally (HLT, breakpoint), 1 the source\n"
           "did not assemble, 2 usage error or unreadable input file, 3 the step limit\n"
           "ended the run, 4 the program stopped with an error, 5 orvanta-cli itself\n"
           "failed (out of memory, a run thread that could not start, standard output\n"
           "that could not be written: the first failed write ends the run), 130\n"
           "interrupted with Ctrl+C (whatever the run was waiting for). With SIGPIPE\n"
           "at its default, a reader that goes away (| head -1) ends orvanta-cli by\n"
           "that signal: status 141 in a shell.\n";
}

} // namespace cli
