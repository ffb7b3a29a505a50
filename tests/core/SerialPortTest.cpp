#include "core/SerialPort.h"

#include "KitTestSupport.h"
#include "diag/Diagnostic.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>

using kittest::PtyPair;

namespace {
int OpenErrorCode(const std::string& path, std::string* message = nullptr) {
    SerialPort port;
    try {
        port.Open("COM2", path);
    } catch (const Diagnostic& e) {
        if (message) *message = e.GetMessage();
        return e.GetCode();
    }
    return 0;
}
} // namespace

TEST(SerialPort, EveryByteValuePassesBothWaysUnchanged) {
    PtyPair pty;
    SerialPort port;
    port.Open("COM1", pty.SlavePath());
    // Bytes a cooked terminal would translate or act on.
    const std::string bytes{'\x00', '\xFF', '\n', '\r', '\x03', '\x11', '\x7F'};
    for (char ch : bytes) port.WriteByte(static_cast<std::uint8_t>(ch));
    EXPECT_EQ(pty.Drain(), bytes);
    for (char ch : bytes) {
        pty.Send(static_cast<std::uint8_t>(ch));
        EXPECT_EQ(port.ReadByte(), static_cast<std::uint8_t>(ch));
    }
}

TEST(SerialPort, OpenFailsForMissingDeviceAndEmptyPath) {
    std::string message;
    EXPECT_EQ(OpenErrorCode("/dev/orvanta-no-such-tty", &message), ErrCode::SerialOpen);
    EXPECT_EQ(message, "Error opening COM2");
    EXPECT_EQ(OpenErrorCode(""), ErrCode::SerialOpen);
    // Nothing is created by a failed open.
    kittest::TempDir dir;
    EXPECT_EQ(OpenErrorCode(dir / "ttyX"), ErrCode::SerialOpen);
    EXPECT_FALSE(std::filesystem::exists(dir / "ttyX"));
}

TEST(SerialPort, SecondOpenerIsRefusedUntilTheFirstCloses) {
    PtyPair pty;
    SerialPort first;
    first.Open("COM1", pty.SlavePath());
    // Refused even when the tests run as root, where TIOCEXCL alone is ignored.
    EXPECT_EQ(OpenErrorCode(pty.SlavePath()), ErrCode::SerialOpen);
    first.Close();
    EXPECT_FALSE(first.IsOpen());
    EXPECT_EQ(OpenErrorCode(pty.SlavePath()), 0);
}

TEST(SerialPort, ForeignLockHolderMakesOpenFail) {
    PtyPair pty;
    const int holder = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    std::string message;
    EXPECT_EQ(OpenErrorCode(pty.SlavePath(), &message), ErrCode::SerialOpen);
    EXPECT_EQ(message, "Error opening COM2");
    ::close(holder);
    EXPECT_EQ(OpenErrorCode(pty.SlavePath()), 0);
}

TEST(SerialPort, ReceiveGivesUpWhenStopped) {
    PtyPair pty;
    SerialPort port;
    port.Open("COM1", pty.SlavePath());
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop = true;
    });
    try {
        port.ReadByte([&] { return stop.load(); });
        ADD_FAILURE() << "receive returned without a byte";
    } catch (const Diagnostic& e) {
        EXPECT_EQ(e.GetCode(), ErrCode::SerialTransfer);
        EXPECT_EQ(e.GetKind(), Diagnostic::KindError);
        EXPECT_EQ(e.GetMessage(), SerialPort::CancelledText);
    }
    stopper.join();
}

TEST(SerialPort, TransferFailuresRaiseCode30) {
    // A write error carries the system's own text.
    {
        SerialPort port;
        port.Open("COM1", "/dev/full");
        try {
            port.WriteByte(0x41);
            ADD_FAILURE() << "write to /dev/full succeeded";
        } catch (const Diagnostic& e) {
            EXPECT_EQ(e.GetCode(), ErrCode::SerialTransfer);
            EXPECT_EQ(e.GetMessage(), std::strerror(ENOSPC));
        }
    }
    // The far end gone: the receive ends instead of waiting forever.
    auto pty = std::make_unique<PtyPair>();
    SerialPort port;
    port.Open("COM1", pty->SlavePath());
    pty.reset();
    try {
        port.ReadByte();
        ADD_FAILURE() << "read from a hung-up line succeeded";
    } catch (const Diagnostic& e) {
        EXPECT_EQ(e.GetCode(), ErrCode::SerialTransfer);
        EXPECT_TRUE(e.GetMessage() == SerialPort::HangUpText || e.GetMessage() == std::strerror(EIO))
            << e.GetMessage();
    }
}
