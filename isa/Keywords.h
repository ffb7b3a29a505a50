#pragma once

#include "isa/TokenKind.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// Keyword tables of the source editor: instruction mnemonics and directives
// with a one-line help text each, and the register names. They drive the
// colouring of source lines and the mini help; the assembler has its own
// lookups.

// Colour indices that colouring assigns (the token kinds: isa/TokenKind.h).
namespace KeywordColour {
constexpr int Background = 0;
constexpr int Normal = 2;
constexpr int Mnemonic = 6;
constexpr int Comment = 7;
constexpr int Register = 8;
constexpr int Directive = 11;
constexpr int UnknownDirective = 13;
} // namespace KeywordColour

// What a directive does, whichever way it is written (.org, ORG).
enum class DirectiveId : std::uint8_t {
    None, // no directive: instructions and registers
    Org,
    Begin,
    Equ,
    Fill,
    Db,
    Dw,
    Ds,
    End,
    Set,
    If,
    Else,
    Endif,
    Macro,
    Endm,
    Local,
    Exitm,
    Rept,
    Include,
    Header, // other assemblers' header words, accepted and ignored
};

struct KeywordEntry {
    std::string_view key;  // lower case; directives include the point
    std::string_view help; // may be empty
    DirectiveId directive = DirectiveId::None;
};

class KeywordTable {
public:
    KeywordTable(std::span<const KeywordEntry> entries, int tokenKind, int colour)
        : entries_(entries), tokenKind_(tokenKind), colour_(colour) {}
    virtual ~KeywordTable() = default;

    virtual int GetColour() const { return colour_; }
    int GetTokenKind() const { return tokenKind_; }
    std::span<const KeywordEntry> Entries() const { return entries_; }

private:
    std::span<const KeywordEntry> entries_;
    int tokenKind_;
    int colour_;
};

// The tables; built on first use, never changed. Both directive tables are
// parts of the one directive table that the assembler reads too.
const KeywordTable& InstructionKeywords();
const KeywordTable& DirectiveKeywords();
const KeywordTable& RegisterKeywords();
// ORG EQU DB DW DS END without the point, SET IF ELSE ENDIF MACRO ENDM
// LOCAL EXITM REPT INCLUDE and other assemblers' header words; they count as
// directives only where a statement starts (see ClassifyToken), so a label
// named like one keeps its colour.
const KeywordTable& UndottedDirectiveKeywords();

// The directive that word names, letter case ignored: dotted, the word after
// the point (org for .org); undotted, a word where a statement starts (also
// the header words 8085, 8080 and EJECT, which the editor leaves uncoloured).
// None when it names none.
DirectiveId FindDirective(std::string_view word, bool dotted);

struct KeywordMatch {
    const KeywordEntry* entry = nullptr;
    std::size_t length = 0;
    int tokenKind = TK_EOL;
    int colour = KeywordColour::Normal;
};

// The first entry of table whose key equals the text at pos (case ignored)
// and is followed by the end of the line or a character that is neither a
// letter nor a digit.
KeywordMatch MatchKeyword(const KeywordTable& table, std::string_view line, std::size_t pos);

// One token of a source line, as colouring and the mini help see it.
struct TokenClass {
    std::size_t start = 0; // first character after skipped white space
    const KeywordEntry* entry = nullptr;
    std::size_t length = 0; // characters coloured as this token; may be 0
    bool continues = true;  // false: the token runs to the end of the line
    int kind = TK_EOL;
    int colour = KeywordColour::Normal;
};

TokenClass ClassifyToken(std::string_view text, std::size_t from);

// Help text of the first word of a line; none when that word is no keyword
// (a label, a comment, a number, an empty line). Registers give "".
std::optional<std::string_view> KeywordHelpText(std::string_view line);
// The same, for a kit whose interrupts are on: RIM and SIM tell their bits.
std::optional<std::string_view> KeywordHelpText(std::string_view line, bool interrupts);
