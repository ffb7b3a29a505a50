// The kit's chips on a machine's ports: profiles, IN/OUT, timer deadlines and
// the board's inputs during a run.
#include "tests/WaitUntil.h"

#include "MachineTestSupport.h"
#include "core/BreakpointList.h"
#include "core/Kit.h"
#include "core/LedSegments.h"
#include "core/RunController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

using namespace std::chrono_literals;
using test::Load;

// MVI A,8Bh; OUT 43h; IN 41h; OUT 40h; HLT: switches to LEDs.
void LoadSwitchesToLeds(Machine& m) {
    Load(m, 0, {0x3E, 0x8B, 0xD3, 0x43, 0xDB, 0x41, 0xD3, 0x40, 0x76});
}

std::optional<Diagnostic> RunToEnd(Machine& m, bool interrupts = false,
                                   std::uint64_t steps = 1000000) {
    BreakpointList list(m);
    RunController ctl(m, list);
    ctl.SetInterrupts(interrupts);
    ctl.SetStepLimit(steps);
    EXPECT_TRUE(ctl.Run());
    ctl.Join();
    return ctl.LastEnd().stop;
}

TEST(KitTest, TeachingPpiCarriesSwitchesToLedsInStepsAndInTheRunLoop) {
    for (bool runLoop : {false, true}) {
        SCOPED_TRACE(runLoop ? "run loop" : "single steps");
        Machine m;
        Kit kit(m);
        kit.Use(LoadKitProfile("teaching"));
        ASSERT_EQ(m.portBus, &kit);
        kit.Board().SetSwitches(0x5A);
        LoadSwitchesToLeds(m);
        if (runLoop) {
            const auto stop = RunToEnd(m);
            ASSERT_TRUE(stop);
            EXPECT_EQ(stop->GetCode(), ErrCode::Halt);
        } else {
            for (int i = 0; i < 4; ++i)
                m.Step();
        }
        EXPECT_EQ(m.A, 0x5A);
        EXPECT_EQ(kit.Board().Leds(), 0x5A);
        EXPECT_EQ(kit.Ppi()->ControlWord(), 0x8B);
    }
}

TEST(KitTest, WithoutChipsAndOnUnmappedPortsInAndOutUseThePortBytes) {
    {
        Machine m;
        Kit kit(m);
        kit.Use(LoadKitProfile("none"));
        EXPECT_EQ(m.portBus, nullptr);
        kit.Board().SetSwitches(0x5A);
        m.ports[0x41] = 0x33;
        LoadSwitchesToLeds(m);
        for (int i = 0; i < 4; ++i)
            m.Step();
        EXPECT_EQ(m.ports[0x43], 0x8B);
        EXPECT_EQ(m.ports[0x40], 0x33);
        EXPECT_EQ(kit.Board().Leds(), 0);
    }
    {
        Machine m;
        Kit kit(m);
        kit.Use(LoadKitProfile("teaching"));
        m.ports[0x51] = 0x44;
        Load(m, 0, {0x3E, 0x77, 0xD3, 0x50, 0xDB, 0x51, 0x76});
        for (int i = 0; i < 3; ++i)
            m.Step();
        EXPECT_EQ(m.ports[0x50], 0x77);
        EXPECT_EQ(m.A, 0x44);
        EXPECT_EQ(kit.PortName(0x50), "");
        EXPECT_EQ(kit.PortName(0x41), "8255 port B");
        EXPECT_EQ(kit.PortName(0x25), "8155 timer high");
    }
    {
        // The kit leaves the machine with it.
        Machine m;
        {
            Kit kit(m);
            kit.Use(LoadKitProfile("teaching"));
        }
        EXPECT_EQ(m.portBus, nullptr);
    }
}

// Counter 1 (OUT1 to RST 7.5) in mode 2 with a count of 30000 at half the
// kit clock; the loop spins until the interrupt's ISR halts.
void LoadTimerProgram(Machine& m) {
    Load(m, 0x0000, {0x31, 0x00, 0x30,         // LXI SP,3000h
                     0x3E, 0x0B, 0x30,         // MVI A,0Bh; SIM: only RST 7.5 open
                     0x3E, 0x74, 0xD3, 0x13,   // MVI A,74h; OUT 13h: counter 1, mode 2
                     0x3E, 0x30, 0xD3, 0x11,   // count LSB 30h
                     0x3E, 0x75, 0xD3, 0x11,   // count MSB 75h: 7530h = 30000
                     0xFB,                     // EI
                     0x00, 0xC3, 0x13, 0x00}); // NOP; JMP 0013h
    Load(m, 0x003C, {0x76});                   // HLT
}

TEST(KitTest, TimerInterruptComesAtItsTStateNotAtTheEndOfAChunk) {
    Machine m;
    Kit kit(m);
    kit.Use(LoadKitProfile("teaching"));
    LoadTimerProgram(m);
    const auto stop = RunToEnd(m, true);
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->GetCode(), ErrCode::Halt);
    EXPECT_EQ(m.PC, 0x003C);
    // The count was written by the OUT that begins at T-state 10+7+4+7+10+7+10+7
    // = 62 (pulse 31); OUT rises 30001 pulses later, at T-state 60064. The
    // acceptance (12) follows within one instruction; the HLT that stops
    // adds nothing.
    EXPECT_GE(m.tstates, 60064u + 12);
    EXPECT_LE(m.tstates, 60064u + 12 + 10);
}

TEST(KitTest, HaltedProgramMeetsItsTimerWithoutWaitingInRealTime) {
    Machine m;
    Kit kit(m);
    kit.Use(LoadKitProfile("teaching"));
    LoadTimerProgram(m);
    m.memory[0x13] = 0x76; // HLT instead of the loop
    m.memory[0x3C] = 0x3E; // MVI A,1; HLT
    m.memory[0x3D] = 0x01;
    m.memory[0x3E] = 0x76;
    const auto stop = RunToEnd(m, true);
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->GetCode(), ErrCode::Halt); // IE off in the ISR: the HLT ends the run
    EXPECT_EQ(m.A, 1);
    EXPECT_EQ(m.PC, 0x003E);
}

TEST(KitTest, KeyPressedDuringARunReachesTheIsrThrough8279AndRst55) {
    Machine m;
    Kit kit(m);
    kit.Use(LoadKitProfile("teaching"));
    Load(m, 0x0000,
         {0x31, 0x00, 0x30,                                // LXI SP,3000h
          0x3E, 0x0E, 0x30,                                // MVI A,0Eh; SIM: only RST 5.5 open
          0x3E, 0x40, 0xD3, 0x19,                          // read FIFO
          0xFB,                                            // EI
          0xC3, 0x0B, 0x00});                              // JMP 000Bh
    Load(m, 0x002C, {0xDB, 0x18, 0x32, 0x00, 0x21, 0x76}); // IN 18h; STA 2100h; HLT
    BreakpointList list(m);
    RunController ctl(m, list);
    ctl.SetInterrupts(true);
    ASSERT_TRUE(ctl.Run());
    ASSERT_TRUE(test::WaitUntil([&] {
        MachineSnapshot s;
        ctl.CopySnapshot(s);
        return s.tstates > 100000;
    }));
    EXPECT_TRUE(ctl.IsRunning());
    kit.Board().PressKey(0x0C);
    ASSERT_TRUE(test::WaitUntil([&] { return !ctl.IsBusy(); }, 10s));
    ctl.Join();
    EXPECT_EQ(m.memory[0x2100], 0x0C);
    EXPECT_EQ(m.PC, 0x0031);
    EXPECT_FALSE(m.interruptLines.Level(InterruptLine::Rst55)); // the FIFO is empty again
}

TEST(KitTest, DisplayRamDrivesTheDigitsInTheProfilesSegmentOrder) {
    struct Case {
        const char* segments;
        std::uint8_t byte;
        std::uint32_t pattern;
    };
    using namespace Segment;
    const Case cases[] = {
        {"abcdefgp", 0x3F, A | B | C | D | E | F},
        {"abcdefgp", 0xC0, G | Dp},
        {"pgfedcba", 0x3F, Dp | G | F | E | D | C},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segments);
        Machine m;
        Kit kit(m);
        kit.Use(ParseKitProfile(
            "p.json", std::string(R"({"8279": {"data": 24, "command": 25, "segments": ")") +
                          c.segments + "\"}}"));
        Load(m, 0, {0x3E, 0x91, 0xD3, 0x19, 0x3E, c.byte, 0xD3, 0x18, 0xD3, 0x18});
        for (int i = 0; i < 5; ++i)
            m.Step();
        EXPECT_EQ(m.ledDigits[1], c.pattern);
        EXPECT_EQ(m.ledDigits[2], c.pattern);
    }
}

TEST(KitTest, BadProfilesAreRefusedWithFileAndLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"{\n  \"8255\": {\"base\": 64,\n  }\n}", "p.json:3: syntax error"},
        {"{\n  \"8255\": {\"base\": 64},\n  \"8256\": {}\n}", "p.json:3: unknown key \"8256\""},
        {"{\n \"8253\": {\n  \"base\": \"10h\",\n  \"out1\": \"rst8\"\n }\n}",
         "p.json:4: a wire must be one of"},
        {"{\"8255\": {\"base\": \"40h\"},\n \"8253\": {\"base\": \"42h\"}}",
         "p.json:2: port 42h is already the 8255's"},
        {"{\"8255\": {\"base\": 300}}", "p.json:1: \"base\" must be a number from 0 to 252"},
        {"{\"8255\": {}}", "p.json:1: the 8255 needs \"base\""},
        {"{\n\"8279\": {\"data\": 1, \"command\": 2,\n \"segments\": \"abcdefg\"}}",
         "p.json:3: \"segments\" names"},
        {"[1, 2]", "p.json:1: a kit profile is a JSON object"},
        {"{\"clock\": 0}", "p.json:1: \"clock\" must not be 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ParseKitProfile("p.json", c.text);
            ADD_FAILURE() << "accepted";
        } catch (const Diagnostic& e) {
            EXPECT_EQ(e.GetMessage().rfind(c.message, 0), 0u) << e.GetMessage();
        }
    }
    const auto dir = std::filesystem::temp_directory_path() / "orvanta-kit-profile-test";
    std::filesystem::create_directories(dir);
    const auto file = dir / "kit.json";
    std::ofstream(file) << "{\n\"8255\": {\"base\": \"40h\", \"portA\": \"lamp\"}\n}\n";
    try {
        LoadKitProfile(file.string());
        ADD_FAILURE() << "accepted";
    } catch (const Diagnostic& e) {
        EXPECT_EQ(e.GetMessage().rfind(file.string() + ":2: a wire", 0), 0u) << e.GetMessage();
    }
    std::filesystem::remove_all(dir);
    EXPECT_THROW(LoadKitProfile("no-such-profile"), Diagnostic);
    // A good file is taken as written.
    const KitProfile t = LoadKitProfile("teaching");
    EXPECT_EQ(t.name, "teaching");
    EXPECT_EQ(t.layout.pit.clockHz[2], 1536000u);
    EXPECT_EQ(t.layout.pit.out[1], KitWire::Rst75);
    EXPECT_EQ(t.layout.kdc.irq, KitWire::Rst55);
    EXPECT_EQ(t.layout.riot.timerOut, KitWire::Trap);
}

TEST(KitTest, The8155TimerInContinuousPulsesRaisesTrapEveryLength) {
    Machine m;
    Kit kit(m);
    kit.Use(LoadKitProfile("teaching"));
    Load(m, 0x0000,
         {0x31, 0x00, 0x30,                // LXI SP,3000h
          0x3E, 0x64, 0xD3, 0x24,          // length 100
          0x3E, 0xC0, 0xD3, 0x25,          // mode 11: a pulse at each terminal count
          0x3E, 0xC0, 0xD3, 0x20,          // start
          0xC3, 0x0F, 0x00});              // JMP 000Fh
    Load(m, 0x0024, {0x04, 0xC9});         // TRAP: INR B; RET
    EXPECT_FALSE(RunToEnd(m, true, 1500)); // ends at the step limit
    // One TRAP per 100 T-states (the 8155 counts the kit clock) from T-state 38 on.
    const auto traps = static_cast<long>((m.tstates - 38) / 100);
    ASSERT_LT(traps, 255);
    EXPECT_GE(m.B, traps - 1);
    EXPECT_LE(m.B, traps + 1);
    EXPECT_GT(traps, 100);
}

TEST(KitTest, BeeperSoundsAModeThreeSquareWaveAtItsFrequency) {
    Machine m;
    Kit kit(m);
    kit.Use(LoadKitProfile("teaching"));
    // Counter 0, mode 3, count 1536 at 1.536 MHz: 1000 Hz.
    Load(m, 0,
         {0x3E, 0x36, 0xD3, 0x13, 0x3E, 0x00, 0xD3, 0x10, 0x3E, 0x06, 0xD3, 0x10, 0x3E, 0x30, 0xD3,
          0x13}); // then mode 0 again: silent
    for (int i = 0; i < 6; ++i)
        m.Step();
    EXPECT_EQ(kit.Board().BeeperHz(), 1000u);
    m.Step();
    m.Step();
    EXPECT_EQ(kit.Board().BeeperHz(), 0u);
}

} // namespace
