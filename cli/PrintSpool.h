#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace cli {

// The text a run prints on LPT1 when it goes into the JSON result: kept in an
// unnamed temporary file, so that a program printing without end costs disk
// space in the temporary folder, not memory. Only a small buffer stays in
// memory; the text comes out escaped into the result at the end.
class PrintSpool {
public:
    // Bytes kept in memory before they go to the file.
    static constexpr std::size_t BufferBytes = 64 * 1024;

    PrintSpool() = default;
    ~PrintSpool();
    PrintSpool(const PrintSpool&) = delete;
    PrintSpool& operator=(const PrintSpool&) = delete;

    // False when the text could not be kept (the temporary folder is full
    // or cannot be written).
    bool Append(std::string_view text);

    // Writes the whole text as one JSON string (quotes included), escaped as
    // JsonEscape does. False when the kept text could not be read back.
    bool WriteJsonString(std::FILE* out);

    // Bytes of the text held in memory now.
    std::size_t KeptBytes() const { return buffer_.capacity(); }
    // Bytes printed so far.
    unsigned long long Size() const { return spilled_ + buffer_.size(); }

private:
    bool Spill();

    std::string buffer_;
    int fd_ = -1;
    unsigned long long spilled_ = 0;
    bool failed_ = false;
};

} // namespace cli
