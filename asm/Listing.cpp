/*
 * Records what each source line produced during assembly and renders it as a text listing followed
 * by a sorted symbol table. The assembler calls BeginLine for each line read, Stored for each
 * byte, Patched when a forward reference is resolved and Finish at the end. The recorded lines
 * index into the flat byte vector, which FormatListing walks to lay out rows of hex beside the
 * source.
 */
#include "asm/Listing.h"

#include "asm/SymbolTable.h"
#include "isa/Ascii.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

void ListingRecorder::BeginLine(int number, std::string_view text, std::uint16_t location) {
    // The location counter when a line starts is the counter after the previous line, so it is
    // filled in here.
    if (!lines_.empty()) lines_.back().location = location;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    lines_.push_back({number, std::string(text), location, bytes_.size(), 0});
}

void ListingRecorder::Stored(std::uint16_t address, std::uint8_t value) {
    // Bytes stored before any line is reported are not recorded.
    if (lines_.empty()) return;
    // Only the newest store per address is remembered, so a patch changes the byte of the line
    // that wrote that address last.
    lastStore_[address] = static_cast<std::int32_t>(bytes_.size());
    bytes_.push_back({address, value});
    ++lines_.back().count;
}

void ListingRecorder::Patched(std::uint16_t address, std::uint8_t value) {
    // A patch of an address never stored is ignored.
    if (const std::int32_t at = lastStore_[address]; at >= 0)
        bytes_[static_cast<std::size_t>(at)].value = value;
}

void ListingRecorder::Finish(std::uint16_t location) {
    if (!lines_.empty()) lines_.back().location = location;
}

namespace {

std::string ExpandTabs(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c != '\t') {
            out += c;
            continue;
        }
        // Tab stops are every 8 columns of the expanded text: "ab\tc" becomes "ab", six spaces,
        // then "c".
        do
            out += ' ';
        while (out.size() % 8 != 0);
    }
    return out;
}

// "LLLLL  AAAA  BB BB BB BB  source": the source starts in column 27.
void PutRow(std::string& out, const char* number, unsigned address, const std::string& hex,
            const std::string* source) {
    char head[32];
    std::snprintf(head, sizeof head, "%5s  %04X  ", number, address);
    std::string row = head + hex;
    if (source && !source->empty()) {
        // The head is 13 characters and 4 bytes of hex take 11, so padding to 26 makes the source
        // start at column 27 on every row.
        row.resize(std::max<std::size_t>(row.size(), 13 + 3 * ListingRowBytes + 1), ' ');
        row += ExpandTabs(*source);
    }
    // Rows without source lose the padding, and rows with blank source end right after the hex.
    while (!row.empty() && row.back() == ' ')
        row.pop_back();
    out += row;
    out += '\n';
}

} // namespace

std::string FormatListing(const ListingRecorder& recorder, const SymbolTable& symbols) {
    std::string out;
    const auto& bytes = recorder.Bytes();
    for (const ListingRecorder::Line& line : recorder.Lines()) {
        const std::string number = std::to_string(line.number);
        if (line.count == 0) {
            PutRow(out, number.c_str(), line.location, {}, &line.text);
            continue;
        }
        // Rows of consecutive addresses, at most ListingRowBytes each.
        bool first = true;
        std::size_t i = line.first;
        const std::size_t end = line.first + line.count;
        while (i < end) {
            const std::uint16_t address = bytes[i].address;
            std::string hex;
            std::size_t n = 0;
            // A row also breaks where addresses jump: bytes at 0100, 0101 and 0200 give two rows,
            // 0100 and 0200.
            while (i < end && n < ListingRowBytes &&
                   bytes[i].address == static_cast<std::uint16_t>(address + n)) {
                char b[4];
                std::snprintf(b, sizeof b, n ? " %02X" : "%02X", bytes[i].value);
                hex += b;
                ++n;
                ++i;
            }
            // Only the first row of a line shows its number and text; continuation rows show just
            // address and hex.
            PutRow(out, first ? number.c_str() : "", address, hex, first ? &line.text : nullptr);
            first = false;
        }
    }

    std::vector<int> order(static_cast<std::size_t>(symbols.Count()));
    std::iota(order.begin(), order.end(), 0);
    // Names sort without regard to letter case; names that differ only in case keep a fixed order
    // by exact comparison.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const std::string fa = ascii::Lower(symbols.Name(a)), fb = ascii::Lower(symbols.Name(b));
        return fa != fb ? fa < fb : symbols.Name(a) < symbols.Name(b);
    });
    std::size_t width = 0;
    for (int i : order)
        width = std::max(width, symbols.Name(i).size());
    out += "\nSymbols\n";
    if (order.empty()) out += "  (none)\n";
    for (int i : order) {
        std::string row = "  " + symbols.Name(i);
        // Names are padded to the longest name plus two spaces, so the hex values line up in one
        // column.
        row.resize(2 + width + 2, ' ');
        char value[8];
        std::snprintf(value, sizeof value, "%04X", symbols.Value(i));
        out += row + value + '\n';
    }
    return out;
}
