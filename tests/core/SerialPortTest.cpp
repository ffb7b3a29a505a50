/*
 * Tests the serial port wrapper against pseudo-terminal pairs from the test support, opening the
 * port on the slave side and driving the master side. The tests check that bytes pass raw both
 * ways, and that second or foreign openers are refused. They also check lock files named after the
 * device, line settings kept while open and restored at close, and the codes and texts of open and
 * transfer failures. The fixture gives every port a temporary lock folder, so lock files from
 * different tests never meet. The helpers build lock contents in the text and binary layouts and
 * compare terminal settings.
 */
#include "core/SerialPort.h"

#include "KitTestSupport.h"
#include "diag/Diagnostic.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>

using kittest::PtyPair;

namespace {
// Ports in the tests keep their lock files in a folder of their own.
class SerialPortTest : public ::testing::Test {
protected:
    // Opens a fresh port on the path and returns the code of the Diagnostic it throws, or 0 when
    // the open succeeds. The port is always named COM2, which is why the expected messages name
    // COM2. A successful port is destroyed on return, before the next check runs.
    int OpenErrorCode(const std::string& path, std::string* message = nullptr) {
        SerialPort port(locks.Path());
        try {
            port.Open("COM2", path);
        } catch (const Diagnostic& e) {
            if (message) *message = e.GetMessage();
            return e.GetCode();
        }
        return 0;
    }
    // The lock file a port makes for the pseudo-terminal.
    std::string LockFileOf(const PtyPair& pty) const {
        // The lock sits in the fixture's folder under the name LockFileName derives from the
        // device path, for example LCK..pts_3 for /dev/pts/3.
        return locks / SerialPort::LockFileName(pty.SlavePath());
    }

    // Temporary folder handed to every port in these tests as its lock directory.
    kittest::TempDir locks;
};

// A process id that is certainly gone: a child that has been reaped.
pid_t DeadProcessId() {
    // In the child fork returns 0, and it exits at once through _exit, so no test cleanup runs
    // twice. The parent's waitpid reaps it, so the returned id names no running process.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

std::string AsciiLock(pid_t pid) {
    char text[16];
    // Right-aligned decimal in ten columns plus a newline, the layout the port itself writes, as
    // the lock-file test compares. The 16-byte buffer holds the ten columns, the newline and the
    // terminator.
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    return text;
}

std::string BinaryLock(pid_t pid) {
    // The raw bytes of the id as a native int, with no text or newline, for the binary lock
    // layout.
    const int value = pid;
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// Compares the fields a restore must bring back. c_line is not compared, and speeds go through
// cfgetispeed and cfgetospeed rather than raw fields.
bool SameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}
} // namespace

// A port must not translate or act on any byte. Each value is written and drained from the master,
// then sent from the master and read back one at a time.
TEST_F(SerialPortTest, EveryByteValuePassesBothWaysUnchanged) {
    PtyPair pty;
    SerialPort port(locks.Path());
    port.Open("COM1", pty.SlavePath());
    // Bytes a cooked terminal would translate or act on.
    const std::string bytes{'\x00', '\xFF', '\n', '\r', '\x03', '\x11', '\x7F'};
    for (char ch : bytes)
        port.WriteByte(static_cast<std::uint8_t>(ch));
    EXPECT_EQ(pty.Drain(), bytes);
    // Sending one byte and reading it before the next keeps each read matched to the byte that was
    // sent.
    for (char ch : bytes) {
        pty.Send(static_cast<std::uint8_t>(ch));
        EXPECT_EQ(port.ReadByte(), static_cast<std::uint8_t>(ch));
    }
}

TEST_F(SerialPortTest, OpenFailsForMissingDeviceAndEmptyPath) {
    std::string message;
    // A device that does not exist fails with SerialOpen and a fixed message naming the port, not
    // the path.
    EXPECT_EQ(OpenErrorCode("/dev/orvanta-no-such-tty", &message), ErrCode::SerialOpen);
    EXPECT_EQ(message, "Error opening COM2");
    // An empty path fails the same way.
    EXPECT_EQ(OpenErrorCode(""), ErrCode::SerialOpen);
    // Nothing is created by a failed open.
    kittest::TempDir dir;
    // The folder exists but the device does not, and the failed open must leave nothing there.
    EXPECT_EQ(OpenErrorCode(dir / "ttyX"), ErrCode::SerialOpen);
    EXPECT_FALSE(std::filesystem::exists(dir / "ttyX"));
}

TEST_F(SerialPortTest, SecondOpenerIsRefusedUntilTheFirstCloses) {
    PtyPair pty;
    SerialPort first(locks.Path());
    first.Open("COM1", pty.SlavePath());
    // Refused even when the tests run as root, where TIOCEXCL alone is ignored.
    EXPECT_EQ(OpenErrorCode(pty.SlavePath()), ErrCode::SerialOpen);
    // After Close the same device opens again, so the refusal came from the first port's hold
    // alone.
    first.Close();
    EXPECT_FALSE(first.IsOpen());
    EXPECT_EQ(OpenErrorCode(pty.SlavePath()), 0);
}

TEST_F(SerialPortTest, ForeignLockHolderMakesOpenFail) {
    PtyPair pty;
    // Opening the slave directly and taking an exclusive flock plays another program holding the
    // line without any lock file.
    const int holder = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // LOCK_NB makes flock fail at once rather than block, so the assertion catches a lock already
    // taken.
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    std::string message;
    EXPECT_EQ(OpenErrorCode(pty.SlavePath(), &message), ErrCode::SerialOpen);
    EXPECT_EQ(message, "Error opening COM2");
    // The refused port leaves no lock file behind.
    EXPECT_FALSE(std::filesystem::exists(LockFileOf(pty)));
    ::close(holder);
    // Closing the holder's descriptor drops its flock, and the open then succeeds.
    EXPECT_EQ(OpenErrorCode(pty.SlavePath()), 0);
}

TEST_F(SerialPortTest, ReceiveGivesUpWhenStopped) {
    PtyPair pty;
    SerialPort port(locks.Path());
    port.Open("COM1", pty.SlavePath());
    // No byte ever arrives. About 100 ms in, the stopper sets the flag that the read's stop
    // predicate polls.
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop = true;
    });
    try {
        // Receive must end by throwing a transfer error with CancelledText rather than by
        // returning a byte.
        port.ReadByte([&] { return stop.load(); });
        ADD_FAILURE() << "receive returned without a byte";
    } catch (const Diagnostic& e) {
        EXPECT_EQ(e.GetCode(), ErrCode::SerialTransfer);
        EXPECT_EQ(e.GetKind(), Diagnostic::KindError);
        EXPECT_EQ(e.GetMessage(), SerialPort::CancelledText);
    }
    // Joined after the try block, so the thread is joined whether or not the read threw.
    stopper.join();
}

TEST_F(SerialPortTest, TransferFailuresRaiseCode30) {
    // A write error carries the system's own text.
    {
        SerialPort port(locks.Path());
        // /dev/full opens but fails every write with ENOSPC, so the open here accepts a device
        // that is not a terminal.
        port.Open("COM1", "/dev/full");
        try {
            port.WriteByte(0x41);
            ADD_FAILURE() << "write to /dev/full succeeded";
        } catch (const Diagnostic& e) {
            EXPECT_EQ(e.GetCode(), ErrCode::SerialTransfer);
            // The message is exactly the system's text for ENOSPC.
            EXPECT_EQ(e.GetMessage(), std::strerror(ENOSPC));
        }
    }
    // The far end gone: the receive ends instead of waiting forever.
    auto pty = std::make_unique<PtyPair>();
    SerialPort port(locks.Path());
    port.Open("COM1", pty->SlavePath());
    // Destroying the pair closes the master end, hanging up the slave line the port still has
    // open.
    pty.reset();
    try {
        port.ReadByte();
        ADD_FAILURE() << "read from a hung-up line succeeded";
    } catch (const Diagnostic& e) {
        EXPECT_EQ(e.GetCode(), ErrCode::SerialTransfer);
        // Either the port's own hang-up text or the EIO text is accepted, depending on how the
        // hang-up reaches the read.
        EXPECT_TRUE(e.GetMessage() == SerialPort::HangUpText ||
                    e.GetMessage() == std::strerror(EIO))
            << e.GetMessage();
    }
}

TEST_F(SerialPortTest, LineSettingsAreKeptWhileOpenAndRestoredAtClose) {
    PtyPair pty;
    // A cooked 7E1 line at 1200 baud with two stop bits and flow control, as
    // a terminal program may leave it.
    const int line = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(line, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(line, &before), 0);
    // Two stop bits, hardware and software flow control, CR-to-NL and high-bit stripping on input,
    // output processing, and canonical echoing input with signals.
    before.c_cflag |= CSTOPB | CRTSCTS;
    before.c_iflag |= IXON | IXOFF | ICRNL | ISTRIP;
    before.c_oflag |= OPOST | ONLCR;
    before.c_lflag |= ICANON | ECHO | ECHOE | ISIG | IEXTEN;
    cfsetispeed(&before, B1200);
    cfsetospeed(&before, B1200);
    termios sevenE1 = before;
    // Clears the size and odd-parity bits, then sets seven data bits with even parity.
    sevenE1.c_cflag = (sevenE1.c_cflag & ~(CSIZE | PARODD)) | CS7 | PARENB;
    // Some kernels keep pseudo-terminals at 8 bits without parity.
    if (tcsetattr(line, TCSANOW, &sevenE1) != 0) {
        // If 7E1 is rejected, the line gets the same settings at its existing size and parity.
        ASSERT_EQ(tcsetattr(line, TCSANOW, &before), 0);
    }
    // Rereads what the line actually holds, because tcsetattr may apply only part of a request, so
    // every later comparison uses the kernel's values.
    ASSERT_EQ(tcgetattr(line, &before), 0);
    // Framing and hardware flow bits that the open must leave exactly as it found them.
    constexpr tcflag_t framing = CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS;

    SerialPort port(locks.Path());
    port.Open("COM1", pty.SlavePath());
    termios open{};
    ASSERT_EQ(tcgetattr(line, &open), 0);
    // Open keeps the framing, the 1200 baud speeds and the software flow control.
    EXPECT_EQ(open.c_cflag & framing, before.c_cflag & framing);
    EXPECT_EQ(cfgetospeed(&open), static_cast<speed_t>(B1200));
    EXPECT_EQ(cfgetispeed(&open), static_cast<speed_t>(B1200));
    EXPECT_EQ(open.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF))
        << "flow control changed";
    // Open clears input translation, output processing, canonical mode, echo, signals and extended
    // processing, which makes the line raw.
    EXPECT_EQ(open.c_iflag & (ICRNL | ISTRIP), 0u);
    EXPECT_EQ(open.c_oflag & OPOST, 0u);
    EXPECT_EQ(open.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);

    // Bytes pass unchanged both ways, 8-bit ones and line ends included
    // (XON and XOFF are the line's flow control, so they are left out).
    const std::string bytes{'\x00', '\xFF', '\x80', '\n', '\r', '\x03', '\x7F'};
    for (char ch : bytes)
        port.WriteByte(static_cast<std::uint8_t>(ch));
    EXPECT_EQ(pty.Drain(), bytes);
    for (char ch : bytes) {
        pty.Send(static_cast<std::uint8_t>(ch));
        EXPECT_EQ(port.ReadByte(), static_cast<std::uint8_t>(ch));
    }
    // Nothing comes back on the master side, so the bytes the port read were not echoed.
    EXPECT_EQ(pty.Drain(50), "") << "echoed";

    port.Close();
    termios after{};
    ASSERT_EQ(tcgetattr(line, &after), 0);
    // Close restores every compared field of the settings read before the open.
    EXPECT_TRUE(SameSettings(before, after));
    ::close(line);
}

TEST_F(SerialPortTest, LockFileIsMadeWhileOpenAndRemovedAtClose) {
    PtyPair pty;
    {
        SerialPort port(locks.Path());
        port.Open("COM1", pty.SlavePath());
        // While open, the lock holds this process's id in the padded text layout.
        EXPECT_EQ(kittest::ReadFile(LockFileOf(pty)), AsciiLock(::getpid()));
        // Only the lock itself is left in the folder, no temporary file.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(locks.Path()), {}), 1);
        port.Close();
        EXPECT_FALSE(std::filesystem::exists(LockFileOf(pty)));
        // The port is reopened and left open, so only its destructor can remove the lock checked
        // below.
        port.Open("COM1", pty.SlavePath());
    } // and at destruction
    EXPECT_FALSE(std::filesystem::exists(LockFileOf(pty)));

    // A link to the device locks the device itself.
    const auto link = locks / "com1-link";
    std::filesystem::create_symlink(pty.SlavePath(), link);
    SerialPort port(locks.Path());
    port.Open("COM1", link);
    // The lock is named after the device the link points to, not after com1-link.
    EXPECT_TRUE(std::filesystem::exists(LockFileOf(pty)));
}

TEST_F(SerialPortTest, LiveLocksRefuseTheOpenStaleOnesAreReplaced) {
    PtyPair pty;
    const pid_t dead = DeadProcessId();
    struct Case {
        const char* what;
        std::string content;
        bool refused;
    };
    // Process 1 always lives.
    const Case cases[] = {
        {"live, ASCII", AsciiLock(1), true},          {"live, binary", BinaryLock(1), true},
        {"live, ASCII without padding", "1\n", true}, {"names no process", "garbage", true},
        {"stale, ASCII", AsciiLock(dead), false},     {"stale, binary", BinaryLock(dead), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case writes its own lock file before the open. Binary mode keeps the raw id bytes
        // of the binary layout as they are.
        std::ofstream(LockFileOf(pty), std::ios::binary) << c.content;
        std::string message;
        if (c.refused) {
            EXPECT_EQ(OpenErrorCode(pty.SlavePath(), &message), ErrCode::SerialOpen);
            EXPECT_EQ(message, "Error opening COM2");
            // A refused open must leave the lock's content exactly as found.
            EXPECT_EQ(kittest::ReadFile(LockFileOf(pty)), c.content) << "a held lock was touched";
        } else {
            SerialPort port(locks.Path());
            port.Open("COM1", pty.SlavePath());
            // A stale lock is taken over and rewritten with this process's id, then removed at
            // close.
            EXPECT_EQ(kittest::ReadFile(LockFileOf(pty)), AsciiLock(::getpid()));
            port.Close();
            EXPECT_FALSE(std::filesystem::exists(LockFileOf(pty)));
        }
        // Removes any leftover, so the next case starts with only its own lock content.
        std::filesystem::remove(LockFileOf(pty));
    }
}

TEST_F(SerialPortTest, LockFolderThatCannotBeWrittenDoesNotPreventTheOpen) {
    PtyPair pty;
    // A missing folder, and a file where the folder should be.
    std::ofstream(locks / "file") << "x";
    // The lock cannot be written in either folder, because one does not exist and the other is a
    // regular file. The open still succeeds and bytes still flow.
    for (const std::string& folder : {locks / "missing", locks / "file"}) {
        SCOPED_TRACE(folder);
        SerialPort port(folder);
        EXPECT_NO_THROW(port.Open("COM1", pty.SlavePath()));
        port.WriteByte('k');
        EXPECT_EQ(pty.Drain(), "k");
    }
}

// The name is LCK.. followed by the path below /dev with slashes turned into underscores. For
// paths outside /dev, only the last component is used.
TEST(SerialPortNames, LockFileNameIsThePathBelowDev) {
    EXPECT_EQ(SerialPort::LockFileName("/dev/ttyS0"), "LCK..ttyS0");
    EXPECT_EQ(SerialPort::LockFileName("/dev/ttyUSB1"), "LCK..ttyUSB1");
    EXPECT_EQ(SerialPort::LockFileName("/dev/pts/3"), "LCK..pts_3");
    EXPECT_EQ(SerialPort::LockFileName("/srv/lines/ttyV0"), "LCK..ttyV0");
}
