/*
 * Turns a display code value, or a byte in the kit's own segment code where a 0 bit lights a
 * segment, into a pattern whose set bits are the Segment constants.
 */
#include "core/LedSegments.h"

#include "diag/Diagnostic.h"

#include <cstdio>

namespace {
constexpr std::uint8_t Patterns[LedMaxValue + 1] = {
    0x5F, 0x06, 0x3B, 0x2F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F, // 0-9
    0x77, 0x7C, 0x59, 0x3E, 0x79, 0x71,                         // A b C d E F
    0x00, 0x80, 0x20, 0x5D,                                     // blank . - 19
};
} // namespace

std::uint8_t LedSegments(int value) {
    // Negative values are rejected as well as those above LedMaxValue, so Patterns is only ever
    // indexed from 0 to 19.
    if (value < 0 || value > LedMaxValue) {
        char text[128];
        std::snprintf(
            text, sizeof text,
            "Illegal data '%d' requested for display on LED.  Valid values are from 0 to %d", value,
            LedMaxValue);
        throw Diagnostic(Diagnostic::KindError, ErrCode::IllegalLedData, text);
    }
    return Patterns[value];
}

std::uint8_t KitSegmentsToDigit(std::uint8_t x) {
    // Bit of the kit code (after inversion) -> segment, from bit 7 down to bit 0.
    static constexpr std::uint8_t Map[8] = {Segment::D,  Segment::C, Segment::B, Segment::A,
                                            Segment::Dp, Segment::F, Segment::E, Segment::G};
    // Inverted because a 0 bit lights a segment in the kit code: x = 0x7F gives lit 0x80, which
    // the loop maps through Map[0] to Segment::D, so the pattern is 0x08.
    const std::uint8_t lit = static_cast<std::uint8_t>(~x);
    std::uint8_t pattern = 0;
    for (int i = 0; i < 8; ++i)
        if (lit & (0x80 >> i)) pattern |= Map[i];
    return pattern;
}
