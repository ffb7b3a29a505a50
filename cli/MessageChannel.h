#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <mutex>
#include <string>

namespace cli {

// The framing that the language server and the debug adapter share: JSON
// bodies behind a "Content-Length: N" header block, read from one descriptor
// and written to another. Sending is safe from any thread.
class MessageChannel {
public:
    // Bodies larger than this are skipped as malformed, not buffered.
    static constexpr std::size_t MaxBodyBytes = std::size_t{64} << 20;

    MessageChannel(int in, int out) : in_(in), out_(out) {}

    enum class Read {
        Message,   // body holds one JSON text (not yet parsed)
        Malformed, // a header block without a usable length (error says why)
        End,       // the input was closed: the client is gone
    };
    // Blocks until a message, a malformed header or the end of the input.
    Read Next(std::string& body, std::string& error);
    // Whether a complete message may already be buffered (no read needed).
    bool HasBuffered() const { return !buffer_.empty(); }
    int InputFd() const { return in_; }

    // False once the output could not be written (the client went away).
    bool Send(const nlohmann::json& message);
    bool Broken() const;

private:
    // Appends what the input has; false at its end or on an error.
    bool Fill();

    int in_;
    int out_;
    std::string buffer_;
    mutable std::mutex sendMutex_;
    bool broken_ = false;
};

} // namespace cli
