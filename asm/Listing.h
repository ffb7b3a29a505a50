#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class SymbolTable;

// What each source line of a file run produced, for the listing: the
// assembler reports every line it reads and every byte it stores; a forward
// reference patched after the last line changes the byte of the line that
// stored it. Lines after .end are reported too, with nothing stored.
class ListingRecorder {
public:
    struct Byte {
        std::uint16_t address;
        std::uint8_t value;
    };
    struct Line {
        int number = 0;
        std::string text;           // without its line end
        std::uint16_t location = 0; // the location counter after the line
        std::size_t first = 0;      // its bytes: bytes()[first, first + count)
        std::size_t count = 0;
    };

    ListingRecorder() { lastStore_.fill(-1); }

    // A line read, when the location counter stands at location.
    void BeginLine(int number, std::string_view text, std::uint16_t location);
    void Stored(std::uint16_t address, std::uint8_t value);
    void Patched(std::uint16_t address, std::uint8_t value);
    // After the last line: the location counter where the run ended.
    void Finish(std::uint16_t location);

    const std::vector<Line>& Lines() const { return lines_; }
    const std::vector<Byte>& Bytes() const { return bytes_; }

private:
    std::vector<Line> lines_;
    std::vector<Byte> bytes_;
    std::array<std::int32_t, 65536> lastStore_; // address -> bytes_ index, or -1
};

// The listing: for every line its number, an address (the first byte it
// stored, otherwise the location counter after it), up to ListingRowBytes of
// its bytes in hex and its text (tabs expanded), further bytes on rows of
// their own below it; then the symbol table sorted by name with hex values.
constexpr std::size_t ListingRowBytes = 4;
std::string FormatListing(const ListingRecorder& recorder, const SymbolTable& symbols);
