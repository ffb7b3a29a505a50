/*
 * Checks a BreakpointList built on a Machine, whose entries each keep an address, the byte saved
 * from memory, an enabled flag and a line. Toggle and the lookups act on the first entry at an
 * address, and RemoveLastBreakpoint acts on the last. Arming writes 08 at the address of each
 * enabled entry, and disarming writes the saved bytes back. The later tests pin the order of the
 * calls: re-reading on arm, entries that share an address, and entries added while armed.
 */
#include "core/BreakpointList.h"
#include "core/Machine.h"

#include <gtest/gtest.h>

namespace {

// list is built from m and reads and writes m.memory, so m must be declared first; members are
// initialised in the order they are declared.
class BreakpointListTest : public ::testing::Test {
protected:
    Machine m;
    BreakpointList list{m};
};

TEST_F(BreakpointListTest, ToggleAddsThenRemoves) {
    m.memory[0x2005] = 0x3C;
    list.ToggleBreakpoint(0x2005);
    ASSERT_EQ(list.Breakpoints().size(), 1u);
    const BreakpointEntry& e = list.Breakpoints()[0];
    EXPECT_EQ(e.address, 0x2005);
    EXPECT_EQ(e.savedByte, 0x3C);
    EXPECT_TRUE(e.enabled);
    // Toggle makes an enabled entry with line -1 and saves the byte found at the address, here 3C.
    EXPECT_EQ(e.line, -1);
    list.ToggleBreakpoint(0x2005);
    EXPECT_TRUE(list.Breakpoints().empty());
}

TEST_F(BreakpointListTest, ToggleRemovesOnlyTheFirstOfDuplicates) {
    list.AddBreakpoint(0x10, 3, false);
    list.AddBreakpoint(0x10, -1, true);
    list.ToggleBreakpoint(0x10);
    ASSERT_EQ(list.Breakpoints().size(), 1u);
    EXPECT_EQ(list.Breakpoints()[0].line, -1);
    EXPECT_TRUE(list.Breakpoints()[0].enabled);
}

TEST_F(BreakpointListTest, RemoveLastKeepsTheUsersEntry) {
    list.AddBreakpoint(0x1000, 7, true);
    list.AddBreakpoint(0x2005, 12, false); // user's, disabled
    list.AddBreakpoint(0x3000, 9, true);
    list.AddBreakpoint(0x2005, -1, true); // temporary
    // Removes the last entry at 0x2005 (line -1) and keeps the earlier line-12 entry in its place;
    // an address with no entry gives false.
    EXPECT_TRUE(list.RemoveLastBreakpoint(0x2005));
    ASSERT_EQ(list.Breakpoints().size(), 3u);
    EXPECT_EQ(list.Breakpoints()[1].address, 0x2005);
    EXPECT_EQ(list.Breakpoints()[1].line, 12);
    EXPECT_FALSE(list.Breakpoints()[1].enabled);
    EXPECT_EQ(list.Breakpoints()[2].address, 0x3000); // order kept
    EXPECT_FALSE(list.RemoveLastBreakpoint(0x4444));
}

TEST_F(BreakpointListTest, LookupsUseTheFirstEntry) {
    EXPECT_FALSE(list.BreakpointExists(0x10));
    EXPECT_FALSE(list.IsBreakpointEnabled(0x10));
    list.EnableBreakpoint(0x10, true); // missing: nothing happens
    EXPECT_TRUE(list.Breakpoints().empty());
    list.AddBreakpoint(0x10, 1, false);
    list.AddBreakpoint(0x10, 2, true);
    EXPECT_TRUE(list.BreakpointExists(0x10));
    // The first entry at 0x10 is disabled, so the answer is false even though the second is
    // enabled; EnableBreakpoint and RemoveBreakpoint below likewise touch only that first entry.
    EXPECT_FALSE(list.IsBreakpointEnabled(0x10));
    list.EnableBreakpoint(0x10, true);
    EXPECT_TRUE(list.Breakpoints()[0].enabled);
    EXPECT_TRUE(list.RemoveBreakpoint(0x10));
    EXPECT_EQ(list.Breakpoints()[0].line, 2);
    EXPECT_FALSE(list.RemoveBreakpoint(0x11));
    list.ClearBreakpoints();
    EXPECT_TRUE(list.Breakpoints().empty());
}

TEST_F(BreakpointListTest, ArmWritesTrapsOnlyForEnabledEntries) {
    m.memory[0x100] = 0x11;
    m.memory[0x200] = 0x22;
    list.AddBreakpoint(0x100, -1, true);
    list.AddBreakpoint(0x200, -1, false);
    // Only the enabled entry at 0x100 gets 08; the disabled one leaves 22 untouched, and disarming
    // puts 11 back.
    list.ArmBreakpoints(true);
    EXPECT_EQ(m.memory[0x100], 0x08);
    EXPECT_EQ(m.memory[0x200], 0x22);
    list.DisarmBreakpoints();
    EXPECT_EQ(m.memory[0x100], 0x11);
    EXPECT_EQ(m.memory[0x200], 0x22);
}

TEST_F(BreakpointListTest, ReReadingCapturesBytesChangedSinceTheEntryWasMade) {
    m.memory[0x100] = 0x11;
    list.AddBreakpoint(0x100, 4, true);
    m.memory[0x100] = 0x99; // a rebuild changed it
    // Re-reading replaces the saved 11 with 99, so disarming restores the rebuilt byte.
    list.ArmBreakpoints(true);
    list.DisarmBreakpoints();
    EXPECT_EQ(m.memory[0x100], 0x99);

    // Without re-reading the byte saved at creation comes back.
    m.memory[0x100] = 0x55;
    // The entry's saved byte is 99 from the re-read above, so disarming writes 99 over 55.
    list.ArmBreakpoints(false);
    list.DisarmBreakpoints();
    EXPECT_EQ(m.memory[0x100], 0x99);
}

TEST_F(BreakpointListTest, SharedAddressNeverCapturesATrap) {
    m.memory[0x2005] = 0x3C;
    list.AddBreakpoint(0x2005, 12, true);
    list.AddBreakpoint(0x2005, -1, true);
    // Both entries re-read 0x2005; the second must not save the 08 the first just wrote, so both
    // keep 3C and disarming restores it.
    list.ArmBreakpoints(true);
    EXPECT_EQ(m.memory[0x2005], 0x08);
    for (const BreakpointEntry& e : list.Breakpoints())
        EXPECT_EQ(e.savedByte, 0x3C);
    list.DisarmBreakpoints();
    EXPECT_EQ(m.memory[0x2005], 0x3C);
}

TEST_F(BreakpointListTest, EntryAddedWhileArmedDoesNotLeaveATrap) {
    m.memory[0x2005] = 0x3C;
    list.AddBreakpoint(0x2005, 12, true);
    list.ArmBreakpoints(true);
    list.AddBreakpoint(0x2005, -1, true); // captures the trap byte
    // This entry holds 08, yet memory ends at 3C, so the byte left in memory after disarming does
    // not come from it.
    list.DisarmBreakpoints();
    EXPECT_EQ(m.memory[0x2005], 0x3C);
}

} // namespace
