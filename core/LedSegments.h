#pragma once

#include <cstdint>

// Segment bits of a display digit pattern (a set bit lights the segment).
namespace Segment {
constexpr std::uint8_t A = 0x01;  // top
constexpr std::uint8_t B = 0x02;  // upper right
constexpr std::uint8_t C = 0x04;  // lower right
constexpr std::uint8_t D = 0x08;  // bottom
constexpr std::uint8_t E = 0x10;  // lower left
constexpr std::uint8_t G = 0x20;  // middle
constexpr std::uint8_t F = 0x40;  // upper left
constexpr std::uint8_t Dp = 0x80; // decimal point
} // namespace Segment

// Largest value of the display code table.
constexpr int LedMaxValue = 19;

// Pattern of display code value (0-15 hex digits, 16 blank, 17 point, 18 minus,
// 19 a/c/d/e/f). Raises Diagnostic (kind 1, code 26) for values above 19; the
// message carries no machine context.
std::uint8_t LedSegments(int value);

// The kit's own segment code, where a 0 bit lights a segment, turned into a
// pattern.
std::uint8_t KitSegmentsToDigit(std::uint8_t x);
