/*
 * Tests the ascii helpers against the C locale's byte classes for all 256 char values, so that no
 * byte above 127 counts as a letter, digit or blank. They also pin the digit values at the edges
 * of each range and check the case-folding string helpers.
 */
#include "isa/Ascii.h"

#include <gtest/gtest.h>

#include <string>

// The classes are the "C" locale's, whatever the host's: a byte above 127
// (Latin-1 or a piece of UTF-8) is no letter, digit or blank.
TEST(Ascii, ClassesAreTheCLocalesForEveryByte) {
    // b runs over 0 to 255 and is cast to char, so negative chars on signed-char hosts are covered
    // too.
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        SCOPED_TRACE(b);
        const bool lower = b >= 'a' && b <= 'z', upper = b >= 'A' && b <= 'Z';
        const bool digit = b >= '0' && b <= '9';
        EXPECT_EQ(ascii::IsLetter(c), lower || upper);
        EXPECT_EQ(ascii::IsDigit(c), digit);
        EXPECT_EQ(ascii::IsHexDigit(c), digit || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F'));
        EXPECT_EQ(ascii::IsWordChar(c), lower || upper || digit || b == '_');
        EXPECT_EQ(ascii::IsWordStart(c), lower || upper || b == '_');
        // Blanks are space and the five control characters 9 through 13: tab, line feed, vertical
        // tab, form feed and carriage return.
        EXPECT_EQ(ascii::IsBlank(c), b == ' ' || (b >= '\t' && b <= '\r'));
        // Case conversion moves only A to Z and a to z, by 32; every other byte comes back
        // unchanged.
        EXPECT_EQ(ascii::ToLower(c), upper ? static_cast<char>(b + 32) : c);
        EXPECT_EQ(ascii::ToUpper(c), lower ? static_cast<char>(b - 32) : c);
    }
}

TEST(Ascii, DigitValuesAndTheirEdges) {
    struct Case {
        char c;
        int digit; // DigitValue
        int hex;   // HexValue
    };
    // Each edge character is the neighbour just outside a range: '/' and ':' around the digits,
    // '@' and '[' around the upper case, '`' and '{' around the lower case.
    const Case cases[] = {
        {'0', 0, 0},
        {'9', 9, 9},
        {'a', 10, 10},
        {'F', 15, 15},
        {'g', 16, -1},
        {'z', 35, -1},
        {'Z', 35, -1},
        {'/', ascii::NoDigit, -1},
        {':', ascii::NoDigit, -1},
        {'@', ascii::NoDigit, -1},
        {'[', ascii::NoDigit, -1},
        {'`', ascii::NoDigit, -1},
        {'{', ascii::NoDigit, -1},
        {static_cast<char>(0xE9), ascii::NoDigit, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.c);
        EXPECT_EQ(ascii::DigitValue(c.c), c.digit);
        EXPECT_EQ(ascii::HexValue(c.c), c.hex);
    }
    // NoDigit is above every radix, so "digit < radix" rejects it.
    EXPECT_GE(ascii::NoDigit, 36);
}

TEST(Ascii, CaseFolding) {
    // The two bytes above 127 pass through unchanged, and only ASCII letters are lowered.
    EXPECT_EQ(ascii::Lower("MVI A,0FFh \xC3\x89"), "mvi a,0ffh \xC3\x89");
    // scratch holds other text, yet the result is just "psw".
    std::string scratch = "left over";
    EXPECT_EQ(ascii::LowerInto("PSW", scratch), "psw");
    EXPECT_TRUE(ascii::EqualsLower("PsW", "psw"));
    EXPECT_FALSE(ascii::EqualsLower("ps", "psw"));
    EXPECT_FALSE(ascii::EqualsLower("pSx", "psw"));
    EXPECT_TRUE(ascii::EqualsLower("", ""));
}
