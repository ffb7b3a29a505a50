/*
 * Checks the two segment mappings. LedSegments turns a display value from 0 to 19 into a
 * lit-segment pattern built from the Segment bit constants and throws a Diagnostic for anything
 * larger. KitSegmentsToDigit turns the kit's own code, where a clear bit lights a segment, into
 * those same pattern bits.
 */
#include "core/LedSegments.h"

#include "diag/Diagnostic.h"

#include <gtest/gtest.h>

using namespace Segment;

TEST(KitSegments, DisplayCodeTable) {
    const std::uint8_t expected[20] = {0x5F, 0x06, 0x3B, 0x2F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F,
                                       0x77, 0x7C, 0x59, 0x3E, 0x79, 0x71, 0x00, 0x80, 0x20, 0x5D};
    for (int v = 0; v < 20; ++v)
        EXPECT_EQ(LedSegments(v), expected[v]) << v;
    // The pictures behind a few of them.
    EXPECT_EQ(LedSegments(8), A | B | C | D | E | F | G);
    EXPECT_EQ(LedSegments(18), G);
    EXPECT_EQ(LedSegments(19), A | C | D | E | F);
}

TEST(KitSegments, ValueAbove19IsRefusedWithoutContext) {
    for (int v : {20, 255}) {
        try {
            LedSegments(v);
            // Reaching this line means no Diagnostic was thrown.
            ADD_FAILURE() << v;
        } catch (const Diagnostic& e) {
            EXPECT_EQ(e.GetKind(), Diagnostic::KindError);
            EXPECT_EQ(e.GetCode(), ErrCode::IllegalLedData);
            EXPECT_EQ(e.GetMessage(), "Illegal data '" + std::to_string(v) +
                                          "' requested for display on LED.  Valid values are "
                                          "from 0 to 19");
        }
    }
}

TEST(KitSegments, KitCodeIsInvertedAndRemapped) {
    struct Case {
        std::uint8_t kit, pattern;
    };
    // In 0x09 only bits 0 and 3 are set, so every segment except G and the point is lit, which is
    // the pattern for 0.
    const Case cases[] = {
        {0xFF, 0x00}, // all dark
        {0x00, 0xFF}, // every segment and the point
        {0x7F, D},
        {0xBF, C},
        {0xDF, B},
        {0xEF, A}, // one lit segment per bit
        {0xF7, Dp},
        {0xFB, F},
        {0xFD, E},
        {0xFE, G},
        {0x09, A | B | C | D | E | F}, // the kit's code for the digit 0
    };
    for (const auto& c : cases)
        EXPECT_EQ(KitSegmentsToDigit(c.kit), c.pattern) << std::hex << int(c.kit);
}
