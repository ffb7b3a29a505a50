/*
 * Builds an editor index of one source text without assembling it. The constructor splits the text
 * into lines and strips a trailing carriage return from each. It then finds where each line's
 * comment starts and records every word outside quotes and comments in one flat vector, in line
 * order. From the first two words of each line it records definitions. firstWord_ marks where each
 * line's words begin in that vector, so WordAt scans only one line's slice. The queries only read
 * what the constructor built, and they compare names exactly, while EQU, SET and MACRO match
 * without case.
 */
#include "cli/lsp/SourceIndex.h"

#include "isa/Ascii.h"

namespace lsp {

namespace {

// Strings of different lengths never match, so an empty next word fails every keyword test.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii::ToLower(a[i]) != ascii::ToLower(b[i])) return false;
    return true;
}

// A comment starts at ';', '#' or '//' outside quoted text, as the
// assembler reads it.
int FindCommentStart(const std::string& line) {
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            // A quote with no partner on the line is a plain character.
            if (line.find(c, i + 1) != std::string::npos) quote = c;
            continue;
        }
        if (c == ';' || c == '#' || (c == '/' && i + 1 < line.size() && line[i + 1] == '/'))
            return static_cast<int>(i);
    }
    return static_cast<int>(line.size());
}

} // namespace

SourceIndex::SourceIndex(std::string_view text) {
    std::size_t start = 0;
    // The <= also takes the part after the last newline, so "a\nb\n" gives the lines "a", "b" and
    // "", and empty text gives one empty line.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(start, end - start));
        // Lines ending in CRLF lose the '\r', so columns and words match lines ending in LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines_.push_back(std::move(line));
        start = end + 1;
    }
    for (std::size_t n = 0; n < lines_.size(); ++n) {
        const std::string& line = lines_[n];
        const int comment = FindCommentStart(line);
        commentStart_.push_back(comment);
        // This is pushed before the line's words, so a line with no words shares its index with
        // the next line and its slice is empty.
        firstWord_.push_back(static_cast<int>(words_.size()));
        int index = 0;
        char quote = 0;
        for (int i = 0; i < comment;) {
            const char c = line[static_cast<std::size_t>(i)];
            if (quote) {
                if (c == quote) quote = 0;
                ++i;
                continue;
            }
            // A quote opens quoted text only when its partner lies before the comment; otherwise
            // it is skipped as a single character.
            if ((c == '"' || c == '\'') &&
                line.find(c, static_cast<std::size_t>(i) + 1) < static_cast<std::size_t>(comment)) {
                quote = c;
                ++i;
                continue;
            }
            // Directives keep their point (.org); numbers are words too, so
            // that 0FFh is never taken for a name.
            if (ascii::IsWordChar(c) || c == '.') {
                int j = i + 1;
                while (j < comment && ascii::IsWordChar(line[static_cast<std::size_t>(j)]))
                    ++j;
                words_.push_back(
                    {line.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(j - i)),
                     {static_cast<int>(n), i, j - i},
                     index++});
                i = j;
                continue;
            }
            ++i;
        }
        // Definitions: "name:" (label, or a constant with EQU after it),
        // "name EQU|SET|MACRO ...".
        const int first = firstWord_.back();
        const int count = static_cast<int>(words_.size()) - first;
        // Blank and comment-only lines define nothing.
        if (count == 0) continue;
        const Word& w = words_[static_cast<std::size_t>(first)];
        // Only a first word that passes IsWordStart can be a defined name.
        if (!ascii::IsWordStart(w.text[0])) continue;
        std::size_t after = static_cast<std::size_t>(w.place.column + w.place.length);
        // Blanks may stand between the name and its colon, so "loop :" is a label too.
        while (after < line.size() && ascii::IsBlank(line[after]))
            ++after;
        const bool colon = after < line.size() && line[after] == ':';
        std::string_view next;
        if (count > 1) next = words_[static_cast<std::size_t>(first) + 1].text;
        DefinitionKind kind;
        // Keywords win over the colon, so "x: EQU 5" is a Constant and "m: MACRO" is a Label,
        // since MACRO needs no colon. A line with only "start:" has an empty next word and becomes
        // a Label, while "nop" alone is skipped.
        if (EqualsNoCase(next, "equ") || EqualsNoCase(next, ".equ"))
            kind = DefinitionKind::Constant;
        else if (EqualsNoCase(next, "set") || EqualsNoCase(next, ".set"))
            kind = DefinitionKind::Variable;
        else if (!colon && (EqualsNoCase(next, "macro") || EqualsNoCase(next, ".macro")))
            kind = DefinitionKind::Macro;
        else if (colon)
            kind = DefinitionKind::Label;
        else
            continue;
        // A SET name redefined later keeps its first place as its definition.
        if (kind == DefinitionKind::Variable && Find(w.text)) continue;
        // Labels, constants and macros defined twice are all kept; Find returns only the first.
        definitions_.push_back({w.text, kind, w.place});
    }
}

const Definition* SourceIndex::Find(std::string_view name) const {
    for (const Definition& d : definitions_)
        if (d.name == name) return &d;
    return nullptr;
}

const Word* SourceIndex::WordAt(int line, int column) const {
    if (line < 0 || line >= static_cast<int>(lines_.size())) return nullptr;
    // The line's words run from its firstWord_ entry up to the next line's entry, or to the end of
    // words_ for the last line.
    const std::size_t begin = static_cast<std::size_t>(firstWord_[static_cast<std::size_t>(line)]);
    const std::size_t end =
        static_cast<std::size_t>(line) + 1 < lines_.size()
            ? static_cast<std::size_t>(firstWord_[static_cast<std::size_t>(line) + 1])
            : words_.size();
    for (std::size_t i = begin; i < end; ++i) {
        const Place& p = words_[i].place;
        // The caret just after a word still names it.
        if (column >= p.column && column <= p.column + p.length) return &words_[i];
    }
    return nullptr;
}

// The result includes the defining place itself, and names that differ in case do not match.
std::vector<Place> SourceIndex::Occurrences(std::string_view name) const {
    std::vector<Place> places;
    for (const Word& w : words_)
        if (w.text == name) places.push_back(w.place);
    return places;
}

std::vector<const Word*> SourceIndex::WordsOfLine(int line) const {
    std::vector<const Word*> words;
    if (line < 0 || line >= static_cast<int>(lines_.size())) return words;
    // The whole word list is scanned here instead of the firstWord_ slice, and the result still
    // comes out in column order.
    for (const Word& w : words_)
        if (w.place.line == line) words.push_back(&w);
    return words;
}

int SourceIndex::CommentStart(int line) const {
    // A line outside the text gives 0.
    if (line < 0 || line >= static_cast<int>(lines_.size())) return 0;
    return commentStart_[static_cast<std::size_t>(line)];
}

} // namespace lsp
