/*
 * Creates and drives a pseudo-terminal pair with POSIX calls. Open creates the master, unlocks it,
 * names the slave and opens a keeper slave descriptor. It then makes the line raw and the master
 * non-blocking. A failure at any step records LastError and closes whatever was opened.
 * ReadAvailable and WriteSome loop on the non-blocking master, retrying interrupted calls and
 * stopping when the line has nothing more or takes nothing more.
 */
#include "core/PseudoTerminal.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

PseudoTerminal::~PseudoTerminal() {
    Close();
}

void PseudoTerminal::SetError(const char* what, int error) {
    // LastError() reads as the step's description, a colon, then the system's text for the error
    // number.
    lastError_ = std::string(what) + ": " + std::strerror(error);
}

bool PseudoTerminal::Open() {
    // Reopening therefore gives a fresh pair, usually with a different slave path.
    Close();
    lastError_.clear();
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) {
        SetError("Cannot create a pseudo-terminal", errno);
        return false;
    }
    // The error is recorded before Close, so closing the descriptors cannot alter the errno that
    // is reported; returning false lets each step end Open with one return.
    auto fail = [this](const char* what) {
        SetError(what, errno);
        Close();
        return false;
    };
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        return fail("Cannot unlock the pseudo-terminal");
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0)
        return fail("Cannot name the pseudo-terminal");
    slavePath_ = name;
    // O_NOCTTY keeps the slave from becoming this process's controlling terminal.
    keeper_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (keeper_ < 0) return fail("Cannot open the pseudo-terminal's program side");
    termios tio{};
    if (::tcgetattr(keeper_, &tio) != 0) return fail("Cannot read the pseudo-terminal's settings");
    ::cfmakeraw(&tio);
    // A blocking read on the raw line returns as soon as one byte is there, with no inter-byte
    // timer.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(keeper_, TCSANOW, &tio) != 0)
        return fail("Cannot make the pseudo-terminal raw");
    // Only the master's open file is made non-blocking; descriptors the kit opens on the slave
    // keep their own flags.
    const int flags = ::fcntl(master_, F_GETFL);
    if (flags < 0 || ::fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0)
        return fail("Cannot make the pseudo-terminal non-blocking");
    return true;
}

void PseudoTerminal::Close() {
    if (keeper_ >= 0) ::close(keeper_);
    if (master_ >= 0) ::close(master_);
    // Resetting to -1 makes a second Close, including the destructor's, do nothing.
    keeper_ = -1;
    master_ = -1;
    slavePath_.clear();
}

long PseudoTerminal::ReadAvailable(std::string& out, std::size_t limit) {
    if (master_ < 0) {
        SetError("Pseudo-terminal closed", EBADF);
        return -1;
    }
    long total = 0;
    char buffer[4096];
    while (static_cast<std::size_t>(total) < limit) {
        // Each read asks for at most the buffer and what the limit leaves: a limit of 5000 reads
        // 4096 then 904; a limit of 0 reads nothing and returns 0.
        const std::size_t want = std::min(sizeof buffer, limit - static_cast<std::size_t>(total));
        const ssize_t n = ::read(master_, buffer, want);
        if (n > 0) {
            out.append(buffer, static_cast<std::size_t>(n));
            total += n;
            continue;
        }
        // A read returning 0 or EAGAIN falls through to the break and returns what was gathered,
        // possibly 0.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            if (total > 0) return total; // report the error on the next call
            SetError("Cannot read the pseudo-terminal", errno);
            return -1;
        }
        break; // nothing more for now
    }
    return total;
}

long PseudoTerminal::WriteSome(std::string_view data) {
    if (master_ < 0) {
        SetError("Pseudo-terminal closed", EBADF);
        return -1;
    }
    long total = 0;
    while (static_cast<std::size_t>(total) < data.size()) {
        // A partial write advances total, and the loop offers only the rest.
        const ssize_t n = ::write(master_, data.data() + total, data.size() - total);
        if (n > 0) {
            total += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            // Once some bytes were taken, the count is returned and the error is left for a later
            // call.
            if (total > 0) return total;
            SetError("Cannot write to the pseudo-terminal", errno);
            return -1;
        }
        break; // the line's input queue is full
    }
    return total;
}
