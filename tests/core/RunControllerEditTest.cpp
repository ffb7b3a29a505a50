#include "MachineTestSupport.h"

#include "core/BreakpointList.h"
#include "core/RunController.h"

#include <chrono>
#include <thread>

namespace {

using test::Load;
using namespace std::chrono_literals;

// A loop at 0x1000 that never reaches 0x1010, where Run to Cursor waits.
class RunToCursorEdit : public ::testing::Test {
protected:
    void SetUp() override {
        m.PC = 0x1000;
        Load(m, 0x1000, {0x3C, 0xC3, 0x00, 0x10});
        m.memory[0x1010] = 0x47;
        ASSERT_TRUE(ctl.RunToAddress(0x1010));
        std::this_thread::sleep_for(5ms);
    }
    void TearDown() override {
        ctl.Stop();
        ctl.Join();
    }

    Machine m;
    BreakpointList list{m};
    RunController ctl{m, list};
};

TEST_F(RunToCursorEdit, EditsDoNotSeeTheTemporaryBreakpoint) {
    bool seen = true;
    ctl.EditBreakpoints([&](BreakpointList& l) {
        seen = l.BreakpointExists(0x1010);
        l.ToggleBreakpoint(0x1010); // the user's own breakpoint at the same place
    });
    EXPECT_FALSE(seen);
    ctl.ReadBreakpoints([](const BreakpointList& l) {
        ASSERT_EQ(l.Breakpoints().size(), 2u);
        EXPECT_EQ(l.Breakpoints()[0].savedByte, 0x47);
        EXPECT_EQ(l.Breakpoints()[1].savedByte, 0x47);
    });
    ctl.Stop();
    ctl.Join();
    // The end of the run drops the temporary entry and keeps the user's.
    ASSERT_EQ(list.Breakpoints().size(), 1u);
    EXPECT_EQ(list.Breakpoints()[0].address, 0x1010);
    EXPECT_EQ(m.memory[0x1010], 0x47);
}

TEST_F(RunToCursorEdit, RemovingEverythingKeepsTheRunsOwnStop) {
    ctl.EditBreakpoints([](BreakpointList& l) { l.ClearBreakpoints(); });
    EXPECT_EQ(m.memory[0x1010], BreakpointList::TrapOpcode);
    ctl.Stop();
    ctl.Join();
    EXPECT_TRUE(list.Breakpoints().empty());
    EXPECT_EQ(m.memory[0x1010], 0x47);
}

} // namespace
