// The kit's chips as their data sheets describe them.
#include "core/Chip8155.h"
#include "core/Chip8253.h"
#include "core/Chip8255.h"
#include "core/Chip8279.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// ---- 8255 -----------------------------------------------------------------------

TEST(Chip8255, ControlWordSetsEachGroupsDirection) {
    // Each case pairs an 8255 control word with whether port A, port B, the upper half of C and
    // the lower half of C read as inputs. The table shows one bit per group: 0x90 makes only A an
    // input, 0x82 only B, 0x88 only upper C, 0x81 only lower C, and 0x9B all four.
    struct Case {
        std::uint8_t control;
        bool aIn, bIn, cUpperIn, cLowerIn;
    };
    const Case cases[] = {
        {0x80, false, false, false, false}, {0x9B, true, true, true, true},
        {0x8B, false, true, true, true},    {0x90, true, false, false, false},
        {0x82, false, true, false, false},  {0x88, false, false, true, false},
        {0x81, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        // A fresh chip per case, so latches written by an earlier case cannot leak into this
        // case's expectations.
        Chip8255 ppi;
        ppi.Reset();
        // A nonzero latch is written before the mode set so that the check below can see the mode
        // set clear it.
        ppi.Write(Chip8255::PortA, 0x11);
        ppi.Write(Chip8255::Control, c.control);
        // A mode set clears the output latches.
        EXPECT_EQ(ppi.LatchA(), 0);
        ppi.Write(Chip8255::PortA, 0xA5);
        ppi.Write(Chip8255::PortB, 0x5A);
        ppi.Write(Chip8255::PortC, 0x3C);
        // Read is given the pin levels for A, B and C. An input group returns its pins (0x12,
        // 0x34, 0x56), and an output group returns its latch (0xA5, 0x5A, 0x3C).
        EXPECT_EQ(ppi.Read(Chip8255::PortA, 0x12, 0x34, 0x56), c.aIn ? 0x12 : 0xA5);
        EXPECT_EQ(ppi.Read(Chip8255::PortB, 0x12, 0x34, 0x56), c.bIn ? 0x34 : 0x5A);
        // Port C is judged by halves. For 0x8B both halves are inputs, so the read is 0x50 | 0x06
        // = 0x56. For 0x80 both are outputs, so it is 0x30 | 0x0C = 0x3C.
        const int upper = c.cUpperIn ? 0x50 : 0x30, lower = c.cLowerIn ? 0x06 : 0x0C;
        EXPECT_EQ(ppi.Read(Chip8255::PortC, 0x12, 0x34, 0x56), upper | lower);
    }
}

TEST(Chip8255, BitSetResetChangesOnePortCBitAndKeepsTheMode) {
    Chip8255 ppi;
    ppi.Reset();
    // The mode word goes first, so that each bit command below has a mode to keep.
    ppi.Write(Chip8255::Control, 0x80);
    // Each step is a command and the port C latch after it, traced from 0: 0x0F sets bit 7 (0x80),
    // 0x01 sets bit 0 (0x81), 0x07 sets bit 3 (0x89), 0x0E clears bit 7 (0x09), 0x00 clears bit 0
    // (0x08) and 0x06 clears bit 3 (0x00). So bit 0 is the new level and bits 1 to 3 pick the bit.
    const std::pair<std::uint8_t, std::uint8_t> steps[] = {
        {0x0F, 0x80}, {0x01, 0x81}, {0x07, 0x89}, {0x0E, 0x09}, {0x00, 0x08}, {0x06, 0x00},
    };
    for (auto [word, c] : steps) {
        ppi.Write(Chip8255::Control, word);
        EXPECT_EQ(ppi.LatchC(), c) << int(word);
        // A bit command is never stored as the control word, so the mode written first stays
        // readable.
        EXPECT_EQ(ppi.ControlWord(), 0x80);
    }
}

// ---- 8253 / 8254 ----------------------------------------------------------------------
// One clock pulse per T-state, so that tstates count pulses.

struct Pit {
    Chip8253 chip;
    // The current T-state. Every chip call passes it, so the chip can bring its counters up to
    // that time.
    std::uint64_t t = 0;
    Pit() {
        chip.Configure(1, {1, 1, 1}, {true, true, true});
        chip.Reset(0);
    }
    void Control(std::uint8_t v) { chip.Write(Chip8253::Control, v, t); }
    // Sends the count in the byte order the control word chose: rw bit 0 sends the low byte and
    // bit 1 the high byte, so rw 3 sends both, LSB first.
    void Count(int n, std::uint16_t v, int rw = 3) {
        if (rw & 1) chip.Write(n, static_cast<std::uint8_t>(v), t);
        if (rw & 2) chip.Write(n, static_cast<std::uint8_t>(v >> 8), t);
    }
    bool Out(int n) {
        // The timer is synced to t before OUT is read; without the sync OUT would still show the
        // state from the last chip access.
        chip.Timer(n).SyncTo(t);
        return chip.Timer(n).counter.out;
    }
    // OUT after each of the next pulses.
    std::string Wave(int n, int pulses) {
        std::string w;
        for (int i = 0; i < pulses; ++i) {
            // t advances before the sample, so character i of the result is OUT after pulse i + 1.
            ++t;
            w += Out(n) ? '1' : '0';
        }
        return w;
    }
    void Gate(int n, bool level) { chip.SetGate(n, level, t); }
};

TEST(Chip8253, EveryModesOutputAgainstCountAndGate) {
    struct Case {
        const char* name;
        std::uint8_t control; // counter 0, LSB then MSB
        std::uint16_t count;
        const char* before; // OUT after the control word
        const char* wave;   // OUT after each pulse from the count on
    };
    // Waves start from the count write, and the first pulse only loads the count. Mode 0 with 4 is
    // one load then 4 decrements, so OUT rises on the fifth sample. Mode 3 with 5 is high for
    // three samples and low for two, repeating.
    const Case cases[] = {
        // Mode 0: low, high N+1 pulses after the count is written.
        {"mode 0", 0x30, 4, "0", "0000111111"},
        // Mode 2: low for one pulse every N.
        {"mode 2", 0x34, 4, "1", "1110111011"},
        // Mode 3: a square wave, high ceil(N/2), low floor(N/2).
        {"mode 3 even", 0x36, 4, "1", "1100110011"},
        {"mode 3 odd", 0x36, 5, "1", "1110011100"},
        // Mode 4: one low pulse N+1 pulses after the count.
        {"mode 4", 0x38, 3, "1", "1110111111"},
        // Modes 1 and 5 wait for a trigger on GATE.
        {"mode 1 untriggered", 0x32, 3, "1", "1111111111"},
        {"mode 5 untriggered", 0x3A, 3, "1", "1111111111"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pit pit;
        pit.Control(c.control);
        // OUT right after the control word, before any count exists.
        EXPECT_EQ(std::string(pit.Out(0) ? "1" : "0"), c.before);
        pit.Count(0, c.count);
        EXPECT_EQ(pit.Wave(0, 10), c.wave);
    }
}

TEST(Chip8253, GateControlsCountingAndTriggers) {
    {
        SCOPED_TRACE("mode 0: a low gate holds the count");
        Pit pit;
        pit.Control(0x30);
        pit.Count(0, 3);
        // The load pulse still happens while the gate is low; only decrementing waits.
        pit.Gate(0, false);
        EXPECT_EQ(pit.Wave(0, 6), "000000");
        pit.Gate(0, true);
        // After the gate rises, three decrements of the loaded 3 bring OUT high on the third
        // sample.
        EXPECT_EQ(pit.Wave(0, 4), "0011");
    }
    {
        SCOPED_TRACE("mode 1: a rising gate starts a low pulse of N, a new one restarts it");
        Pit pit;
        pit.Control(0x32);
        pit.Count(0, 3);
        pit.Gate(0, false);
        // A fall followed by a rise of the gate is the trigger edge.
        pit.Gate(0, true);
        // OUT goes low at the trigger and stays low for three samples, the count of 3.
        EXPECT_EQ(pit.Wave(0, 5), "00011");
        pit.Gate(0, false);
        pit.Gate(0, true);
        EXPECT_EQ(pit.Wave(0, 2), "00");
        pit.Gate(0, false);
        pit.Gate(0, true);
        // Retriggering two samples in restarts the count, so OUT stays low for three more samples
        // from the new trigger rather than rising after one.
        EXPECT_EQ(pit.Wave(0, 5), "00011");
    }
    {
        SCOPED_TRACE("mode 2: a low gate forces OUT high, a rising one reloads");
        Pit pit;
        pit.Control(0x34);
        pit.Count(0, 3);
        EXPECT_EQ(pit.Wave(0, 2), "11");
        pit.Gate(0, false);
        // OUT goes high at once when the gate falls, without waiting for a pulse.
        EXPECT_TRUE(pit.Out(0));
        EXPECT_EQ(pit.Wave(0, 4), "1111");
        pit.Gate(0, true);
        // The rising gate reloads 3, so the low sample falls on the third pulse after it and then
        // every third.
        EXPECT_EQ(pit.Wave(0, 6), "110110");
    }
    {
        SCOPED_TRACE("mode 3: a low gate stops the wave high");
        Pit pit;
        pit.Control(0x36);
        pit.Count(0, 4);
        EXPECT_EQ(pit.Wave(0, 3), "110");
        pit.Gate(0, false);
        // With the gate low, the wave stops at high from the next sample on.
        EXPECT_EQ(pit.Wave(0, 4), "1111");
    }
    {
        SCOPED_TRACE("mode 5: a rising gate starts the strobe");
        Pit pit;
        pit.Control(0x3A);
        pit.Count(0, 2);
        pit.Gate(0, false);
        pit.Gate(0, true);
        // Triggered with a count of 2, the single low sample comes on the third pulse: one to load
        // and two to count.
        EXPECT_EQ(pit.Wave(0, 5), "11011");
    }
}

TEST(Chip8253, NewCountInModes2And3TakesEffectAtTheNextReload) {
    Pit pit;
    pit.Control(0x34);
    pit.Count(0, 4);
    EXPECT_EQ(pit.Wave(0, 2), "11");
    pit.Count(0, 2);
    // The count-4 cycle still ends with its low on the fourth sample. Only then does the count of
    // 2 take over, giving a low every second sample.
    EXPECT_EQ(pit.Wave(0, 7), "1010101");
}

TEST(Chip8253, LatchHoldsTheCountUntilRead) {
    struct Case {
        std::uint8_t control;
        std::uint16_t count;
        int rw;
        std::vector<std::uint8_t> read; // after 5 pulses: latch, then reads
    };
    // Five pulses after the write are one load and four decrements, so each value is the written
    // count minus 4. The BCD cases subtract in decimal, and a single-byte mode returns only its
    // byte.
    const Case cases[] = {
        {0x30, 0x1234, 3, {0x30, 0x12}}, // binary, LSB then MSB: 1234h - 4 (one load pulse)
        {0x31, 0x1234, 3, {0x30, 0x12}}, // BCD: 1234 - 4 = 1230
        {0x10, 0x0050, 1, {0x4C}},       // LSB only
        {0x21, 0x2000, 2, {0x19}},       // BCD MSB only: 2000 - 4 = 1996
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.control));
        Pit pit;
        pit.Control(c.control);
        pit.Count(0, c.count, c.rw);
        pit.t += 5;
        // A control word of 0x00 latches counter 0.
        pit.Control(0x00); // latch counter 0
        pit.t += 7;        // the latch keeps the value meanwhile
        for (std::uint8_t v : c.read)
            EXPECT_EQ(pit.chip.Read(0, pit.t), v);
    }
    // After the latched bytes, reads follow the counter again.
    Pit pit;
    pit.Control(0x30);
    pit.Count(0, 0x1234);
    pit.t += 5;
    pit.Control(0x00);
    pit.t += 7;
    EXPECT_EQ(pit.chip.Read(0, pit.t), 0x30);
    EXPECT_EQ(pit.chip.Read(0, pit.t), 0x12);
    // With both latched bytes read, the live counter shows again. Twelve pulses after the write
    // are one load and eleven decrements, so 0x1234 - 11 = 0x1229, read LSB first.
    EXPECT_EQ(pit.chip.Read(0, pit.t), 0x29);
    EXPECT_EQ(pit.chip.Read(0, pit.t), 0x12);
}

TEST(Chip8253, BcdCountsDownInDecimal) {
    Pit pit;
    pit.Control(0x31); // mode 0, BCD
    pit.Count(0, 0x0100);
    pit.t += 2; // load, one decrement
    EXPECT_EQ(pit.chip.Read(0, pit.t), 0x99);
    EXPECT_EQ(pit.chip.Read(0, pit.t), 0x00);
    pit.Control(0x31);
    pit.Count(0, 0x0000); // 0 is 10000 in BCD
    pit.t += 2;
    EXPECT_EQ(pit.chip.Read(0, pit.t), 0x99);
    EXPECT_EQ(pit.chip.Read(0, pit.t), 0x99);
    // From 9999, another 9999 decrements reach 0, so OUT stays low for 9998 samples and rises on
    // the last one.
    const std::string wave = pit.Wave(0, 9999);
    EXPECT_TRUE(wave == std::string(9998, '0') + "1") << wave.substr(9990);
}

TEST(Chip8253, ReadBackLatchesStatusAndCount) {
    Pit pit;
    pit.Control(0x76); // counter 1, mode 3, LSB then MSB
    EXPECT_TRUE(pit.Out(1));
    pit.Control(0xE4); // read-back: status of counter 1 (count not latched)
    // In the status byte, bit 7 is OUT, bit 6 is null count (set until a written count is loaded),
    // and the low six bits come from the control word, here 0x36 from 0x76.
    EXPECT_EQ(pit.chip.Read(1, pit.t), 0xC0 | 0x36); // OUT high, null count
    pit.Count(1, 10);
    pit.t += 3;
    pit.Control(0xC4);                               // status and count of counter 1
    EXPECT_EQ(pit.chip.Read(1, pit.t), 0x80 | 0x36); // OUT high, the count loaded
    pit.t += 20;
    // Status was read first. The count latched by the same read-back follows it, LSB then MSB, and
    // stays at its latched value however far t moves.
    const std::uint8_t low = pit.chip.Read(1, pit.t);
    EXPECT_EQ(pit.chip.Read(1, pit.t), 0);
    EXPECT_EQ(low % 2, 0); // mode 3 counts by two
}

TEST(Chip8253, NextRiseIsKnownInAdvance) {
    Pit pit;
    pit.Control(0x36);
    pit.Count(0, 100);
    const KitTimer& t = pit.chip.Timer(0);
    // With mode 3 and 100, pulse 1 loads the count and OUT falls 50 pulses later, at 51. It rises
    // 50 after that, at 101.
    EXPECT_EQ(t.NextChange(), 51u);
    EXPECT_EQ(t.NextRise(), 101u);
    pit.t = 150;
    pit.Out(0);
    // Synced to 150, the rise at 101 is past, so the next rise is a whole period later.
    EXPECT_EQ(pit.chip.Timer(0).NextRise(), 201u);
}

TEST(KitTimer, ConvertsBetweenTStatesAndItsClock) {
    KitTimer t;
    t.Configure(3072000, 1536000); // two T-states a pulse
    t.Restart(1000);
    t.counter.SetMode(KitCounter::Mode3, false);
    t.counter.WriteCount(10);
    // Mode 3 with 10 rises after the load pulse plus ten count pulses, that is 11 pulses of two
    // T-states each from the restart at 1000.
    EXPECT_EQ(t.NextRise(), 1000u + 2 * 11);
    t.SyncTo(1000 + 2 * 11 + 1);
    EXPECT_EQ(t.Rises(), 1u);
    // Once the time is past the first rise, that rise is counted, and the next one comes 10 pulses
    // later.
    EXPECT_EQ(t.NextRise(), 1000u + 2 * 21);
}

// ---- 8279 ---------------------------------------------------------------------------

TEST(Chip8279, FifoKeepsOrderReportsOverrunAndUnderrun) {
    Chip8279 kdc;
    kdc.Reset();
    EXPECT_FALSE(kdc.Irq());
    // Ten keys go into a FIFO that holds eight, so the last two are lost.
    for (std::uint8_t k = 0; k < 10; ++k)
        kdc.KeyPressed(k);
    // Irq is high while the FIFO holds a key.
    EXPECT_TRUE(kdc.Irq());
    EXPECT_EQ(kdc.Read(Chip8279::Command), 0x20 | 0x08 | 0x00); // overrun, full, 8 (as 0)
    kdc.Write(Chip8279::Command, 0x40);                         // read FIFO
    for (std::uint8_t k = 0; k < 8; ++k)
        EXPECT_EQ(kdc.Read(Chip8279::Data), k);
    EXPECT_FALSE(kdc.Irq());
    // Emptying the FIFO clears the count, the full bit and Irq, but the overrun flag stays set.
    EXPECT_EQ(kdc.Read(Chip8279::Command), 0x20);
    // A read from the empty FIFO adds the underrun flag, 0x10.
    kdc.Read(Chip8279::Data);
    EXPECT_EQ(kdc.Read(Chip8279::Command), 0x30); // underrun too
    kdc.KeyPressed(0x0C);
    kdc.KeyPressed(0x13);
    // Two new keys set the count to 2, and both error flags remain.
    EXPECT_EQ(kdc.Read(Chip8279::Command), 0x32);
    kdc.Write(Chip8279::Command, 0xC2); // clear FIFO status
    EXPECT_EQ(kdc.Read(Chip8279::Command), 0x00);
    EXPECT_FALSE(kdc.Irq());
}

TEST(Chip8279, DisplayRamWithAndWithoutAutoIncrement) {
    Chip8279 kdc;
    kdc.Reset();
    kdc.Write(Chip8279::Command, 0x90); // write display RAM from 0, auto-increment
    for (std::uint8_t v = 1; v <= 17; ++v)
        kdc.Write(Chip8279::Data, v);
    EXPECT_EQ(kdc.DisplayRam()[0], 17); // wrapped after 16
    EXPECT_EQ(kdc.DisplayRam()[15], 16);
    kdc.Write(Chip8279::Command, 0x83); // address 3, no increment
    // Without auto-increment both writes land on address 3, so the second replaces the first, and
    // address 4 keeps the 5 from the first pass.
    kdc.Write(Chip8279::Data, 0xAA);
    kdc.Write(Chip8279::Data, 0xBB);
    EXPECT_EQ(kdc.DisplayRam()[3], 0xBB);
    EXPECT_EQ(kdc.DisplayRam()[4], 5);
    kdc.Write(Chip8279::Command, 0x72); // read display RAM from 2, auto-increment
    // Reading from address 2 with auto-increment returns addresses 2, 3 and 4 in turn.
    EXPECT_EQ(kdc.Read(Chip8279::Data), 3);
    EXPECT_EQ(kdc.Read(Chip8279::Data), 0xBB);
    EXPECT_EQ(kdc.Read(Chip8279::Data), 5);
    kdc.Write(Chip8279::Command, 0x65); // address 5, no increment
    // Without auto-increment, every read returns address 5.
    EXPECT_EQ(kdc.Read(Chip8279::Data), 6);
    EXPECT_EQ(kdc.Read(Chip8279::Data), 6);
    // Each clear command should fill display RAM with its paired value; digit 7 is checked as a
    // sample.
    const std::pair<std::uint8_t, std::uint8_t> clears[] = {
        {0xD1, 0x00}, {0xD9, 0x20}, {0xDD, 0xFF}};
    for (auto [cmd, fill] : clears) {
        kdc.Write(Chip8279::Command, cmd);
        EXPECT_EQ(kdc.DisplayRam()[7], fill) << int(cmd);
    }
}

// ---- 8155 ---------------------------------------------------------------------------

struct Riot {
    Chip8155 chip;
    std::uint64_t t = 0;
    Riot() {
        chip.Configure(1, 1);
        chip.Reset(0);
    }
    // The low byte of the count goes first. The high register then takes the mode in bits 6 and 7
    // above count bits 8 to 13. The command 0xC0 starts the timer with those values.
    void Start(std::uint8_t mode, std::uint16_t count) {
        chip.Write(Chip8155::TimerLow, static_cast<std::uint8_t>(count), t);
        chip.Write(Chip8155::TimerHigh, static_cast<std::uint8_t>(mode << 6 | count >> 8), t);
        chip.Write(Chip8155::CommandStatus, 0xC0, t);
    }
    std::string Wave(int pulses) {
        std::string w;
        for (int i = 0; i < pulses; ++i) {
            // The chip is synced to the new T-state before OUT is sampled, one sample per pulse.
            chip.Sync(++t);
            w += chip.Timer().counter.out ? '1' : '0';
        }
        return w;
    }
};

TEST(Chip8155, TimerModes) {
    struct Case {
        const char* name;
        std::uint8_t mode;
        std::uint16_t count;
        const char* wave;
    };
    // With a count of 4, the square modes are high for two samples and low for two, and the pulse
    // modes go low on the fourth sample. The single modes then stay high, while the continuous
    // modes repeat.
    const Case cases[] = {
        {"single square wave", Chip8155::SingleSquare, 4, "1100111111"},
        {"continuous square wave", Chip8155::ContinuousSquare, 4, "1100110011"},
        {"single pulse", Chip8155::SinglePulse, 4, "1111011111"},
        {"continuous pulse", Chip8155::ContinuousPulse, 4, "1110111011"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Riot r;
        // OUT is high after reset, before any timer start.
        EXPECT_TRUE(r.chip.Timer().counter.out);
        r.Start(c.mode, c.count);
        EXPECT_EQ(r.Wave(10), c.wave);
    }
}

TEST(Chip8155, StatusTimerBitAndStopCommands) {
    Riot r;
    r.Start(Chip8155::ContinuousPulse, 5);
    // Bit 6 of the status is the timer flag, and it is clear before the first terminal count.
    EXPECT_EQ(r.chip.Read(Chip8155::CommandStatus, 0, 0, 0, r.t) & 0x40, 0);
    // Seven pulses at a count of 5 pass the first terminal count.
    r.Wave(7);
    EXPECT_EQ(r.chip.Read(Chip8155::CommandStatus, 0, 0, 0, r.t) & 0x40, 0x40);
    EXPECT_EQ(r.chip.Read(Chip8155::CommandStatus, 0, 0, 0, r.t) & 0x40, 0); // reset by the read
    // The count in progress, with the mode bits.
    EXPECT_EQ(r.chip.Read(Chip8155::TimerHigh, 0, 0, 0, r.t), 0xC0);
    r.chip.Write(Chip8155::CommandStatus, 0x80, r.t); // stop after TC
    r.Wave(6);
    // Six more pulses reach the next terminal count, and the timer then reports stopped.
    EXPECT_FALSE(r.chip.TimerRunning());
    EXPECT_EQ(r.Wave(10), "1111111111");
    r.Start(Chip8155::ContinuousSquare, 4);
    r.Wave(1);
    r.chip.Write(Chip8155::CommandStatus, 0x40, r.t); // stop at once
    // Stopped one pulse into a count of 4, OUT stays high.
    EXPECT_EQ(r.Wave(6), "111111");
}

TEST(Chip8155, PortsFollowTheCommandRegister) {
    Riot r;
    r.chip.Write(Chip8155::PortA, 0x12, 0);
    r.chip.Write(Chip8155::PortB, 0x34, 0);
    r.chip.Write(Chip8155::PortC, 0xFF, 0);
    EXPECT_EQ(r.chip.Read(Chip8155::PortA, 0xAA, 0xBB, 0xCC, 0), 0xAA); // inputs after reset
    r.chip.Write(Chip8155::CommandStatus, 0x0F, 0);                     // A, B, C out
    EXPECT_EQ(r.chip.Read(Chip8155::PortA, 0xAA, 0xBB, 0xCC, 0), 0x12);
    EXPECT_EQ(r.chip.Read(Chip8155::PortB, 0xAA, 0xBB, 0xCC, 0), 0x34);
    EXPECT_EQ(r.chip.Read(Chip8155::PortC, 0xAA, 0xBB, 0xCC, 0), 0x3F); // six bits
    r.chip.Write(Chip8155::CommandStatus, 0x01, 0);
    EXPECT_EQ(r.chip.Read(Chip8155::PortB, 0xAA, 0xBB, 0xCC, 0), 0xBB);
    // With only A as an output, B reads its pins, and C reads the low six bits of its pins: 0xCC &
    // 0x3F = 0x0C.
    EXPECT_EQ(r.chip.Read(Chip8155::PortC, 0xAA, 0xBB, 0xCC, 0), 0x0C);
}

} // namespace
