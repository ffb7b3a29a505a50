#include "core/SerialPort.h"

#include "diag/Diagnostic.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {
// Length of one wait between two looks at the stop request.
constexpr int PollSliceMs = 50;
constexpr std::size_t MaxErrorText = 1023;
} // namespace

SerialPort::~SerialPort() { Close(); }

void SerialPort::Open(const std::string& name, const std::string& devicePath) {
    Close();
    name_ = name;
    auto fail = [&] {
        Close();
        throw Diagnostic(Diagnostic::KindError, ErrCode::SerialOpen, "Error opening " + name_);
    };
    if (devicePath.empty()) fail();
    // Non-blocking so that a modem line without carrier cannot hang the open;
    // the transfers wait with poll().
    fd_ = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) fail();
    // TIOCEXCL keeps out other openers but not root; the lock covers that.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) fail();
    if (::isatty(fd_)) {
        if (::ioctl(fd_, TIOCEXCL) != 0) fail();
        exclusiveSet_ = true;
        termios tio{};
        if (::tcgetattr(fd_, &tio) != 0) fail();
        // Raw: every byte value passes unchanged (no line-end or signal
        // translation); the line's speed and framing stay as they are.
        ::cfmakeraw(&tio);
        tio.c_cflag |= CREAD | CLOCAL;
        tio.c_cc[VMIN] = 1;
        tio.c_cc[VTIME] = 0;
        if (::tcsetattr(fd_, TCSANOW, &tio) != 0) fail();
    }
}

void SerialPort::Close() {
    if (fd_ < 0) return;
    // Exclusive mode outlives this descriptor while another one is open on the
    // device; clear it so the next call can open the port again.
    if (exclusiveSet_) ::ioctl(fd_, TIOCNXCL);
    exclusiveSet_ = false;
    ::close(fd_); // also releases the lock
    fd_ = -1;
}

void SerialPort::RaiseTransferError(int error) const {
    std::string text = error == 0 ? std::string(HangUpText)
                                  : std::string(std::strerror(error));
    if (text.size() > MaxErrorText) text.resize(MaxErrorText);
    throw Diagnostic(Diagnostic::KindError, ErrCode::SerialTransfer, text);
}

void SerialPort::WaitReady(short events, const StopPredicate& stop) {
    for (;;) {
        if (stop && stop())
            throw Diagnostic(Diagnostic::KindError, ErrCode::SerialTransfer, CancelledText);
        pollfd p{fd_, events, 0};
        const int n = ::poll(&p, 1, PollSliceMs);
        if (n > 0) return; // ready, or an error condition the transfer reports
        if (n < 0 && errno != EINTR) RaiseTransferError(errno);
    }
}

std::uint8_t SerialPort::ReadByte(const StopPredicate& stop) {
    if (fd_ < 0) RaiseTransferError(EBADF);
    for (;;) {
        WaitReady(POLLIN, stop);
        std::uint8_t byte = 0;
        const ssize_t n = ::read(fd_, &byte, 1);
        if (n == 1) return byte;
        if (n == 0) RaiseTransferError(0);
        if (errno != EAGAIN && errno != EINTR) RaiseTransferError(errno);
    }
}

void SerialPort::WriteByte(std::uint8_t value, const StopPredicate& stop) {
    if (fd_ < 0) RaiseTransferError(EBADF);
    for (;;) {
        const ssize_t n = ::write(fd_, &value, 1);
        if (n == 1) return;
        if (n < 0 && errno != EAGAIN && errno != EINTR) RaiseTransferError(errno);
        WaitReady(POLLOUT, stop);
    }
}
