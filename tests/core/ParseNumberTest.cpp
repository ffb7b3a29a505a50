#include "core/ParseNumber.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NumberCase {
    const char* text;
    bool isNumber;
    std::int32_t value;
};

class ParseNumberCases : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ParseNumberCases, ReadsAsTheCLibraryWould) {
    const NumberCase& c = GetParam();
    std::int32_t v = -12345;
    EXPECT_EQ(ParseNumber(c.text, v), c.isNumber) << '"' << c.text << '"';
    EXPECT_EQ(v, c.isNumber ? c.value : -12345) << '"' << c.text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseNumberCases,
    ::testing::Values(
        // radix by prefix
        NumberCase{"0x1F", true, 31}, NumberCase{"0x1f", true, 31}, NumberCase{"017", true, 15},
        NumberCase{"17", true, 17}, NumberCase{"0777", true, 511},
        // bare prefixes read as zero
        NumberCase{"0", true, 0}, NumberCase{"0x", true, 0},
        // sign and leading blanks are accepted, trailing text is not
        NumberCase{"-3", true, -3}, NumberCase{"+5", true, 5}, NumberCase{" 12", true, 12},
        NumberCase{"\t12", true, 12}, NumberCase{"0x-1F", true, -31}, NumberCase{"0 7", true, 7},
        NumberCase{"12 ", false, 0}, NumberCase{"1Fh", false, 0}, NumberCase{"-", false, 0},
        NumberCase{"", false, 0}, NumberCase{" ", false, 0},
        // only a lower-case x selects hexadecimal; 8 and 9 are not octal
        NumberCase{"0X1F", false, 0}, NumberCase{"09", false, 0}, NumberCase{"08", false, 0},
        // a second prefix is taken in base 16, but only before a hex digit
        NumberCase{"0x0x1F", true, 31}, NumberCase{"0x0X1F", true, 31},
        NumberCase{"0x0x", false, 0},
        // clamped to the signed 32-bit range
        NumberCase{"2147483647", true, 2147483647}, NumberCase{"99999999999", true, 2147483647},
        NumberCase{"0xFFFFFFFF", true, 2147483647},
        NumberCase{"-99999999999999999999", true, -2147483647 - 1}));

TEST(CheckNumber, SortsAnswersIntoValidMalformedAndOutOfRange) {
    std::int32_t v = 7;
    EXPECT_EQ(CheckNumber("0x100", 0, 255, v), NumberCheck::OutOfRange);
    EXPECT_EQ(CheckNumber("-1", 0, 255, v), NumberCheck::OutOfRange);
    EXPECT_EQ(CheckNumber("abc", 0, 255, v), NumberCheck::NotANumber);
    EXPECT_EQ(v, 7) << "a refused answer leaves the value alone";
    EXPECT_EQ(CheckNumber("0xff", 0, 255, v), NumberCheck::Ok);
    EXPECT_EQ(v, 255);
    EXPECT_EQ(CheckNumber("-5", -10, -1, v), NumberCheck::Ok);
    EXPECT_EQ(v, -5);
}

TEST(CheckNumber, ReadsOnlyTheFirst127Characters) {
    // The junk in position 128 is never read.
    const std::string text = std::string(126, ' ') + "5" + "junk";
    std::int32_t v = 0;
    EXPECT_EQ(CheckNumber(text, 0, 15, v), NumberCheck::Ok);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(CheckNumber(std::string(126, ' ') + "junk", 0, 15, v), NumberCheck::NotANumber);
}

TEST(CheckNumber, RangeMessageNamesBothEndsInDecimal) {
    EXPECT_EQ(RangeMessage(0, 255), "Number should be within 0 and 255");
    EXPECT_EQ(RangeMessage(-3, 65535), "Number should be within -3 and 65535");
}

} // namespace
