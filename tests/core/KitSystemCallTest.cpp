// The kit's services, driven through CALL 0005h on the machine.

#include "MachineTestSupport.h"
#include "core/Machine.h"

#include "KitTestSupport.h"
#include "core/DefaultKitHost.h"
#include "core/LedSegments.h"
#include "core/SerialPort.h"
#include "diag/Diagnostic.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <deque>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <thread>
#include <vector>

namespace {

constexpr std::uint16_t CallAt = 0x1000; // 4096 in the messages

// Records every host request; keypad answers are scripted (nullopt cancels).
class RecordingHost : public KitHost {
public:
    // One keypad request as the machine made it, kept so that tests can check the prompt, the
    // initial text and the range.
    struct Question {
        std::string prompt, initial;
        int minimum, maximum;
    };
    // Taken from the front. Both an empty deque and a nullopt make KeypadAsk report a cancel.
    std::deque<std::optional<int>> answers;
    std::vector<Question> questions;
    std::string printed;
    // When set, every Print throws it, to test how the machine passes printer errors on.
    std::optional<Diagnostic> printFailure;
    std::vector<std::pair<int, int>> tones;
    std::vector<int> sleeps;
    std::string com1, com2;
    // Atomic, because a test thread sets it while the machine polls it during a blocking receive.
    std::atomic<bool> stop{false};

    // The question is recorded before the answers are checked, so cancelled requests are recorded
    // too. value is written only for a real answer.
    bool KeypadAsk(const std::string& prompt, const std::string& initial, int minimum, int maximum,
                   int& value) override {
        questions.push_back({prompt, initial, minimum, maximum});
        if (answers.empty()) return false;
        const auto answer = answers.front();
        answers.pop_front();
        if (answer) value = *answer;
        return answer.has_value();
    }
    void Print(const std::string& text) override {
        if (printFailure) throw *printFailure;
        printed += text;
    }
    void Tone(int hz, int ms) override { tones.emplace_back(hz, ms); }
    void Sleep(int ms) override { sleeps.push_back(ms); }
    // An unknown name gets an empty path.
    std::string SerialDevicePath(const std::string& name) override {
        return name == "COM1" ? com1 : name == "COM2" ? com2 : std::string();
    }
    std::string SerialLockFolder() override { return lockFolder; }
    bool StopRequested() override { return stop; }
    std::string lockFolder; // empty: no lock files
};

using Digits = std::array<std::uint32_t, 8>;
// The patterns LedSegments gives for 1 to 8, the digits every test starts from after reset.
constexpr Digits ResetDigits = {0x06, 0x3B, 0x2F, 0x66, 0x6D, 0x7D, 0x07, 0x7F};
constexpr std::uint8_t Err_E = 0x79, Err_r = 0x30;

// A machine with CALL 0005h at 0x1000 and a recording host.
class KitCall : public ::testing::Test {
protected:
    // The host has to be set before any call. The CALL bytes are loaded once, and each Call
    // re-enters them by resetting PC.
    KitCall() {
        m.SetKitHost(&host);
        test::Load(m, CallAt, {0xCD, 0x05, 0x00}); // CALL 0005h
    }

    // Performs the system call with A and C; PC moves past it on success.
    void Call(std::uint8_t a, std::uint8_t c = 0) {
        m.A = a;
        m.C = c;
        m.PC = CallAt;
        // One Step runs the whole service, so its effects on registers, digits and host can be
        // seen as soon as Step returns.
        m.Step();
    }
    // Performs the call expecting a stop; checks that PC stays on the CALL.
    Diagnostic CallFails(std::uint8_t a, std::uint8_t c = 0) {
        try {
            Call(a, c);
        } catch (const Diagnostic& e) {
            EXPECT_EQ(m.PC, CallAt);
            return e;
        }
        ADD_FAILURE() << "service " << int(a) << "/" << int(c) << " did not stop";
        // Returns an empty Diagnostic only so that the caller can go on after the recorded
        // failure.
        return Diagnostic();
    }
    Digits Leds() const {
        Digits d;
        for (int i = 0; i < 8; ++i)
            d[i] = m.GetLedDigit(i);
        return d;
    }
    // The prefix the machine puts before a service's message; 4096 is CallAt in decimal.
    static std::string Context() { return "PC = 4096 -  "; }

    Machine m;
    RecordingHost host;
};

std::uint8_t Seg(int v) {
    return LedSegments(v);
}

// Display services: each case starts from the digits after Reset (1 to 8).
struct DisplayCase {
    const char* what;
    std::uint8_t a, c;
    std::uint16_t hl;
    // Stored from HL upward; the uint16_t cast wraps the address from 0xFFFF to 0.
    std::vector<std::uint8_t> memory; // at HL
    Digits expected;
};

class KitDisplay : public KitCall, public ::testing::WithParamInterface<DisplayCase> {};

TEST_P(KitDisplay, WritesTheDigits) {
    const auto& p = GetParam();
    for (std::size_t i = 0; i < p.memory.size(); ++i)
        m.memory[static_cast<std::uint16_t>(p.hl + i)] = p.memory[i];
    m.SetHL(p.hl);
    // Display services must leave the flags as they were.
    const std::uint8_t flags = m.F;
    Call(p.a, p.c);
    EXPECT_EQ(Leds(), p.expected);
    EXPECT_EQ(m.PC, CallAt + 3);
    EXPECT_EQ(m.F, flags);
}

const auto R = ResetDigits;
// d is taken by value, so R is never changed. Each pair sets one digit index to a new pattern.
Digits With(Digits d, std::initializer_list<std::pair<int, std::uint32_t>> changes) {
    for (auto [i, v] : changes)
        d[i] = v;
    return d;
}
// Err in digits 2 to 4, with every other digit dark.
const Digits ErrDisplay = {0, 0, Err_E, Err_r, Err_r, 0, 0, 0};

INSTANTIATE_TEST_SUITE_P(
    Services, KitDisplay,
    ::testing::Values(
        DisplayCase{"clear address", 1, 0, 0, {}, With(R, {{2, 0}, {3, 0}, {4, 0}, {5, 0}})},
        DisplayCase{"clear data", 1, 1, 0, {}, With(R, {{6, 0}, {7, 0}})},
        DisplayCase{"clear left", 1, 2, 0, {}, With(R, {{0, 0}, {1, 0}})},
        DisplayCase{"clear all", 1, 3, 0, {}, Digits{}},
        DisplayCase{"point 7", 2, 0, 0, {}, With(R, {{7, 0x80}})},
        DisplayCase{"point 5", 2, 1, 0, {}, With(R, {{5, 0x80}})},
        DisplayCase{"points 4 5", 2, 2, 0, {}, With(R, {{4, 0x80}, {5, 0x80}})},
        DisplayCase{"point 1", 2, 3, 0, {}, With(R, {{1, 0x80}})},
        DisplayCase{"value digit 0", 3, 0, 0x3000, {10}, With(R, {{0, Seg(10)}})},
        DisplayCase{"value digit 7", 3, 7, 0x3000, {19}, With(R, {{7, Seg(19)}})},
        DisplayCase{"values 6 7", 3, 8, 0x3000, {16, 17}, With(R, {{6, 0}, {7, 0x80}})},
        DisplayCase{"values 2-5",
                    3,
                    9,
                    0x3000,
                    {1, 2, 3, 4},
                    With(R, {{2, Seg(1)}, {3, Seg(2)}, {4, Seg(3)}, {5, Seg(4)}})},
        DisplayCase{"values 0 1", 3, 10, 0x3000, {18, 0}, With(R, {{0, Seg(18)}, {1, Seg(0)}})},
        DisplayCase{"values wrap past FFFF",
                    3,
                    11,
                    0xFFFE,
                    {15, 14, 13, 12, 11, 10, 9, 8},
                    {Seg(15), Seg(14), Seg(13), Seg(12), Seg(11), Seg(10), Seg(9), Seg(8)}},
        DisplayCase{"Err", 4, 0x77, 0, {}, ErrDisplay},
        DisplayCase{"hex L left", 11, 0, 0x12AB, {}, With(R, {{0, Seg(0xA)}, {1, Seg(0xB)}})},
        DisplayCase{"hex HL address",
                    11,
                    1,
                    0x12AB,
                    {},
                    With(R, {{2, Seg(1)}, {3, Seg(2)}, {4, Seg(0xA)}, {5, Seg(0xB)}})},
        DisplayCase{"hex L data", 11, 2, 0x12F0, {}, With(R, {{6, Seg(0xF)}, {7, Seg(0)}})},
        DisplayCase{"kit codes 0 1", 13, 0, 0x3000, {0xFF, 0x00}, With(R, {{0, 0x00}, {1, 0xFF}})},
        DisplayCase{"kit codes 2-5",
                    13,
                    1,
                    0x3000,
                    {0x7F, 0xBF, 0xDF, 0xEF},
                    With(R, {{2, 0x08}, {3, 0x04}, {4, 0x02}, {5, 0x01}})},
        DisplayCase{"kit codes 6 7", 13, 2, 0x3000, {0xFF, 0x00}, With(R, {{6, 0x00}, {7, 0xFF}})},
        DisplayCase{"kit codes all",
                    13,
                    3,
                    0x3000,
                    {0xF7, 0xFB, 0xFD, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF},
                    {0x80, 0x40, 0x10, 0x20, 0, 0, 0, 0}}),
    [](const auto& info) {
        // gtest test names may hold only letters, digits and underscores, so every other character
        // of the description becomes '_'.
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST_F(KitCall, NothingServicesChangeNothing) {
    // The registers get distinct values so that any write by services 0 or 10 would show.
    m.B = 1, m.D = 2, m.E = 3, m.H = 4, m.L = 5;
    for (std::uint8_t a : {0, 10}) {
        Call(a, 0xEE);
        EXPECT_EQ(m.PC, CallAt + 3);
        EXPECT_EQ(m.A, a);
        EXPECT_EQ(m.C, 0xEE);
        EXPECT_EQ((std::array{m.B, m.D, m.E, m.H, m.L}),
                  (std::array<std::uint8_t, 5>{1, 2, 3, 4, 5}));
        EXPECT_EQ(Leds(), ResetDigits);
    }
}

TEST_F(KitCall, IllegalDisplayValueStopsAfterTheDigitsBeforeIt) {
    m.memory[0x3000] = 0;
    m.memory[0x3001] = 1;
    // 20 is the first value past 19. The service stops there after showing digits 0 and 1, and the
    // 2 after it is never shown.
    m.memory[0x3002] = 20;
    m.memory[0x3003] = 2;
    m.SetHL(0x3000);
    const auto e = CallFails(3, 11);
    EXPECT_EQ(e.GetKind(), Diagnostic::KindError);
    EXPECT_EQ(e.GetCode(), ErrCode::IllegalLedData);
    EXPECT_EQ(e.GetMessage(), Context() + "Illegal data '20' requested for display on LED.  "
                                          "Valid values are from 0 to 19");
    EXPECT_EQ(Leds(), With(R, {{0, Seg(0)}, {1, Seg(1)}}));
}

TEST_F(KitCall, UnknownServiceOrSubFunctionIsABadSystemCall) {
    struct Case {
        std::uint8_t a, c;
    };
    const Case cases[] = {{18, 0}, {255, 0}, {1, 4},  {2, 4},  {3, 12}, {6, 2},  {8, 2},
                          {11, 3}, {12, 2},  {13, 4}, {14, 2}, {15, 2}, {16, 2}, {16, 255}};
    for (const auto& c : cases) {
        m.B = 0x41;
        const auto e = CallFails(c.a, c.c);
        EXPECT_EQ(e.GetKind(), Diagnostic::KindError) << int(c.a) << "/" << int(c.c);
        EXPECT_EQ(e.GetCode(), ErrCode::BadSystemCall) << int(c.a) << "/" << int(c.c);
        EXPECT_EQ(e.GetMessage(), Context() + " Bad System Call ") << int(c.a) << "/" << int(c.c);
        // A keeps the service number after a failed call.
        EXPECT_EQ(m.A, c.a);
    }
    // Nothing reached a device on the way.
    EXPECT_EQ(Leds(), ResetDigits);
    EXPECT_TRUE(host.printed.empty());
    EXPECT_TRUE(host.tones.empty());
}

TEST_F(KitCall, ReadKeyIntoA) {
    // The first call gets 7; the second gets nullopt, a cancel.
    host.answers = {7, std::nullopt};
    Call(5);
    EXPECT_EQ(m.A, 7);
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0].prompt,
              "Read a key from keyboard and return the key code in reg 'A'");
    EXPECT_EQ(host.questions[0].initial, "0x0005"); // A at the call
    EXPECT_EQ(host.questions[0].minimum, 0);
    EXPECT_EQ(host.questions[0].maximum, 15);
    // Cancelled: A keeps the service number, and the program goes on.
    Call(5);
    EXPECT_EQ(m.A, 5);
    EXPECT_EQ(m.PC, CallAt + 3);
}

TEST_F(KitCall, ReadKeysIntoHLAndL) {
    // Three scripted answers for three calls. After them the deque is empty, so any later question
    // is cancelled.
    host.answers = {0x1234, 5, 0x5A};
    Call(12, 0);
    EXPECT_EQ(m.HL(), 0x1234);
    EXPECT_EQ(Leds(), With(R, {{2, Seg(1)}, {3, Seg(2)}, {4, Seg(3)}, {5, Seg(4)}}));
    EXPECT_EQ(host.questions[0].prompt,
              "Read 4 keys as 16 bit data into 'HL' and display the data in address Led");
    EXPECT_EQ(host.questions[0].initial, "0x0000");
    EXPECT_EQ(host.questions[0].maximum, 0xFFFF);

    Call(12, 0);
    EXPECT_EQ(m.HL(), 0x0005);

    m.H = 0x77;
    Call(12, 1);
    EXPECT_EQ(m.L, 0x5A);
    EXPECT_EQ(m.H, 0x77);
    // The 8-bit result also goes to digits 4 and 5, so 0x5A shows as 5 and A.
    EXPECT_EQ(m.GetLedDigit(4), Seg(5));
    EXPECT_EQ(m.GetLedDigit(5), Seg(0xA));
    EXPECT_EQ(host.questions[2].prompt,
              "Read 2 keys as 8 bit data into 'L' and display the data in data Led");
    EXPECT_EQ(host.questions[2].initial, "0x0000");
    EXPECT_EQ(host.questions[2].maximum, 0xFF);

    // Cancelled: nothing changes.
    const auto before = Leds();
    m.SetHL(0xBEEF);
    // The answers are used up, so both calls are cancelled and leave HL and the digits alone.
    Call(12, 0);
    Call(12, 1);
    EXPECT_EQ(m.HL(), 0xBEEF);
    EXPECT_EQ(Leds(), before);
}

TEST_F(KitCall, HexDigitsToAsciiAndBack) {
    // Sub-function 0 splits L into two ASCII hex digits, the high nibble in D and the low one in
    // E.
    m.L = 0x3A;
    Call(6, 0);
    EXPECT_EQ(m.D, '3');
    EXPECT_EQ(m.E, 'A');
    m.L = 0xF0;
    Call(6, 0);
    EXPECT_EQ(m.D, 'F');
    EXPECT_EQ(m.E, '0');

    struct Case {
        char h, l;
        std::uint8_t a;
    };
    // Sub-function 1 joins the ASCII digits in H and L into A, in either letter case. The last two
    // cases pin what letters outside A to F give.
    const Case cases[] = {{'f', '0', 0xF0}, {'1', '2', 0x12}, {'A', 'b', 0xAB}, {'a', 'F', 0xAF},
                          {'9', 'e', 0x9E}, {'G', '0', 0x00}, {'Z', '0', 0x30}};
    for (const auto& c : cases) {
        m.H = static_cast<std::uint8_t>(c.h);
        m.L = static_cast<std::uint8_t>(c.l);
        Call(6, 1);
        EXPECT_EQ(m.A, c.a) << c.h << c.l;
    }
}

TEST_F(KitCall, SixteenBitSubtract) {
    // C is both the low byte of BC and the (unused) sub-function.
    m.B = 0x00;
    // HL 0x0010 and BC 0x0020 give DE = BC - HL = 0x0010 with no borrow, so the display is
    // untouched.
    m.SetHL(0x0010);
    Call(7, 0x20);
    EXPECT_EQ(m.DE(), 0x0010);
    EXPECT_EQ(Leds(), ResetDigits);
    m.SetHL(0x0020);
    Call(7, 0x10);
    // 0x0010 - 0x0020 borrows, so DE wraps to 0xFFF0 and the display shows Err.
    EXPECT_EQ(m.DE(), 0xFFF0);
    EXPECT_EQ(Leds(), ErrDisplay);
    EXPECT_EQ(m.BC(), 0x0010);
    EXPECT_EQ(m.HL(), 0x0020);
}

TEST_F(KitCall, BeepAndDelay) {
    Call(8, 0);
    Call(8, 1);
    // Sub-function 0 beeps at 1000 Hz and sub-function 1 at 2000 Hz, both for 75 ms.
    EXPECT_EQ(host.tones, (std::vector<std::pair<int, int>>{{1000, 75}, {2000, 75}}));
    m.SetHL(0);
    Call(9);
    // A delay of 0 makes no Sleep call at all.
    EXPECT_TRUE(host.sleeps.empty());
    m.SetHL(3);
    Call(9);
    m.SetHL(0xFFFF);
    Call(9);
    // Each unit of HL is 7 ms: 3 gives 21, and 0xFFFF gives 0xFFFF * 7.
    EXPECT_EQ(host.sleeps, (std::vector<int>{21, 0xFFFF * 7}));
}

TEST_F(KitCall, PrintServices) {
    m.B = 'H';
    Call(16, 0);
    m.B = 0;
    Call(16, 0); // empty text
    m.B = 0x5A;
    Call(16, 1); // the byte in hex
    m.B = 0x0F;
    Call(16, 1);
    Call(17);
    // B = 0 adds nothing, 16/1 prints B as two upper-case hex digits, and 17 ends the line with CR
    // LF.
    EXPECT_EQ(host.printed, "H5A0F\r\n");
}

TEST_F(KitCall, PrinterFailureCarriesTheContextOnce) {
    host.printFailure = Diagnostic(Diagnostic::KindError, ErrCode::PrintFailed,
                                   "Cannot open temporary file</x/y> used for printing");
    for (std::uint8_t a : {16, 17}) {
        const auto e = CallFails(a, 0);
        EXPECT_EQ(e.GetCode(), ErrCode::PrintFailed);
        EXPECT_EQ(e.GetKind(), Diagnostic::KindError);
        // For both print services, the host's message comes back with the context prefix added
        // exactly once.
        EXPECT_EQ(e.GetMessage(), Context() + "Cannot open temporary file</x/y> used for printing");
    }
}

TEST_F(KitCall, PrintToFileThroughTheDefaultHost) {
    kittest::TempDir dir;
    DefaultKitHost kit;
    // Printer output goes to a file in a temporary folder, so the test can read back the exact
    // bytes.
    kit.SetPrinter(LptPrinter::ToPath(dir / "lpt1.txt"));
    std::string told;
    kit.SetPrintedNotice([&](const std::string& where) { told = where; });
    m.SetKitHost(&kit);
    // MVI B,'A'; CALL 0005h (A=16, C=0); MVI B,0Ah; CALL 0005h; CALL 0005h (A=17); HLT
    const std::uint8_t program[] = {0x3E, 16,   0x0E, 0,    0x06, 'A', 0xCD, 0x05, 0x00, 0x06,
                                    0x0A, 0xCD, 0x05, 0x00, 0x3E, 17,  0xCD, 0x05, 0x00, 0x76};
    for (std::size_t i = 0; i < sizeof program; ++i)
        m.memory[0x2000 + i] = program[i];
    m.PC = 0x2000;
    try {
        // The program has ten instructions, so twenty steps are more than enough. Reaching HLT
        // surfaces as a Diagnostic with the Halt code.
        for (int i = 0; i < 20; ++i)
            m.Step();
        FAIL() << "no halt";
    } catch (const Diagnostic& e) {
        EXPECT_EQ(e.GetCode(), ErrCode::Halt) << e.GetMessage();
    }
    EXPECT_EQ(kittest::ReadFile(dir / "lpt1.txt"), "A\r\n\r\r\n");
    // The notice callback is told where the text went, and that includes the file's path.
    EXPECT_NE(told.find(dir / "lpt1.txt"), std::string::npos);

    // A folder that does not exist makes the next print fail, with the path in the message.
    kit.SetPrinter(LptPrinter::ToPath(dir / "missing/lpt1.txt"));
    m.B = 'x';
    const auto e = CallFails(16, 0);
    EXPECT_EQ(e.GetMessage(), Context() + "Cannot open temporary file<" +
                                  (dir / "missing/lpt1.txt") + "> used for printing");
}

TEST_F(KitCall, MachineWithoutHostHasNoDevices) {
    Machine bare;
    test::Load(bare, CallAt, {0xCD, 0x05, 0x00}); // CALL 0005h
    auto fails = [&](std::uint8_t a, std::uint8_t c) {
        bare.A = a;
        bare.C = c;
        bare.PC = CallAt;
        try {
            bare.Step();
        } catch (const Diagnostic& e) {
            return e;
        }
        return Diagnostic();
    };
    // Without a host, serial opens fail with the port's name, and printing fails too.
    EXPECT_EQ(fails(15, 0).GetMessage(), Context() + "Error opening COM1");
    EXPECT_EQ(fails(14, 1).GetMessage(), Context() + "Error opening COM2");
    EXPECT_EQ(fails(17, 0).GetCode(), ErrCode::PrintFailed);
    // Keys are cancelled; beeps and delays return at once.
    bare.A = 5;
    bare.PC = CallAt;
    // Step returns true, and the keypad counts as cancelled, so A keeps 5.
    EXPECT_TRUE(bare.Step());
    EXPECT_EQ(bare.A, 5);
    bare.SetHL(0xFFFF);
    bare.A = 9;
    bare.PC = CallAt;
    // Even the longest delay lets Step return true.
    EXPECT_TRUE(bare.Step());
}

// Serial services over real pseudo-terminals.
class KitSerial : public KitCall {
protected:
    KitSerial() {
        // Each port name maps to the slave side of its own pseudo-terminal, and lock files go to a
        // temporary folder, so no real device is touched.
        host.com1 = com1.SlavePath();
        host.com2 = com2.SlavePath();
        host.lockFolder = locks.Path().string();
    }
    kittest::PtyPair com1, com2;
    kittest::TempDir locks;
};

TEST_F(KitSerial, SendZeroAndFFOnEachPort) {
    m.B = 0x00;
    Call(15, 0);
    m.B = 0xFF;
    Call(15, 0); // a second call opens and closes the device again
    m.B = 0x0A;
    Call(15, 1);
    // Bytes pass through unchanged, including 0x00 and 0xFF, and the newline is not translated.
    EXPECT_EQ(com1.Drain(), std::string("\x00\xFF", 2));
    EXPECT_EQ(com2.Drain(), "\n");
    EXPECT_EQ(m.PC, CallAt + 3);
}

TEST_F(KitSerial, ReceiveIntoB) {
    // The bytes are queued before the calls, and each receive returns the next waiting byte of its
    // own port, in order.
    com2.Send(0xFF);
    com1.Send(0x00);
    com1.Send(0x0D);
    Call(14, 1);
    EXPECT_EQ(m.B, 0xFF);
    Call(14, 0);
    EXPECT_EQ(m.B, 0x00);
    Call(14, 0);
    EXPECT_EQ(m.B, 0x0D);
}

TEST_F(KitSerial, SecondHolderMakesTheNextCallFail) {
    m.B = 0x31;
    Call(15, 0);
    // Another open of the same device holding an exclusive flock makes the service's own open
    // fail.
    const int holder = ::open(com1.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    const auto e = CallFails(15, 0);
    ::close(holder);
    EXPECT_EQ(e.GetKind(), Diagnostic::KindError);
    EXPECT_EQ(e.GetCode(), ErrCode::SerialOpen);
    EXPECT_EQ(e.GetMessage(), Context() + "Error opening COM1");
    // The byte from the first call, 0x31, arrived before the lock was taken.
    EXPECT_EQ(com1.Drain(), "1");
    // A terminal program's lock file in the host's lock folder.
    const auto lock = locks / SerialPort::LockFileName(com1.SlavePath());
    // A lock file for the device in the host's lock folder also makes the open fail.
    std::ofstream(lock) << "         1\n";
    EXPECT_EQ(CallFails(15, 0).GetMessage(), Context() + "Error opening COM1");
    std::filesystem::remove(lock);
    host.com2 = "/dev/orvanta-no-such-tty";
    // A path with no device behind it fails with the same message.
    EXPECT_EQ(CallFails(14, 1).GetMessage(), Context() + "Error opening COM2");
}

TEST_F(KitSerial, ReceiveIsCancelledByTheStopRequest) {
    // After 100 ms a second thread sets the stop flag. Until then the receive waits on a port with
    // no data.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        host.stop = true;
    });
    m.B = 0x42;
    const auto e = CallFails(14, 0);
    stopper.join();
    EXPECT_EQ(e.GetCode(), ErrCode::SerialTransfer);
    EXPECT_EQ(e.GetMessage(), Context() + SerialPort::CancelledText);
    // B keeps its value when the receive is cancelled.
    EXPECT_EQ(m.B, 0x42);
    // The port was closed on the way out: the next call can open it.
    host.stop = false;
    com1.Send(0x99);
    Call(14, 0);
    EXPECT_EQ(m.B, 0x99);
}

} // namespace
