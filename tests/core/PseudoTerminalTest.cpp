#include "core/PseudoTerminal.h"

#include "core/SerialPort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <poll.h>

namespace {
// Everything the master has received within timeoutMs.
std::string DrainMaster(PseudoTerminal& pty, int timeoutMs = 500) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{pty.MasterFd(), POLLIN, 0};
        if (::poll(&p, 1, got.empty() ? 50 : 20) <= 0) {
            if (!got.empty()) break;
            continue;
        }
        if (pty.ReadAvailable(got) < 0) break;
    }
    return got;
}

// Bytes a cooked line would translate, echo or act on.
const std::string AwkwardBytes{'\x00', '\xFF', '\n',   '\r',   '\x03',
                               '\x04', '\x11', '\x13', '\x7F', 'A'};
} // namespace

TEST(PseudoTerminal, EveryByteValuePassesBetweenKitPortAndMasterUnchanged) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Open()) << pty.LastError();
    ASSERT_FALSE(pty.SlavePath().empty());

    SerialPort port;
    port.Open("COM1", pty.SlavePath());
    for (char ch : AwkwardBytes)
        port.WriteByte(static_cast<std::uint8_t>(ch));
    EXPECT_EQ(DrainMaster(pty), AwkwardBytes);

    ASSERT_EQ(pty.WriteSome(AwkwardBytes), static_cast<long>(AwkwardBytes.size()));
    for (char ch : AwkwardBytes)
        EXPECT_EQ(port.ReadByte(), static_cast<std::uint8_t>(ch));
    // Nothing typed came back as an echo.
    std::string echoed;
    EXPECT_EQ(pty.ReadAvailable(echoed), 0);
}

TEST(PseudoTerminal, LineStaysUpBetweenOneByteOpenCloseCycles) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Open()) << pty.LastError();
    for (char ch : std::string("Hi")) {
        SerialPort port;
        port.Open("COM1", pty.SlavePath());
        port.WriteByte(static_cast<std::uint8_t>(ch));
    }
    EXPECT_EQ(DrainMaster(pty), "Hi");
    // No port open now: the master must neither report a hang-up (a read
    // notifier would fire without end) nor fail a read.
    pollfd p{pty.MasterFd(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0);
    std::string none;
    EXPECT_EQ(pty.ReadAvailable(none), 0) << pty.LastError();

    // Bytes typed while no receive is waiting are kept for the next one.
    ASSERT_EQ(pty.WriteSome("xy"), 2);
    std::string echoed;
    EXPECT_EQ(pty.ReadAvailable(echoed), 0) << "typed bytes came back as an echo";
    for (char ch : std::string("xy")) {
        SerialPort port;
        port.Open("COM2", pty.SlavePath());
        EXPECT_EQ(port.ReadByte(), static_cast<std::uint8_t>(ch));
    }
}

TEST(PseudoTerminal, FullInputQueueTakesLessInsteadOfBlocking) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Open()) << pty.LastError();
    const std::string big(1 << 20, 'z');
    const long taken = pty.WriteSome(big);
    EXPECT_GT(taken, 0);
    EXPECT_LT(taken, static_cast<long>(big.size()));
}

TEST(PseudoTerminal, ClosedPairRefusesTransfers) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Open()) << pty.LastError();
    pty.Close();
    EXPECT_FALSE(pty.IsOpen());
    EXPECT_TRUE(pty.SlavePath().empty());
    std::string out;
    EXPECT_EQ(pty.ReadAvailable(out), -1);
    EXPECT_EQ(pty.WriteSome("a"), -1);
}
