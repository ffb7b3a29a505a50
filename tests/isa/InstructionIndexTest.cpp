#include "isa/InstructionIndex.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(InstructionIndex, OverZeroMemory) {
    static std::uint8_t memory[65536] = {};
    InstructionIndex index;
    // Not built yet: every entry is 0, and every address falls in no page.
    EXPECT_EQ(index.PageStart(5), 0);
    EXPECT_EQ(index.FindPage(100), 1024);
    index.Build(memory);
    EXPECT_EQ(index.PageStart(0), 0);
    EXPECT_EQ(index.PageStart(1), 63);
    EXPECT_EQ(index.PageStart(1023), 64449);
    EXPECT_EQ(index.PageStart(1024), 0);
    EXPECT_EQ(index.FindPage(63), 1);
    EXPECT_EQ(index.FindPage(64), 2);
    EXPECT_EQ(index.FindPage(1), 1);
    EXPECT_EQ(index.FindPage(0), 1024);
    EXPECT_EQ(index.FindPage(0xFFFF), 1024);
    EXPECT_EQ(index.HighestBelow(64), 63);
    EXPECT_EQ(index.HighestBelow(0), 0);
}

TEST(InstructionIndex, FollowsInstructionLengths) {
    static std::uint8_t memory[65536];
    // Three-byte instructions everywhere: entry k is 3 * 63 * k, wrapping.
    std::memset(memory, 0xC3, sizeof memory);
    InstructionIndex index;
    index.Build(memory);
    EXPECT_EQ(index.PageStart(1), 189);
    EXPECT_EQ(index.PageStart(2), 378);
    EXPECT_EQ(index.PageStart(400), (400 * 189) % 65536);
    // Entries that wrapped lie below earlier ones; the highest below an
    // address is still found.
    EXPECT_EQ(index.HighestBelow(0xFFFF), 65441);
    // The index changes only when built again.
    memory[0] = 0x00;
    EXPECT_EQ(index.PageStart(1), 189);
    index.Build(memory);
    EXPECT_EQ(index.PageStart(1), 187);
}

} // namespace
