/*
 * Turns the --interrupt and --sid option texts into values, raising UsageError with the offending
 * text on any bad input. ParseInterruptRequest splits LINE@WHEN at the last '@', maps LINE to an
 * InterruptLine, and for "intr:" hands the opcode part to ParseIntr. It then reads WHEN as a step
 * count, or as T-states when it ends in 't'.
 */
#include "cli/InterruptOptions.h"

#include "cli/CliNumbers.h"
#include "cli/RunOptions.h"
#include "isa/Ascii.h"

#include <algorithm>
#include <string_view>

namespace cli {

namespace {

// Marked noreturn so the callers can use it like a throw inside their checks.
[[noreturn]] void Malformed(const std::string& value) {
    throw UsageError("--interrupt: expected LINE@WHEN (LINE trap, 7.5, 6.5, 5.5 or "
                     "intr[:OPCODE]; WHEN N steps or Nt T-states), got '" +
                     value + "'");
}

using ascii::Lower;

// intr's OPCODE[:ADDR] after "intr:".
void ParseIntr(const std::string& value, std::string_view text, ScheduledInterrupt& r) {
    // npos when there is no address part; substr then takes the whole text as the opcode.
    const auto colon = text.find(':');
    const auto opcode = ParseNumber(text.substr(0, colon), 0xFF);
    // Every RST n has the form 11nnn111, so masking with C7h keeps only the fixed bits. CFh & C7h
    // is C7h (an RST), while CDh & C7h is C5h, so a CALL never counts as an RST.
    const bool rst = opcode && (*opcode & 0xC7) == 0xC7;
    const bool call = opcode && *opcode == 0xCD;
    // An RST given an address is refused here; a CALL without an address is refused further on,
    // once the opcode is known to be CDh.
    if ((!rst && !call) || (rst && colon != std::string_view::npos))
        throw UsageError("--interrupt: INTR takes an RST n (C7h, CFh, ... FFh) or a CALL "
                         "(CDh:ADDR), got '" +
                         value + "'");
    r.opcode = static_cast<std::uint8_t>(*opcode);
    // An RST needs nothing more; only a CALL carries an address.
    if (!call) return;
    const auto address = colon == std::string_view::npos
                             ? std::nullopt
                             : ParseNumber(text.substr(colon + 1), 0xFFFF);
    if (!address)
        throw UsageError("--interrupt: INTR with CALL (CDh) needs its address as "
                         "intr:CDh:ADDR, got '" +
                         value + "'");
    r.address = static_cast<std::uint16_t>(*address);
}

} // namespace

ScheduledInterrupt ParseInterruptRequest(const std::string& value) {
    // The last '@' is used, and neither part may be empty: "@5" and "trap@" are both refused.
    const auto at = value.rfind('@');
    if (at == std::string::npos || at == 0 || at + 1 == value.size()) Malformed(value);
    // The line name is lowercased, so "TRAP" and "Intr" are accepted.
    const std::string line = Lower(std::string_view(value).substr(0, at));
    std::string_view when = std::string_view(value).substr(at + 1);

    ScheduledInterrupt r;
    if (line == "trap")
        r.line = InterruptLine::Trap;
    else if (line == "7.5")
        r.line = InterruptLine::Rst75;
    else if (line == "6.5")
        r.line = InterruptLine::Rst65;
    else if (line == "5.5")
        r.line = InterruptLine::Rst55;
    else if (line == "intr")
        r.line = InterruptLine::Intr;
    else if (line.rfind("intr:", 0) == 0) {
        r.line = InterruptLine::Intr;
        // Skips the five characters of "intr:". For "intr:CDh:2000h@10" ParseIntr gets
        // "CDh:2000h".
        ParseIntr(value, std::string_view(value).substr(5, at - 5), r);
    } else {
        Malformed(value);
    }

    // WHEN is non-empty here, since the check above refused an empty one, so back() is defined.
    // "500t" means 500 T-states.
    if (when.back() == 't' || when.back() == 'T') {
        r.inTStates = true;
        when.remove_suffix(1);
    }
    const auto n = ParseNumber(when);
    if (!n) Malformed(value);
    r.when = *n;
    return r;
}

// Only the exact texts "0" and "1" are accepted; anything else raises UsageError.
bool ParseSid(const std::string& value) {
    if (value == "0") return false;
    if (value == "1") return true;
    throw UsageError("--sid: expected 0 or 1, got '" + value + "'");
}

} // namespace cli
