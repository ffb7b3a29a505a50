#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace grade {

// A non-negative number written in decimal ("31"), C hexadecimal ("0x1F") or
// assembler hexadecimal ("1Fh"); nullopt when malformed or above max.
std::optional<std::uint64_t> ParseNumber(std::string_view text, std::uint64_t max = UINT64_MAX);

// The text with JSON's escapes (control characters, backslashes, bytes that
// are not valid UTF-8); double quotes escaped only when quotes is set.
std::string EscapeText(std::string_view text, bool quotes);

// A file name or message for display: EscapeText without escaping quotes.
inline std::string DisplayText(std::string_view text) {
    return EscapeText(text, false);
}

} // namespace grade
