#include "asm/ProgramMapping.h"

#include "asm/Listing.h"
#include "isa/Ascii.h"
#include "isa/Keywords.h"

#include <string>
#include <string_view>

namespace {

// The first two words of a line, lower case, without a label's colon or a
// directive's point.
std::string Word(std::string_view& text) {
    std::size_t i = 0;
    while (i < text.size() && ascii::IsBlank(text[i]))
        ++i;
    std::size_t j = i;
    while (j < text.size() && !ascii::IsBlank(text[j]) && text[j] != ';' && text[j] != ',' &&
           text[j] != ':')
        ++j;
    std::string word;
    for (std::size_t k = i; k < j; ++k)
        word += ascii::ToLower(text[k]);
    if (j < text.size() && text[j] == ':') ++j;
    text.remove_prefix(j);
    if (!word.empty() && word[0] == '.') word.erase(0, 1);
    return word;
}

// Word() has taken the point off: the dotted forms name every data word
// (DB, DW, FILL), written either way.
bool IsDataWord(const std::string& w) {
    const DirectiveId id = FindDirective(w, true);
    return id == DirectiveId::Db || id == DirectiveId::Dw || id == DirectiveId::Fill;
}

bool IsDataLine(std::string_view text) {
    const std::string first = Word(text);
    if (IsDataWord(first)) return true;
    return IsDataWord(Word(text)); // "TABLE DB 1, 2" or "table: db 1"
}

} // namespace

ProgramMap MapProgram(const ListingRecorder& listing) {
    ProgramMap map;
    const auto& bytes = listing.Bytes();
    for (const ListingRecorder::Line& line : listing.Lines()) {
        if (line.count == 0) continue;
        if (IsDataLine(line.text)) {
            // A data line's bytes run on from its first address, a fill's
            // may be long: one span per unbroken run.
            for (std::size_t k = line.first; k < line.first + line.count; ++k) {
                const std::uint16_t a = bytes[k].address;
                if (!map.data.empty() && map.data.back().line == line.number &&
                    map.data.back().end == a) {
                    ++map.data.back().end;
                    continue;
                }
                map.data.push_back({a, a + 1u, line.number});
            }
            continue;
        }
        const ListingRecorder::Byte& op = bytes[line.first];
        map.instructions.push_back(
            {op.address, op.address + static_cast<std::uint32_t>(line.count), line.number});
        if (op.value == 0x31 && line.count == 3) { // LXI SP
            std::uint32_t value = bytes[line.first + 1].value | bytes[line.first + 2].value << 8;
            if (value == 0) value = 0x10000;
            if (!map.stackStart || value > *map.stackStart) {
                map.stackStart = value;
                map.stackLine = line.number;
            }
        }
    }
    map.Finish();
    return map;
}
