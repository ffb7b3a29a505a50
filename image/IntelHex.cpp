/*
 * Turns chosen ranges of 64 KiB memory into Intel HEX text, and reads such text back into blocks,
 * refusing the whole input at its first fault. Write cuts each range into data records and closes
 * with one end-of-file record; PutRecord builds each record from PutByte's digits and running sum.
 * Read splits the text into lines and ParseRecord turns each line into checked bytes. The record
 * type then decides whether those bytes become a Block, set the extended base that later data
 * records add to, or end the file. ReadFile gathers a file's text under a size cap before calling
 * Read, and BinaryImage::From flattens ranges into one byte string.
 */
#include "image/IntelHex.h"

#include "diag/Diagnostic.h"
#include "isa/Ascii.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace IntelHex {

namespace {

// Upper-case digits, so every record Write produces is upper-case.
constexpr char Digits[] = "0123456789ABCDEF";

// Appends value as two digits, high nibble first, and adds it to the record's running sum; 0x3A
// gives "3A" and sum grows by 58.
void PutByte(std::string& out, unsigned value, unsigned& sum) {
    out += Digits[value >> 4 & 0xF];
    out += Digits[value & 0xF];
    sum += value;
}

// Layout: ':', count, address high byte, address low byte, type, data, checksum. For the
// end-of-file record (count 0, address 0, type 01) the sum is 1 and the checksum is FF, giving
// ":00000001FF".
void PutRecord(std::string& out, std::uint16_t address, unsigned type, const std::uint8_t* data,
               std::size_t count) {
    unsigned sum = 0;
    out += ':';
    PutByte(out, static_cast<unsigned>(count), sum);
    PutByte(out, address >> 8, sum);
    PutByte(out, address & 0xFF, sum);
    PutByte(out, type, sum);
    for (std::size_t i = 0; i < count; ++i)
        PutByte(out, data[i], sum);
    // The checksum goes through PutByte with a sum of its own, so it is never added into the value
    // it is derived from.
    unsigned check = 0;
    // Two's complement of the low byte of the sum; the outer mask turns 0x100 into 00 when the low
    // byte is already 0.
    PutByte(out, (0x100 - (sum & 0xFF)) & 0xFF, check);
    out += '\n';
}

// Every parse failure goes through here, so each message carries "name:line: " and the diagnostic
// also gets the line number.
[[noreturn]] void Fail(const std::string& name, int line, const std::string& what) {
    throw Diagnostic(Diagnostic::KindError, ErrCode::BadHexFile,
                     name + ":" + std::to_string(line) + ": " + what, line, -1);
}

std::string Hex2(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", v & 0xFF);
    return text;
}

// Printable characters other than the blank are shown quoted, anything else as a hex byte: 'G'
// gives "'G'", a space gives "0x20".
std::string CharacterText(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u > 0x20 && u < 0x7F) return std::string("'") + c + "'";
    return "0x" + Hex2(u);
}

// One record's line (without its line end) into its bytes, checked.
std::vector<std::uint8_t> ParseRecord(std::string_view line, const std::string& name, int number) {
    // Read passes only non-empty lines, which front() needs.
    if (line.front() != ':')
        Fail(name, number, "a record must start with ':', not " + CharacterText(line.front()));
    // Every character after ':' is checked first, so the digit conversions below always get a
    // value from 0 to 15; the column is 1-based, counting the colon.
    for (std::size_t i = 1; i < line.size(); ++i)
        if (ascii::HexValue(line[i]) < 0)
            Fail(name, number,
                 "bad character " + CharacterText(line[i]) + " in column " + std::to_string(i + 1));
    const std::size_t digits = line.size() - 1;
    // Ten digits are the five fixed bytes (count, two address bytes, type, checksum); the message
    // rounds the byte count down.
    if (digits < 10)
        Fail(name, number,
             "bad length: a record has at least 5 bytes, this one " + std::to_string(digits / 2));
    if (digits % 2) Fail(name, number, "bad length: an odd number of hexadecimal digits");
    std::vector<std::uint8_t> bytes(digits / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(ascii::HexValue(line[1 + 2 * i]) << 4 |
                                             ascii::HexValue(line[2 + 2 * i]));
    // The count byte must equal the bytes between the type and the checksum: ":0100000001FE" has 6
    // bytes, and 6 - 5 = 1 matches its count 01.
    if (bytes[0] != bytes.size() - 5)
        Fail(name, number,
             "bad length: the record says " + std::to_string(bytes[0]) + " data bytes but holds " +
                 std::to_string(bytes.size() - 5));
    // Sums every byte but the checksum; for ":0100000001FE" the sum is 2, so FE is expected.
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        sum += bytes[i];
    const unsigned expected = (0x100 - (sum & 0xFF)) & 0xFF;
    if (bytes.back() != expected)
        Fail(name, number, "bad checksum " + Hex2(bytes.back()) + ", expected " + Hex2(expected));
    return bytes;
}

} // namespace

// at is 32 bits wide, so a range ending at FFFF stops when at reaches 0x10000 instead of wrapping
// to 0. The range 0100 to 0123 (36 bytes) gives records of 16, 16 and 4 bytes at 0100, 0110 and
// 0120.
std::string Write(const std::uint8_t* memory, const std::vector<AddressRange>& ranges) {
    std::string out;
    for (const AddressRange& r : ranges) {
        std::uint32_t at = r.first;
        while (at <= r.last) {
            const std::size_t count = std::min<std::uint32_t>(RecordBytes, r.last - at + 1);
            PutRecord(out, static_cast<std::uint16_t>(at), 0x00, memory + at, count);
            at += static_cast<std::uint32_t>(count);
        }
    }
    // The end-of-file record is written even when ranges is empty.
    PutRecord(out, 0, 0x01, nullptr, 0);
    return out;
}

// Sums block sizes, so an address loaded by two records counts twice.
std::size_t Data::ByteCount() const {
    std::size_t n = 0;
    for (const Block& b : blocks)
        n += b.bytes.size();
    return n;
}

// With no non-empty block this yields FFFF, and Highest yields 0.
std::uint16_t Data::Lowest() const {
    std::uint16_t low = 0xFFFF;
    for (const Block& b : blocks)
        if (!b.bytes.empty()) low = std::min(low, b.address);
    return low;
}

// Computed in 32 bits; Read keeps every block's last address at or below FFFF, so the cast loses
// nothing for its data.
std::uint16_t Data::Highest() const {
    std::uint32_t high = 0;
    for (const Block& b : blocks)
        if (!b.bytes.empty()) high = std::max<std::uint32_t>(high, b.address + b.bytes.size() - 1);
    return static_cast<std::uint16_t>(high);
}

// memory must hold 65536 bytes; for blocks from Read no copy runs past its end.
void Data::ApplyTo(std::uint8_t* memory) const {
    for (const Block& b : blocks)
        std::copy(b.bytes.begin(), b.bytes.end(), memory + b.address);
}

Data Read(std::string_view text, const std::string& name) {
    Data data;
    // A 02 record sets value << 4 and a 04 record sets value << 16; the base applies to every
    // later data record until the next such record.
    std::uint32_t base = 0; // from extended address records
    bool ended = false;
    int number = 0;
    // Line number of the last line split off, used when the end-of-file record is missing.
    int lastLine = 1;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // May step one past the text when the last line has no "\n"; the loop test then ends the
        // walk.
        pos = end + 1;
        ++number;
        lastLine = number;
        // Only trailing CR, blanks and tabs are dropped; a leading blank still fails the ':' check
        // in ParseRecord.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        if (line.empty()) continue;
        // Checked after skipping empty lines, so blank lines after the end-of-file record are
        // allowed.
        if (ended) Fail(name, number, "a record after the end-of-file record");
        const std::vector<std::uint8_t> bytes = ParseRecord(line, name, number);
        // ParseRecord has already made count equal to the payload length.
        const std::size_t count = bytes[0];
        const std::uint32_t offset = static_cast<std::uint32_t>(bytes[1]) << 8 | bytes[2];
        const std::uint8_t type = bytes[3];
        const std::uint8_t* payload = bytes.data() + 4;
        switch (type) {
        case 0x00: {
            // 64 bits: a linear base of FFFF0000h plus an offset must not wrap.
            const std::uint64_t address = std::uint64_t{base} + offset;
            // A data record with count 0 passes and adds no block.
            if (count && address + count - 1 > 0xFFFF) Fail(name, number, "data past address FFFF");
            if (count)
                data.blocks.push_back(
                    {static_cast<std::uint16_t>(address), {payload, payload + count}});
            break;
        }
        case 0x01:
            if (count != 0) Fail(name, number, "bad length: the end-of-file record holds no data");
            ended = true;
            break;
        case 0x02:
        case 0x04: {
            if (count != 2)
                Fail(name, number, "bad length: an extended address record holds 2 bytes");
            const std::uint32_t value = static_cast<std::uint32_t>(payload[0]) << 8 | payload[1];
            // A 02 record holding 0F00 gives base F000; one holding 1000 gives 10000, past every
            // address a data record may reach.
            base = type == 0x02 ? value << 4 : value << 16;
            break;
        }
        case 0x03:
        case 0x05:
            // A start address: the 8085 starts where the user says.
            if (count != 4) Fail(name, number, "bad length: a start address record holds 4 bytes");
            break;
        default:
            Fail(name, number, "unknown record type " + Hex2(type));
        }
    }
    if (!ended) Fail(name, lastLine, "no end-of-file record");
    return data;
}

Data ReadFile(const std::string& path, const std::string& name, bool regularOnly) {
    // Declared to return Data so that "return fail(...)" compiles in this function; it always
    // throws.
    auto fail = [&name](const std::string& why) -> Data {
        throw Diagnostic(Diagnostic::KindError, ErrCode::BadHexFile, name + ": " + why);
    };
    // With regularOnly a FIFO without a writer opens at once, and the fstat test below then
    // refuses it.
    int flags = O_RDONLY | O_NOCTTY | O_CLOEXEC;
    if (regularOnly) flags |= O_NONBLOCK; // a FIFO must not hold the caller
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) return fail(std::strerror(errno));
    struct stat st {};
    std::string why;
    if (::fstat(fd, &st) != 0)
        why = std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        why = std::strerror(EISDIR);
    else if (regularOnly && !S_ISREG(st.st_mode))
        why = "not a regular file";
    // MaxFileBytes >> 20 is 16, so the text reads "larger than 16 MiB".
    const std::string tooLarge = "larger than " + std::to_string(MaxFileBytes >> 20) + " MiB";
    // Only a regular file has a size worth checking before reading; for a FIFO or device the read
    // loop enforces the cap.
    if (why.empty() && S_ISREG(st.st_mode) &&
        static_cast<unsigned long long>(st.st_size) > MaxFileBytes)
        why = tooLarge;
    std::string text;
    char chunk[65536];
    // Reads until end of file: EINTR retries, any other error or a chunk that would pass
    // MaxFileBytes sets why and stops, so text never exceeds the cap.
    while (why.empty()) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) why = std::strerror(errno);
        if (n <= 0) break;
        if (text.size() + static_cast<std::size_t>(n) > MaxFileBytes)
            why = tooLarge;
        else
            text.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // The descriptor is closed before any failure is thrown, on every path.
    if (!why.empty()) return fail(why);
    return Read(text, name);
}

} // namespace IntelHex

// Takes the start from the first range and the end from the last, so ranges must be in ascending
// order. Ranges 0100-0102 and 0110-0111 give start 0100 and 18 bytes, with bytes 3 to 15 left as
// 00.
BinaryImage BinaryImage::From(const std::uint8_t* memory, const std::vector<AddressRange>& ranges) {
    BinaryImage image;
    if (ranges.empty()) return image;
    image.start = ranges.front().first;
    // size_t keeps a last address of FFFF from wrapping: end is 0x10000.
    const std::size_t end = static_cast<std::size_t>(ranges.back().last) + 1;
    image.bytes.assign(end - image.start, '\0');
    for (const AddressRange& r : ranges)
        std::copy(memory + r.first, memory + r.last + 1,
                  image.bytes.begin() + (r.first - image.start));
    return image;
}
