#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Numbers typed by the user into the value dialogs, the keypad prompt and the
// command line's scripted keys: decimal, hexadecimal after a lower-case "0x",
// octal after a leading 0. Reading follows the C library's signed long
// conversion (leading blanks and one sign accepted, clamped to the signed
// 32-bit range); the text is a number only when the reading ends at its end.
bool ParseNumber(std::string_view text, std::int32_t& value);

// What a dialog makes of a typed answer.
enum class NumberCheck { Ok, NotANumber, OutOfRange };

// The dialogs read at most this many characters of what was typed.
inline constexpr std::size_t MaxNumberText = 127;

// ParseNumber on the first MaxNumberText characters, then the range
// minimum..maximum (signed). value is set only when the result is Ok.
NumberCheck CheckNumber(std::string_view text, std::int32_t minimum, std::int32_t maximum,
                        std::int32_t& value);

// "Number should be within %d and %d".
std::string RangeMessage(std::int32_t minimum, std::int32_t maximum);
