#include "debuginfo/DebugInfo.h"

#include "debuginfo/TemporaryFiles.h"
#include "diag/Diagnostic.h"
#include "diag/KeptTexts.h"

#include <charconv>
#include <string>

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void CannotOpen(const std::string& path, const std::string& reason = {}) {
    throw Diagnostic(Diagnostic::KindError, ErrCode::CannotOpenFile,
                     KeptText::DebugCannotOpen + path + ">" +
                         (reason.empty() ? "" : ": " + reason));
}

[[noreturn]] void CannotWrite(const std::string& path) {
    throw Diagnostic(Diagnostic::KindError, ErrCode::CannotOpenFile,
                     KeptText::DebugCannotWrite + path + ">");
}

// The process's file-creation mask, for the mode a new file gets.
mode_t CurrentUmask() {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// The whole content of a regular file of at most limit bytes; false for
// anything else (missing, a folder, FIFO or device, too large, a read error),
// with tooLarge set when the size was the reason.
bool ReadRegularFile(const std::string& path, std::size_t limit, std::string& text,
                     bool& tooLarge) {
    struct stat st {};
    // Refuse special files before opening them (opening some has effects).
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    tooLarge = ok && static_cast<unsigned long long>(st.st_size) > limit;
    ok = ok && !tooLarge;
    text.clear();
    if (ok) text.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[65536];
    while (ok) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        if (text.size() + static_cast<std::size_t>(n) > limit)
            ok = false, tooLarge = true;
        else
            text.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!ok) text.clear();
    return ok;
}

} // namespace

DebugInfo::~DebugInfo() {
    Close();
}

void DebugInfo::Open(const std::string& path, Mode mode) {
    Close();
    if (path.empty())
        throw Diagnostic(Diagnostic::KindError, ErrCode::EmptyFileName,
                         KeptText::DebugEmptyFileName);
    if (mode == Mode::Read) {
        bool tooLarge = false;
        if (!ReadRegularFile(path, MaxFileBytes, text_, tooLarge))
            CannotOpen(path, tooLarge ? "larger than " +
                                            std::to_string((MaxFileBytes + (1 << 19)) >> 20) +
                                            " MiB, more than the largest source can give"
                                      : std::string());
        reading_ = true;
        path_ = path;
        return;
    }
    // Writing: never through a link or into a special file; a file the user
    // may not write is not replaced.
    struct stat st {};
    targetExisted_ = ::lstat(path.c_str(), &st) == 0;
    if (!targetExisted_ && errno != ENOENT) CannotOpen(path);
    if (targetExisted_) {
        // A folder or a file the user may not write fails as opening it would;
        // a link, FIFO or device is refused as a write that cannot be done.
        if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && ::access(path.c_str(), W_OK) != 0))
            CannotOpen(path);
        if (!S_ISREG(st.st_mode)) CannotWrite(path);
    }
    targetMode_ = targetExisted_ ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
    const auto slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = folder + "." + name + ".XXXXXX";
    int fd;
    {
        TemporaryFiles::SignalsHeld held;
        fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd >= 0) tempSlot_ = TemporaryFiles::Remember(temp);
    }
    if (fd < 0) CannotOpen(path);
    file_ = ::fdopen(fd, "w");
    if (!file_) {
        ::close(fd);
        ::unlink(temp.c_str());
        TemporaryFiles::Forget(tempSlot_);
        tempSlot_ = -1;
        CannotOpen(path);
    }
    tempPath_ = temp;
    path_ = path;
    wroteRecord_ = false;
}

void DebugInfo::Write(std::uint16_t address, int line) {
    if (!file_) return;
    char record[32];
    char* p = std::to_chars(record, record + 12, static_cast<int>(address)).ptr;
    *p++ = ' ';
    p = std::to_chars(p, p + 12, line).ptr;
    *p++ = ' ';
    std::fwrite(record, 1, static_cast<std::size_t>(p - record), file_);
    wroteRecord_ = true;
}

void DebugInfo::Finish() {
    if (!file_) return;
    if (!Commit()) CannotWrite(path_);
}

bool DebugInfo::Commit() {
    std::FILE* f = file_;
    file_ = nullptr;
    bool ok = std::fflush(f) == 0 && !std::ferror(f);
    ok = ::fchmod(::fileno(f), static_cast<mode_t>(targetMode_)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    // The target may have changed since Open: still never through a link
    // or over a special file.
    struct stat st {};
    if (ok && ::lstat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) ok = false;
    if (ok && ::rename(tempPath_.c_str(), path_.c_str()) != 0) ok = false;
    if (!ok) ::unlink(tempPath_.c_str());
    TemporaryFiles::Forget(tempSlot_);
    tempSlot_ = -1;
    tempPath_.clear();
    return ok;
}

void DebugInfo::Discard() {
    if (!file_) return;
    std::fclose(file_);
    file_ = nullptr;
    ::unlink(tempPath_.c_str());
    TemporaryFiles::Forget(tempSlot_);
    tempSlot_ = -1;
    tempPath_.clear();
}

namespace {
// One "%d" of the records: blanks, an optional sign, digits. False at the end
// of the text or at anything that is no decimal number.
bool ReadInt(const char*& p, const char* end, long long& value) {
    while (p != end &&
           (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r'))
        ++p;
    bool negative = false;
    const char* q = p;
    if (q != end && (*q == '+' || *q == '-')) negative = *q++ == '-';
    if (q == end || *q < '0' || *q > '9') return false;
    long long v = 0;
    while (q != end && *q >= '0' && *q <= '9') {
        if (v < (1LL << 40)) v = v * 10 + (*q - '0');
        ++q;
    }
    p = q;
    value = negative ? -v : v;
    return true;
}
} // namespace

void DebugInfo::Load() {
    if (!reading_) return;
    LoadText(text_);
    // Only the maps are needed from now on.
    text_.clear();
    text_.shrink_to_fit();
}

void DebugInfo::LoadText(std::string_view text) {
    addressMap_.reserve(text.size() / 8 + 1);
    lineMap_.reserve(text.size() / 8 + 1);
    const char* p = text.data();
    const char* end = p + text.size();
    long long address = 0, line = 0;
    while (ReadInt(p, end, address) && ReadInt(p, end, line)) {
        const auto a = static_cast<std::uint16_t>(address);
        const auto l = static_cast<int>(line);
        addressMap_[a] = l;
        lineMap_[l] = a;
    }
}

void DebugInfo::Close() {
    // A writer closed before Finish (an assembly error) keeps its records,
    // so the lines before the error still map; a failed write keeps the
    // previous file.
    if (file_) {
        if (std::ferror(file_) || (!wroteRecord_ && !targetExisted_))
            Discard();
        else
            Commit();
    }
    text_.clear();
    text_.shrink_to_fit();
    reading_ = false;
    addressMap_.clear();
    lineMap_.clear();
}

std::uint16_t DebugInfo::LineToAddress(int line) const {
    const auto it = lineMap_.find(line);
    if (it == lineMap_.end())
        throw Diagnostic(Diagnostic::KindStop, ErrCode::NoSourceLine,
                         "Source Line " + std::to_string(line) +
                             " has No equivalent 8085 memory address",
                         line, -1);
    return it->second;
}

int DebugInfo::AddressToLine(std::uint16_t address) const {
    const auto it = addressMap_.find(address);
    if (it == addressMap_.end())
        throw Diagnostic(Diagnostic::KindStop, ErrCode::NoSourceLine, "No equivalent source line");
    return it->second;
}

bool DebugInfo::FindLine(std::uint16_t address, int& line) const {
    const auto it = addressMap_.find(address);
    if (it == addressMap_.end()) return false;
    line = it->second;
    return true;
}
