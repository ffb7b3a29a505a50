#include "core/SerialPort.h"

#include "diag/Diagnostic.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {
// Length of one wait between two looks at the stop request.
constexpr int PollSliceMs = 50;
constexpr std::size_t MaxErrorText = 1023;

// The process named by a UUCP lock file: ASCII digits (the usual "%10d\n")
// or a binary int of 4 bytes (older programs). 0 when the file holds neither;
// -1 when there is no such file.
pid_t LockOwner(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? -1 : 0;
    char buf[32] = {};
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf - 1)) < 0 && errno == EINTR) {
    }
    ::close(fd);
    if (n == static_cast<ssize_t>(sizeof(int))) {
        bool ascii = true;
        for (int i = 0; i < n; ++i)
            ascii = ascii && (std::isdigit(static_cast<unsigned char>(buf[i])) || buf[i] == ' ' ||
                              buf[i] == '\n');
        if (!ascii) {
            int binary = 0;
            std::memcpy(&binary, buf, sizeof binary);
            return binary > 0 ? binary : 0;
        }
    }
    if (n <= 0) return 0;
    char* end = nullptr;
    const long pid = std::strtol(buf, &end, 10);
    return end != buf && pid > 0 && pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
}

// A lock that names no process (empty, still being written, unreadable) is
// taken as held: only a lock whose process is known gone is stale.
bool HeldByLiveProcess(pid_t owner) {
    if (owner <= 0) return true;
    return ::kill(owner, 0) == 0 || errno != ESRCH;
}

bool FreeOfLiveLock(const std::string& lockPath) {
    const pid_t owner = LockOwner(lockPath);
    return owner == -1 || !HeldByLiveProcess(owner);
}
} // namespace

SerialPort::SerialPort(std::string lockFolder) : lockFolder_(std::move(lockFolder)) {}

SerialPort::~SerialPort() {
    Close();
}

std::string SerialPort::SystemLockFolder() {
    struct stat st {};
    if (::stat("/run/lock", &st) == 0 && S_ISDIR(st.st_mode)) return "/run/lock";
    return "/var/lock";
}

std::string SerialPort::LockFileName(const std::string& devicePath) {
    std::string name = devicePath;
    if (name.rfind("/dev/", 0) == 0)
        name.erase(0, 5);
    else if (const auto slash = name.find_last_of('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    for (char& ch : name)
        if (ch == '/') ch = '_';
    return "LCK.." + name;
}

bool SerialPort::TakeLockFile(const std::string& devicePath) {
    if (lockFolder_.empty()) return true;
    const std::string lockPath = lockFolder_ + "/" + LockFileName(devicePath);

    // The lock is written under a private name and linked into place, so that
    // another program never reads it half written.
    std::string temp = lockFolder_ + "/LTMP.XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        // The folder cannot be written: still respect a live holder's lock.
        return FreeOfLiveLock(lockPath);
    }
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
    const bool written = ::fchmod(fd, 0644) == 0 && ::write(fd, text, length) == length;
    ::close(fd);
    if (!written) {
        ::unlink(temp.c_str());
        return FreeOfLiveLock(lockPath);
    }

    bool taken = false;
    bool refused = false;
    // A few rounds: a stale lock is removed and the link tried again.
    for (int round = 0; round < 3 && !taken && !refused; ++round) {
        if (::link(temp.c_str(), lockPath.c_str()) == 0) {
            taken = true;
            break;
        }
        if (errno != EEXIST) break; // a folder without hard links: no lock of ours
        const pid_t owner = LockOwner(lockPath);
        if (owner == -1) continue; // removed meanwhile
        if (HeldByLiveProcess(owner))
            refused = true;
        else
            ::unlink(lockPath.c_str());
    }
    ::unlink(temp.c_str());
    // No lock of ours (no hard links, or a lock that kept changing): still
    // respect a live holder's.
    if (!taken && !refused) refused = !FreeOfLiveLock(lockPath);
    if (taken) lockPath_ = lockPath;
    return !refused;
}

void SerialPort::ReleaseLockFile() {
    if (lockPath_.empty()) return;
    // Only our own lock: a program that broke it and took the device keeps its.
    if (LockOwner(lockPath_) == ::getpid()) ::unlink(lockPath_.c_str());
    lockPath_.clear();
}

void SerialPort::Open(const std::string& name, const std::string& devicePath) {
    Close();
    name_ = name;
    auto fail = [&] {
        Close();
        throw Diagnostic(Diagnostic::KindError, ErrCode::SerialOpen, "Error opening " + name_);
    };
    if (devicePath.empty()) fail();
    // The lock file is named after the device itself, not after a link to it.
    char* real = ::realpath(devicePath.c_str(), nullptr);
    if (!real) fail();
    const std::string device = real;
    std::free(real);
    if (!TakeLockFile(device)) fail();
    // Non-blocking so that a modem line without carrier cannot hang the open;
    // the transfers wait with poll().
    fd_ = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) fail();
    // TIOCEXCL keeps out other openers but not root; the lock covers that.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) fail();
    if (::isatty(fd_)) {
        if (::ioctl(fd_, TIOCEXCL) != 0) fail();
        exclusiveSet_ = true;
        if (::tcgetattr(fd_, &savedSettings_) != 0) fail();
        termios tio = savedSettings_;
        // Byte transparency only: no echo, no line editing or signal keys, no
        // translation of input or output. Speed, parity, character size, stop
        // bits and XON/XOFF or hardware flow control are the line's own.
        tio.c_iflag &= ~(PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC);
        tio.c_oflag &= ~OPOST;
        tio.c_lflag &= ~(ICANON | ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN);
        // Receive, whatever the modem lines say.
        tio.c_cflag |= CREAD | CLOCAL;
        tio.c_cc[VMIN] = 1;
        tio.c_cc[VTIME] = 0;
        if (::tcsetattr(fd_, TCSANOW, &tio) != 0) fail();
        restoreSettings_ = true;
    }
}

void SerialPort::Close() {
    if (fd_ >= 0) {
        if (restoreSettings_) ::tcsetattr(fd_, TCSANOW, &savedSettings_);
        // Exclusive mode outlives this descriptor while another one is open on
        // the device; clear it so the next call can open the port again.
        if (exclusiveSet_) ::ioctl(fd_, TIOCNXCL);
        ::close(fd_); // also releases the flock
        fd_ = -1;
    }
    restoreSettings_ = false;
    exclusiveSet_ = false;
    ReleaseLockFile();
}

void SerialPort::RaiseTransferError(int error) const {
    std::string text = error == 0 ? std::string(HangUpText) : std::string(std::strerror(error));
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
