#include "grade/GradeText.h"

#include "isa/Ascii.h"

#include <cstdio>

namespace grade {

namespace {

// Length of the well-formed UTF-8 sequence at text[i] (RFC 3629: no
// overlong forms, no surrogates, nothing above U+10FFFF), or 0.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    std::size_t length;
    // The second byte's range is narrowed for four lead bytes: E0 needs A0 or more (no overlong
    // forms), ED at most 9F (no surrogates, so ED A0 80 is refused), F0 needs 90 or more, and F4
    // at most 8F (nothing above U+10FFFF).
    unsigned char low = 0x80, high = 0xBF; // range of the second byte
    if (c >= 0xC2 && c <= 0xDF)
        length = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text counts as invalid.
    if (text.size() - i < length) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    return length;
}

void AppendUnicodeEscape(std::string& out, unsigned char c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", c);
    out += buf;
}

// The text with JSON's escapes; quotes escaped only when asked.
std::string Escape(std::string_view text, bool quotes) {
    std::string out;
    out.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"':
            out += quotes ? "\\\"" : "\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || (c == 0x7F && !quotes)) { // DEL is valid JSON
                AppendUnicodeEscape(out, c);
            } else if (c < 0x80) {
                out += static_cast<char>(c);
            } else if (const std::size_t n = Utf8Length(text, i)) {
                // Well-formed UTF-8 passes through as it is.
                out.append(text.substr(i, n));
                // n - 1 because the loop's own ++i steps over the sequence's last byte.
                i += n - 1;
            } else {
                // A byte that is not valid UTF-8: its value as a code point.
                AppendUnicodeEscape(out, c);
            }
        }
    }
    return out;
}

} // namespace

std::optional<std::uint64_t> ParseNumber(std::string_view text, std::uint64_t max) {
    unsigned base = 10;
    // The 0x prefix needs at least one digit after it; the h suffix needs at least one character
    // before it, so "1Fh" reads as hex 1F, which is 31.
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
        // Refuses before multiplying whenever value * base + digit would exceed max: with max 0xFF
        // and "256", value 25 meets digit 6, (255 - 6) / 10 is 24, and 25 > 24 gives nullopt.
        if (value > (max - digit) / base) return std::nullopt;
        value = value * base + digit;
    }
    return value;
}

std::string EscapeText(std::string_view text, bool quotes) {
    return Escape(text, quotes);
}

} // namespace grade
