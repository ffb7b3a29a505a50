#pragma once

#include "core/ParseNumber.h"

#include <QString>

#include <cstdint>

// Numbers typed into the simulator's questions (Go to address, memory and
// register values, the keypad prompt). Every form ParseNumber reads keeps its
// meaning (decimal, "0x" hexadecimal, octal after a leading 0); the
// assembler's hexadecimal with an h suffix ("2050h", "0FFh") is read too, so
// what the source and the panels show can be typed back.
bool ParseEntryNumber(const QString& text, std::int32_t& value);

// CheckNumber with ParseEntryNumber: at most MaxNumberText characters, then
// the range.
NumberCheck CheckEntryNumber(const QString& text, std::int32_t minimum, std::int32_t maximum,
                             std::int32_t& value);

// What the text means, for a line under the text field: "= 0802h = 2050",
// with the range when the number lies outside it, "not a number" when it is
// none, empty for an empty text.
QString DescribeEntryNumber(const QString& text, std::int32_t minimum, std::int32_t maximum);
