#pragma once

#include <string>
#include <string_view>

// Character classes of source text, hex files and command-line numbers.
// ASCII only: bytes above 127 are neither letters nor digits in an 8-bit
// source, whatever the host locale says, and no locale lookup of <cctype>
// is paid per character.
namespace ascii {

// The "C" locale's white space: blank, tab, newline, vertical tab, form
// feed, carriage return.
constexpr bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool IsAlnum(char c) {
    return IsLetter(c) || IsDigit(c);
}
constexpr bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// A name starts with a letter or '_' and goes on with letters, digits and '_'.
constexpr bool IsWordStart(char c) {
    return IsLetter(c) || c == '_';
}
constexpr bool IsWordChar(char c) {
    return IsAlnum(c) || c == '_';
}

constexpr char ToLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char ToUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A digit of any radix up to 36: 0-9, then a (or A) = 10 up to z = 35.
// NoDigit, above every radix, for any other character, so `< radix` tests it.
constexpr int NoDigit = 36;
constexpr int DigitValue(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return NoDigit;
}
// 0-15, or -1 for a character that is no hex digit.
constexpr int HexValue(char c) {
    return IsHexDigit(c) ? DigitValue(c) : -1;
}

// text lower-cased into out (whose storage a caller may reuse); returns out.
inline const std::string& LowerInto(std::string_view text, std::string& out) {
    out.assign(text);
    for (char& c : out)
        c = ToLower(c);
    return out;
}
inline std::string Lower(std::string_view text) {
    std::string out;
    LowerInto(text, out);
    return out;
}

// Whether text equals lower, a lower-case word, with letter case ignored.
constexpr bool EqualsLower(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (ToLower(text[i]) != lower[i]) return false;
    return true;
}

} // namespace ascii
