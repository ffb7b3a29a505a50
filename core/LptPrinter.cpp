#include "core/LptPrinter.h"

#include "diag/Diagnostic.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {
// Longest wait between two looks at the stop request.
constexpr int WaitSliceMs = 50;

enum class Outcome { Done, Failed, Cancelled };

bool Stopped(const LptPrinter::StopPredicate& stop) {
    return stop && stop();
}

[[noreturn]] void RaiseCancelled() {
    throw Diagnostic(Diagnostic::KindError, ErrCode::PrintFailed, LptPrinter::CancelledText);
}

// Opens path for appending without blocking. A FIFO that has no reader yet
// is waited for, as a blocking open would, but in slices that look at the
// stop request. -1 on failure (outcome says whether it was a stop).
int OpenForAppend(const std::string& path, const LptPrinter::StopPredicate& stop,
                  Outcome& outcome) {
    for (;;) {
        const int fd = ::open(
            path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
        if (fd >= 0) return fd;
        if (errno == EINTR) continue;
        struct stat st {};
        if (errno != ENXIO || ::stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) {
            outcome = Outcome::Failed;
            return -1;
        }
        if (Stopped(stop)) {
            outcome = Outcome::Cancelled;
            return -1;
        }
        ::poll(nullptr, 0, WaitSliceMs);
    }
}

// Writes all of data to a non-blocking fd, waiting in slices while it takes
// nothing.
Outcome WriteAll(int fd, const char* data, std::size_t size,
                 const LptPrinter::StopPredicate& stop) {
    bool pollSaidReady = false;
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            pollSaidReady = false;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return Outcome::Failed;
        if (Stopped(stop)) return Outcome::Cancelled;
        // A driver without poll support always says ready: wait a little
        // anyway rather than spin.
        if (pollSaidReady) ::poll(nullptr, 0, 10);
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, WaitSliceMs);
        if (ready < 0 && errno != EINTR) return Outcome::Failed;
        pollSaidReady = ready > 0;
    }
    return Outcome::Done;
}

// Most of the print command's error output kept for the message.
constexpr std::size_t MaxReason = 1023;

// Appends what can be read from fd now (fd non-blocking) to out, keeping at
// most MaxReason bytes; false once the writer has closed its end.
bool ReadAvailable(int fd, std::string& out) {
    for (;;) {
        char buf[512];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, std::min(static_cast<std::size_t>(n),
                                     MaxReason - std::min(MaxReason, out.size())));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && errno == EAGAIN;
    }
}

// Writes text to in and closes it while collecting err into errors, so that
// neither side can stall the other on a full pipe. False when the text could
// not be written (the reader went away).
Outcome FeedAndCollect(int in, std::string_view text, int err, std::string& errors,
                       const LptPrinter::StopPredicate& stop) {
    ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) | O_NONBLOCK);
    ::fcntl(err, F_SETFL, ::fcntl(err, F_GETFL) | O_NONBLOCK);
    Outcome outcome = Outcome::Done;
    bool errOpen = true;
    while (!text.empty() && outcome == Outcome::Done) {
        if (Stopped(stop)) {
            outcome = Outcome::Cancelled;
            break;
        }
        pollfd p[2] = {{in, POLLOUT, 0}, {err, POLLIN, 0}};
        const nfds_t count = errOpen ? 2 : 1;
        if (::poll(p, count, WaitSliceMs) < 0) {
            if (errno == EINTR) continue;
            outcome = Outcome::Failed;
            break;
        }
        if (errOpen && p[1].revents) errOpen = ReadAvailable(err, errors);
        if (p[0].revents & (POLLOUT | POLLERR | POLLHUP)) {
            const ssize_t n = ::write(in, text.data(), text.size());
            if (n > 0)
                text.remove_prefix(static_cast<std::size_t>(n));
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                outcome = Outcome::Failed;
        }
    }
    ::close(in);
    return outcome;
}

// Waits for the child's exit status while still collecting err (a child of
// lp may keep the pipe open after lp ended, so its end is not waited for).
// A stop request kills the child: a print queue that hangs cannot hold the
// run. Cancelled is set then.
int WaitCollecting(pid_t pid, int err, std::string& errors, const LptPrinter::StopPredicate& stop,
                   bool& cancelled) {
    bool errOpen = true;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (cancelled || Stopped(stop)) {
            cancelled = true;
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return status;
        }
        pollfd p{err, POLLIN, 0};
        if (::poll(&p, errOpen ? 1 : 0, WaitSliceMs) > 0) errOpen = ReadAvailable(err, errors);
    }
    ReadAvailable(err, errors);
    return status;
}

// Blocks SIGPIPE for the calling thread while it writes to a pipe whose reader
// may have gone, so the write fails with EPIPE instead of ending the process;
// a SIGPIPE raised meanwhile is consumed before the mask is restored.
class SigPipeGuard {
public:
    SigPipeGuard() {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe, &old_);
    }
    ~SigPipeGuard() {
        if (!wasPending_) {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            const timespec zero{0, 0};
            while (sigtimedwait(&pipe, nullptr, &zero) > 0) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigPipeGuard(const SigPipeGuard&) = delete;
    SigPipeGuard& operator=(const SigPipeGuard&) = delete;

private:
    sigset_t old_;
    bool wasPending_ = false;
};
} // namespace

LptPrinter::LptPrinter() : destination_(DefaultPath()), createFolder_(true) {}

LptPrinter LptPrinter::ToPath(std::string path) {
    LptPrinter p;
    p.kind_ = Kind::Path;
    p.destination_ = std::move(path);
    p.createFolder_ = false;
    return p;
}

LptPrinter LptPrinter::ToPrintQueue(std::string queue) {
    LptPrinter p;
    p.kind_ = Kind::PrintQueue;
    p.destination_ = std::move(queue);
    p.createFolder_ = false;
    return p;
}

LptPrinter LptPrinter::ToSink(Sink sink, std::string name) {
    LptPrinter p;
    p.kind_ = Kind::Sink;
    p.destination_ = std::move(name);
    p.createFolder_ = false;
    p.sink_ = std::move(sink);
    return p;
}

std::string LptPrinter::DefaultPath() {
    std::filesystem::path folder;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        folder = data;
    else if (const char* home = std::getenv("HOME"); home && *home)
        folder = std::filesystem::path(home) / ".local" / "share";
    else
        folder = std::filesystem::temp_directory_path();
    return (folder / "Orvanta" / "lpt1.txt").string();
}

std::string LptPrinter::FailureText(std::string_view destination) {
    return "Cannot open temporary file<" + std::string(destination) + "> used for printing";
}

std::string LptPrinter::Describe() const {
    switch (kind_) {
    case Kind::Path:
        return "Text printed on LPT1 is appended to " + destination_;
    case Kind::PrintQueue:
        return destination_.empty()
                   ? "Text printed on LPT1 goes to the default print queue (lp)"
                   : "Text printed on LPT1 goes to the print queue " + destination_;
    case Kind::Sink:
        return "Text printed on LPT1 goes to " + destination_;
    }
    return {};
}

void LptPrinter::Fail(std::string_view reason) const {
    std::string message =
        FailureText(kind_ == Kind::PrintQueue && destination_.empty() ? "lp" : destination_);
    // The print command's own explanation, on a line of its own after the text.
    while (!reason.empty() && std::isspace(static_cast<unsigned char>(reason.back())))
        reason.remove_suffix(1);
    while (!reason.empty() && std::isspace(static_cast<unsigned char>(reason.front())))
        reason.remove_prefix(1);
    if (!reason.empty()) {
        message += '\n';
        message.append(reason.substr(0, MaxReason));
    }
    throw Diagnostic(Diagnostic::KindError, ErrCode::PrintFailed, std::move(message));
}

void LptPrinter::Print(std::string_view text, const StopPredicate& stop) const {
    switch (kind_) {
    case Kind::Path:
        PrintToPath(text, stop);
        return;
    case Kind::PrintQueue:
        PrintToQueue(text, stop);
        return;
    case Kind::Sink:
        if (!sink_) Fail();
        sink_(text);
        return;
    }
}

void LptPrinter::PrintToPath(std::string_view text, const StopPredicate& stop) const {
    if (destination_.empty()) Fail();
    if (createFolder_) {
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(destination_).parent_path(),
                                            ignored);
    }
    Outcome opened = Outcome::Done;
    const int fd = OpenForAppend(destination_, stop, opened);
    if (opened == Outcome::Cancelled) RaiseCancelled();
    if (fd < 0) Fail();
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char ch : text) {
        if (ch == '\n') out += '\r';
        out += ch;
    }
    SigPipeGuard guard; // a FIFO destination whose reader left
    const Outcome written = WriteAll(fd, out.data(), out.size(), stop);
    const bool closed = ::close(fd) == 0;
    if (written == Outcome::Cancelled) RaiseCancelled();
    if (written != Outcome::Done || !closed) Fail();
}

void LptPrinter::PrintToQueue(std::string_view text, const StopPredicate& stop) const {
    // lp refuses an empty job ("no job sent"); nothing to print is no error.
    if (text.empty()) return;

    int inFds[2];
    if (::pipe2(inFds, O_CLOEXEC) != 0) Fail();
    int errFds[2];
    if (::pipe2(errFds, O_CLOEXEC) != 0) {
        ::close(inFds[0]);
        ::close(inFds[1]);
        Fail();
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inFds[0], STDIN_FILENO);
    // lp reports its job id on standard output; keep it out of ours.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // Its complaints belong in the error message, not on the IDE's terminal.
    posix_spawn_file_actions_adddup2(&actions, errFds[1], STDERR_FILENO);

    // An argument vector, no shell: the queue name cannot become a command.
    std::string program = "lp";
    std::string optionD = "-d";
    std::vector<char*> argv{program.data()};
    std::string queue = destination_;
    if (!queue.empty()) {
        argv.push_back(optionD.data());
        argv.push_back(queue.data());
    }
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "lp", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(inFds[0]);
    ::close(errFds[1]);
    if (spawned != 0) {
        ::close(inFds[1]);
        ::close(errFds[0]);
        Fail();
    }

    std::string errors;
    Outcome written;
    {
        SigPipeGuard guard;
        written = FeedAndCollect(inFds[1], text, errFds[0], errors, stop);
    }
    bool cancelled = written == Outcome::Cancelled;
    if (cancelled) ::kill(pid, SIGKILL);
    const int status = WaitCollecting(pid, errFds[0], errors, stop, cancelled);
    ::close(errFds[0]);
    if (cancelled) RaiseCancelled();
    if (written != Outcome::Done || !WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail(errors);
}
