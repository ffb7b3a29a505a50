/*
 * Tests WrittenAddresses, a set of 16-bit addresses: Mark adds an address, Contains tests one, and
 * Clear empties the set. Ranges reports the marked addresses as inclusive first-last AddressRange
 * pairs, sorted by address and merged where contiguous, whatever order the marks came in.
 */
#include "isa/ProgramImage.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Ranges = std::vector<AddressRange>;

TEST(WrittenAddresses, EmptyHasNoRanges) {
    WrittenAddresses written;
    EXPECT_EQ(written.Ranges(), Ranges{});
    EXPECT_FALSE(written.Contains(0));
}

TEST(WrittenAddresses, RangesInAddressOrderWhateverTheWriteOrder) {
    WrittenAddresses written;
    for (unsigned a = 0x2000; a <= 0x2002; ++a)
        written.Mark(static_cast<std::uint16_t>(a));
    written.Mark(0x1000);
    written.Mark(0x1001);
    EXPECT_EQ(written.Ranges(), (Ranges{{0x1000, 0x1001}, {0x2000, 0x2002}}));
}

TEST(WrittenAddresses, ContiguousAndRepeatedAddressesMerge) {
    WrittenAddresses written;
    written.Mark(0x10);
    written.Mark(0x12);
    written.Mark(0x10);
    // Marking 0x10 a second time adds nothing. 0x10 and 0x12 stay separate ranges until 0x11 joins
    // them.
    EXPECT_EQ(written.Ranges(), (Ranges{{0x10, 0x10}, {0x12, 0x12}}));
    written.Mark(0x11); // fills the gap: one range
    EXPECT_EQ(written.Ranges(), (Ranges{{0x10, 0x12}}));
}

TEST(WrittenAddresses, RangesCrossWordBoundariesAndReachTheEnds) {
    WrittenAddresses written;
    for (unsigned a = 0; a < 0x100; ++a)
        written.Mark(static_cast<std::uint16_t>(a));
    for (unsigned a = 0x13F; a <= 0x141; ++a)
        written.Mark(static_cast<std::uint16_t>(a));
    written.Mark(0xFFFF);
    // A write past FFFFh wraps to 0000h: no range runs across the top.
    EXPECT_EQ(written.Ranges(), (Ranges{{0x0000, 0x00FF}, {0x013F, 0x0141}, {0xFFFF, 0xFFFF}}));
    EXPECT_TRUE(written.Contains(0x140));
    EXPECT_FALSE(written.Contains(0x142));
}

TEST(WrittenAddresses, EveryAddressIsOneRange) {
    WrittenAddresses written;
    for (unsigned a = 0; a <= 0xFFFF; ++a)
        written.Mark(static_cast<std::uint16_t>(a));
    // All 65536 addresses collapse into a single range.
    EXPECT_EQ(written.Ranges(), (Ranges{{0x0000, 0xFFFF}}));
    written.Clear();
    EXPECT_EQ(written.Ranges(), Ranges{});
}

} // namespace
