#include "cli/CliNumbers.h"

#include "isa/Ascii.h"

namespace cli {

std::optional<std::uint64_t> ParseNumber(std::string_view text, std::uint64_t max) {
    unsigned base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.size() > 1 && (text.back() == 'h' || text.back() == 'H')) {
        base = 16;
        text.remove_suffix(1);
    }
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        const int hex = ascii::HexValue(c);
        if (hex < 0 || static_cast<unsigned>(hex) >= base) return std::nullopt;
        const auto digit = static_cast<unsigned>(hex);
        if (value > (max - digit) / base) return std::nullopt;
        value = value * base + digit;
    }
    return value;
}

} // namespace cli
