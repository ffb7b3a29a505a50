#pragma once

#include <string>
#include <string_view>
#include <vector>

// What an editor needs to know of a source text without assembling it: the
// names it defines (labels, EQU and SET names, macros) and where every word
// stands, outside comments and quoted text.
namespace lsp {

enum class DefinitionKind { Label, Constant, Variable, Macro };

struct Place {
    int line = 0;   // 0-based
    int column = 0; // 0-based, in characters (bytes) of the line
    int length = 0;
};

struct Definition {
    std::string name;
    DefinitionKind kind = DefinitionKind::Label;
    Place place;
};

struct Word {
    std::string text;
    Place place;
    int indexOnLine = 0; // 0 for the line's first word
};

class SourceIndex {
public:
    explicit SourceIndex(std::string_view text);

    const std::vector<std::string>& Lines() const { return lines_; }
    const std::vector<Definition>& Definitions() const { return definitions_; }
    // The first definition of name (names compare exactly), or nullptr.
    const Definition* Find(std::string_view name) const;
    // The word under (line, column); nullptr between words or in a comment.
    const Word* WordAt(int line, int column) const;
    // Every place where name stands as a word.
    std::vector<Place> Occurrences(std::string_view name) const;
    // The words of one line, in order.
    std::vector<const Word*> WordsOfLine(int line) const;
    // The column where the line's comment starts (its length when none).
    int CommentStart(int line) const;

private:
    std::vector<std::string> lines_;
    std::vector<Definition> definitions_;
    std::vector<Word> words_;
    std::vector<int> firstWord_; // per line, index into words_
    std::vector<int> commentStart_;
};

} // namespace lsp
