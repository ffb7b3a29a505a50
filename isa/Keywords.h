#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

// Keyword tables of the source editor: instruction mnemonics and directives
// with a one-line help text each, and the register names. They drive the
// colouring of source lines and the mini help; the assembler has its own
// lookups.

// Token kinds and colour indices that colouring assigns.
namespace KeywordColour {
constexpr int Background = 0;
constexpr int Normal = 2;
constexpr int Mnemonic = 6;
constexpr int Comment = 7;
constexpr int Register = 8;
constexpr int Directive = 11;
constexpr int UnknownDirective = 13;
} // namespace KeywordColour

namespace KeywordKind {
constexpr int EndOfLine = 20; // also "anything else" in a classification
constexpr int Comment = 21;
constexpr int Mnemonic = 50;
constexpr int Directive = 51;
constexpr int Register = 52;
} // namespace KeywordKind

struct KeywordEntry {
    std::string_view key;  // lower case; directives include the point
    std::string_view help; // may be empty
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

// The three tables; built on first use, never changed.
const KeywordTable& InstructionKeywords();
const KeywordTable& DirectiveKeywords();
const KeywordTable& RegisterKeywords();
// ORG EQU DB DW DS END without the point, SET IF ELSE ENDIF MACRO ENDM
// LOCAL EXITM REPT INCLUDE and other assemblers' header words; they count as
// directives only where a statement starts (see ClassifyToken), so a label
// named like one keeps its colour.
const KeywordTable& UndottedDirectiveKeywords();

struct KeywordMatch {
    const KeywordEntry* entry = nullptr;
    std::size_t length = 0;
    int tokenKind = KeywordKind::EndOfLine;
    int colour = KeywordColour::Normal;
};

// The first entry of table whose key equals the text at pos (case ignored)
// and is followed by the end of the line or a character that is neither a
// letter nor a digit.
KeywordMatch MatchKeyword(const KeywordTable& table, std::string_view line, std::size_t pos);

// One token of a source line, as colouring and the mini help see it.
struct TokenClass {
    std::size_t start = 0;             // first character after skipped white space
    const KeywordEntry* entry = nullptr;
    std::size_t length = 0;            // characters coloured as this token; may be 0
    bool continues = true;             // false: the token runs to the end of the line
    int kind = KeywordKind::EndOfLine;
    int colour = KeywordColour::Normal;
};

TokenClass ClassifyToken(std::string_view text, std::size_t from);

// Help text of the first word of a line; none when that word is no keyword
// (a label, a comment, a number, an empty line). Registers give "".
std::optional<std::string_view> KeywordHelpText(std::string_view line);
// The same, for a kit whose interrupts are on: RIM and SIM tell their bits.
std::optional<std::string_view> KeywordHelpText(std::string_view line, bool interrupts);
