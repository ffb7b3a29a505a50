#include "core/ParseNumber.h"

#include "isa/Ascii.h"

#include <cstdio>
#include <limits>

namespace {

using ascii::DigitValue;
using ascii::IsBlank;

// strtol over text in the given base, clamped to 32 bits; returns how many
// characters were consumed (0 when no digit was read, as strtol leaves its
// end pointer at the start then).
std::size_t ReadLong(std::string_view text, int base, std::int32_t& value) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Base 16 accepts a prefix, but only when a hex digit follows it;
    // otherwise the "0" alone is the number.
    if (base == 16 && i + 2 < text.size() && text[i] == '0' &&
        (text[i + 1] == 'x' || text[i + 1] == 'X') && DigitValue(text[i + 2]) < 16) {
        i += 2;
    }
    const std::size_t firstDigit = i;
    std::int64_t magnitude = 0;
    constexpr std::int64_t limit = std::int64_t{1} << 40; // beyond either 32-bit end
    while (i < text.size() && DigitValue(text[i]) < base) {
        if (magnitude < limit) magnitude = magnitude * base + DigitValue(text[i]);
        ++i;
    }
    if (i == firstDigit) {
        value = 0;
        return 0;
    }
    std::int64_t v = negative ? -magnitude : magnitude;
    if (v > std::numeric_limits<std::int32_t>::max()) v = std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min()) v = std::numeric_limits<std::int32_t>::min();
    value = static_cast<std::int32_t>(v);
    return i;
}

} // namespace

bool ParseNumber(std::string_view text, std::int32_t& value) {
    if (text.empty()) return false;
    int base = 10;
    if (text[0] == '0') {
        if (text.size() > 1 && text[1] == 'x') {
            base = 16;
            text.remove_prefix(2);
        } else {
            base = 8;
            text.remove_prefix(1);
        }
    }
    std::int32_t v = 0;
    const std::size_t used = ReadLong(text, base, v);
    if (used != text.size()) return false;
    value = v;
    return true;
}

NumberCheck CheckNumber(std::string_view text, std::int32_t minimum, std::int32_t maximum,
                        std::int32_t& value) {
    std::int32_t v = 0;
    if (!ParseNumber(text.substr(0, MaxNumberText), v)) return NumberCheck::NotANumber;
    if (v < minimum || v > maximum) return NumberCheck::OutOfRange;
    value = v;
    return NumberCheck::Ok;
}

std::string RangeMessage(std::int32_t minimum, std::int32_t maximum) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "Number should be within %d and %d", minimum, maximum);
    return buffer;
}
