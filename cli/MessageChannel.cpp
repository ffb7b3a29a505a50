/*
 * Reads and writes messages framed by a Content-Length header block over two file descriptors.
 * Next collects input into buffer_ through Fill until a blank line ends the header, reads the
 * length, then waits for that many body bytes. Headers that are too long and bodies that are too
 * large are dropped with an error, so the next message can still be read. Send writes each whole
 * frame under sendMutex_ and sets broken_ for good after the first failed write.
 */
#include "cli/MessageChannel.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace cli {

namespace {

// Only the text is lowercased, so the prefix must be given in lowercase.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// The header block ends at an empty line; some clients end lines with a
// bare line feed.
std::size_t HeaderEnd(const std::string& buffer, std::size_t& separator) {
    // Whichever terminator comes first wins; separator is set to its length, 4 or 2, so the caller
    // can skip it.
    const std::size_t crlf = buffer.find("\r\n\r\n");
    const std::size_t lf = buffer.find("\n\n");
    if (crlf != std::string::npos && (lf == std::string::npos || crlf < lf)) {
        separator = 4;
        return crlf;
    }
    separator = 2;
    return lf;
}

} // namespace

bool MessageChannel::Fill() {
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(in_, chunk, sizeof chunk);
        // A read cut short by a signal is retried. A result of 0 means the input was closed, and
        // like an error it returns false.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        buffer_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
}

MessageChannel::Read MessageChannel::Next(std::string& body, std::string& error) {
    constexpr std::size_t MaxHeaderBytes = 8192;
    std::size_t separator = 0;
    std::size_t end = HeaderEnd(buffer_, separator);
    while (end == std::string::npos) {
        // Gives up when no header end is found beyond 8192 buffered bytes, instead of buffering
        // without limit.
        if (buffer_.size() > MaxHeaderBytes) {
            buffer_.clear();
            error = "header block without an end";
            return Read::Malformed;
        }
        if (!Fill()) return Read::End;
        end = HeaderEnd(buffer_, separator);
    }
    const std::string header = buffer_.substr(0, end);
    // Removes the header and its blank line, leaving the body at the front of buffer_.
    buffer_.erase(0, end + separator);
    // -1 means no Content-Length line was found, and -2 means one was found but unusable; if
    // several appear, the last one counts.
    long long length = -1;
    std::size_t start = 0;
    while (start <= header.size()) {
        std::size_t stop = header.find('\n', start);
        if (stop == std::string::npos) stop = header.size();
        std::string_view line(header.data() + start, stop - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        constexpr std::string_view key = "content-length:";
        if (StartsWithNoCase(line, key)) {
            const std::string value(line.substr(key.size()));
            char* rest = nullptr;
            errno = 0;
            const long long n = std::strtoll(value.c_str(), &rest, 10);
            // Only digits are allowed, with blanks around them: strtoll skips leading whitespace,
            // and the loop below lets only spaces and tabs follow. "42 " gives 42, while "42x" or
            // "-1" gives -2.
            bool digitsOnly = rest != value.c_str() && errno == 0 && n >= 0;
            for (const char* p = rest; digitsOnly && *p; ++p)
                digitsOnly = *p == ' ' || *p == '\t';
            length = digitsOnly ? n : -2;
        }
        start = stop + 1;
    }
    if (length < 0) {
        error = length == -1 ? "no Content-Length header" : "Content-Length is no number";
        return Read::Malformed;
    }
    const auto size = static_cast<unsigned long long>(length);
    // The body is consumed piece by piece as it arrives, so a huge length never grows buffer_ past
    // one read.
    if (size > MaxBodyBytes) {
        // Read over the body so that the next message is found again.
        unsigned long long left = size;
        while (left > 0) {
            if (buffer_.empty() && !Fill()) return Read::End;
            const std::size_t take =
                static_cast<std::size_t>(std::min<unsigned long long>(left, buffer_.size()));
            buffer_.erase(0, take);
            left -= take;
        }
        error = "message larger than " + std::to_string(MaxBodyBytes) + " bytes";
        return Read::Malformed;
    }
    // Reading stops as soon as size bytes are present; any extra bytes stay in buffer_ for the
    // next call.
    while (buffer_.size() < size)
        if (!Fill()) return Read::End;
    body = buffer_.substr(0, size);
    buffer_.erase(0, size);
    return Read::Message;
}

bool MessageChannel::Send(const nlohmann::json& message) {
    // Invalid UTF-8 from 8-bit source text is replaced, never thrown.
    const std::string body = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const std::string text = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    // The lock covers the check of broken_ and the whole write loop, so frames from different
    // threads never interleave.
    std::lock_guard lock(sendMutex_);
    if (broken_) return false;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(out_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes is treated like an error; later Sends then return false at once.
        if (n <= 0) {
            broken_ = true;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool MessageChannel::Broken() const {
    std::lock_guard lock(sendMutex_);
    return broken_;
}

} // namespace cli
