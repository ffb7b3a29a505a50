#pragma once

#include "isa/ProgramImage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Intel HEX as kit monitors and EPROM programmers take it: data records
// (type 00) of at most 16 bytes and one end-of-file record (type 01), upper-case
// digits, each record on a line of its own ending in "\n".
namespace IntelHex {

// Largest file read: far more than 64 KiB in one-byte records needs.
constexpr std::size_t MaxFileBytes = 16u << 20;
constexpr std::size_t RecordBytes = 16;

// The records of exactly the given ranges of memory (65536 bytes), in
// address order; a record never crosses the end of a range.
std::string Write(const std::uint8_t* memory, const std::vector<AddressRange>& ranges);

// Bytes at consecutive addresses, as one data record brought them.
struct Block {
    std::uint16_t address = 0;
    std::vector<std::uint8_t> bytes;
};

struct Data {
    std::vector<Block> blocks; // in the file's order; a later byte wins
    std::size_t ByteCount() const;
    // Lowest and highest address loaded (blocks must not be empty).
    std::uint16_t Lowest() const;
    std::uint16_t Highest() const;
    // Stores every block into memory (65536 bytes).
    void ApplyTo(std::uint8_t* memory) const;
};

// Reads a whole file's text; name is what messages call the file. A file
// that is not sound raises Diagnostic code BadHexFile with the message
// "NAME:LINE: what is wrong" and its line: a line that does not start with
// ':', a character that is no hexadecimal digit, a length that does not
// match the record, a bad checksum, a record type other than 00 to 05, data
// past FFFFh (extended address records 02 and 04 included), a record after
// the end-of-file record, or no end-of-file record at all. Blank lines, CR
// line ends and blanks at a line's end are allowed; start address records
// (03, 05) are read and ignored. Nothing is returned unless the whole file
// is sound.
Data Read(std::string_view text, const std::string& name);

// Reads the file at path and then its text as Read does. A file that cannot
// be opened or read, or is larger than MaxFileBytes, raises code BadHexFile
// with "NAME: why". With regularOnly, anything but a regular file is refused
// ("not a regular file") and the open never blocks; without it a FIFO or
// device is read to its end (the command line's process substitution).
Data ReadFile(const std::string& path, const std::string& name, bool regularOnly);

} // namespace IntelHex

// The program as one raw block: the bytes from the lowest to the highest
// written address, gaps as 00. Empty when nothing was written.
struct BinaryImage {
    std::uint16_t start = 0;
    std::string bytes;

    static BinaryImage From(const std::uint8_t* memory, const std::vector<AddressRange>& ranges);
    std::uint16_t Last() const { return static_cast<std::uint16_t>(start + bytes.size() - 1); }
};
