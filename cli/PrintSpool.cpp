#include "cli/PrintSpool.h"

#include "cli/JsonWriter.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace cli {

namespace {

// An unnamed file in the temporary folder: nothing to remove afterwards, not
// even after a kill.
int OpenUnnamedFile() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = tmp && *tmp ? tmp : "/tmp";
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    // A file system without O_TMPFILE: a named file, unlinked at once.
    std::string name = folder + "/orvanta-lpt1-XXXXXX";
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0) ::unlink(name.c_str());
    return named;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// How many bytes at the end of text begin a UTF-8 sequence that the text
// cuts off; they are escaped together with what follows them.
std::size_t CutSequence(std::string_view text) {
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto c = static_cast<unsigned char>(text[text.size() - back]);
        if ((c & 0xC0) == 0x80) continue; // a continuation byte
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

// The escaped text without JsonEscape's quotes.
bool WriteEscaped(std::FILE* out, std::string_view text) {
    const std::string escaped = JsonEscape(text);
    return std::fwrite(escaped.data() + 1, 1, escaped.size() - 2, out) == escaped.size() - 2;
}

} // namespace

PrintSpool::~PrintSpool() {
    if (fd_ >= 0) ::close(fd_);
}

bool PrintSpool::Spill() {
    if (buffer_.empty()) return true;
    if (fd_ < 0) fd_ = OpenUnnamedFile();
    if (fd_ < 0 || !WriteAll(fd_, buffer_.data(), buffer_.size())) return false;
    spilled_ += buffer_.size();
    buffer_.clear();
    return true;
}

bool PrintSpool::Append(std::string_view text) {
    if (failed_) return false;
    if (buffer_.capacity() < BufferBytes) buffer_.reserve(BufferBytes);
    while (!text.empty()) {
        const std::size_t room = BufferBytes - buffer_.size();
        const std::size_t part = std::min(room, text.size());
        buffer_.append(text.substr(0, part));
        text.remove_prefix(part);
        if (buffer_.size() == BufferBytes && !Spill()) {
            failed_ = true;
            return false;
        }
    }
    return true;
}

bool PrintSpool::WriteJsonString(std::FILE* out) {
    std::fputc('"', out);
    bool ok = true;
    std::string carry; // the start of a sequence cut by the previous chunk
    if (fd_ >= 0 && spilled_ > 0) {
        std::string chunk(BufferBytes, '\0');
        off_t at = 0;
        for (;;) {
            const ssize_t n = ::pread(fd_, chunk.data(), chunk.size(), at);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ok = false;
            if (n <= 0) break;
            at += n;
            std::string text = carry + chunk.substr(0, static_cast<std::size_t>(n));
            const std::size_t cut = CutSequence(text);
            carry = text.substr(text.size() - cut);
            text.resize(text.size() - cut);
            ok = WriteEscaped(out, text) && ok;
        }
    }
    ok = WriteEscaped(out, carry + buffer_) && ok;
    std::fputc('"', out);
    return ok;
}

} // namespace cli
