#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace cli {

// A non-negative number written in decimal ("31"), C hexadecimal ("0x1F") or
// assembler hexadecimal ("1Fh"); nullopt when malformed or above max.
std::optional<std::uint64_t> ParseNumber(std::string_view text, std::uint64_t max = UINT64_MAX);

} // namespace cli
