/*
 * Checks the assembler's keyword tables and the lookups built on them. MatchKeyword matches one
 * table's words at a given position. ClassifyToken cuts one token from a position with a kind, a
 * colour and an entry. KeywordHelpText picks help text from a line's first word, and FindDirective
 * maps a word to a DirectiveId. The tests pin the tables' contents and order, the fixed kind and
 * colour numbers, the word-boundary and case rules, and where undotted and textbook directive
 * words count as directives. ClassifyToken cases pass the end of the previous token as the next
 * start, as a caller walking a line would.
 */
#include "isa/Keywords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

namespace {

// One MatchKeyword probe: the line, the position to match at, and the key the match must report.
struct MatchCase {
    const char* line;
    std::size_t pos;
    const char* expectedKey; // nullptr: no entry
};

// A hit must carry the table's own token kind and colour and a length equal to the key's, so "MVI
// a, 5" gives key "mvi" with length 3. A miss must come back fully empty: no entry, length 0,
// TK_EOL and the Normal colour.
void ExpectMatch(const KeywordTable& table, const MatchCase& c) {
    // Names the line and position in any failure, since callers run this over a whole array of
    // cases.
    SCOPED_TRACE(std::string("line \"") + c.line + "\" at " + std::to_string(c.pos));
    const KeywordMatch m = MatchKeyword(table, c.line, c.pos);
    if (!c.expectedKey) {
        EXPECT_EQ(m.entry, nullptr);
        EXPECT_EQ(m.length, 0u);
        EXPECT_EQ(m.tokenKind, TK_EOL);
        EXPECT_EQ(m.colour, KeywordColour::Normal);
        return;
    }
    // ASSERT rather than EXPECT, because the next check reads through the entry pointer.
    ASSERT_NE(m.entry, nullptr);
    EXPECT_EQ(m.entry->key, c.expectedKey);
    EXPECT_EQ(m.length, std::string_view(c.expectedKey).size());
    EXPECT_EQ(m.tokenKind, table.GetTokenKind());
    EXPECT_EQ(m.colour, table.GetColour());
}

// Token kinds are shared with the assembler's lexer and colours index the
// editor's colour scheme, so their numbers are fixed.
TEST(Keywords, KindAndColourNumbers) {
    EXPECT_EQ(TK_EOL, 20);
    EXPECT_EQ(TK_COMMENT, 21);
    EXPECT_EQ(TK_MNEMONIC, 50);
    EXPECT_EQ(TK_DIRECTIVE, 51);
    EXPECT_EQ(TK_REGISTER, 52);
    EXPECT_EQ(KeywordColour::Background, 0);
    EXPECT_EQ(KeywordColour::Normal, 2);
    EXPECT_EQ(KeywordColour::Mnemonic, 6);
    EXPECT_EQ(KeywordColour::Comment, 7);
    EXPECT_EQ(KeywordColour::Register, 8);
    EXPECT_EQ(KeywordColour::Directive, 11);
    EXPECT_EQ(KeywordColour::UnknownDirective, 13);
}

TEST(Keywords, TablesHoldTheirWordsInOrderWithKindAndColour) {
    // Only the count and the two ends of the instruction table are checked here, not the order
    // between them.
    EXPECT_EQ(InstructionKeywords().Entries().size(), 80u);
    EXPECT_EQ(InstructionKeywords().GetTokenKind(), TK_MNEMONIC);
    EXPECT_EQ(InstructionKeywords().GetColour(), KeywordColour::Mnemonic);
    EXPECT_EQ(InstructionKeywords().Entries().front().key, "aci");
    EXPECT_EQ(InstructionKeywords().Entries().back().key, "xthl");

    // The directive keys keep their leading point and a fixed order that is not alphabetical, so
    // each position is checked.
    const auto directives = DirectiveKeywords().Entries();
    const char* directiveOrder[] = {".dw", ".db", ".equ", ".begin", ".org", ".fill", ".end"};
    // ASSERT so that the loop below cannot index past the end of directiveOrder.
    ASSERT_EQ(directives.size(), std::size(directiveOrder));
    for (std::size_t i = 0; i < directives.size(); ++i)
        EXPECT_EQ(directives[i].key, directiveOrder[i]);
    EXPECT_EQ(DirectiveKeywords().GetTokenKind(), TK_DIRECTIVE);
    EXPECT_EQ(DirectiveKeywords().GetColour(), KeywordColour::Directive);

    const auto registers = RegisterKeywords().Entries();
    const char* registerOrder[] = {"a", "b", "c", "d", "e", "h", "l", "m", "sp", "psw"};
    ASSERT_EQ(registers.size(), std::size(registerOrder));
    for (std::size_t i = 0; i < registers.size(); ++i) {
        EXPECT_EQ(registers[i].key, registerOrder[i]);
        // Register entries carry no help; KeywordHelpText gives an empty string for them, which
        // clears the help pane.
        EXPECT_TRUE(registers[i].help.empty());
    }
    EXPECT_EQ(RegisterKeywords().GetTokenKind(), TK_REGISTER);
    EXPECT_EQ(RegisterKeywords().GetColour(), KeywordColour::Register);
}

TEST(Keywords, EveryInstructionHasAUniqueLowerCaseKeyAndAHelpText) {
    std::set<std::string_view> seen;
    for (const KeywordEntry& e : InstructionKeywords().Entries()) {
        // The second member of insert's result is false when the key is already in the set, so any
        // duplicate key fails here.
        EXPECT_TRUE(seen.insert(e.key).second) << e.key;
        // Only the letters a to z pass, so a key holding a capital, a digit or a point fails.
        for (char c : e.key)
            EXPECT_TRUE(c >= 'a' && c <= 'z') << e.key;
        EXPECT_FALSE(e.help.empty()) << e.key;
    }
}

TEST(Keywords, OwnHelpTextsFollowTheHouseForm) {
    // Two blanks, the mnemonic in capitals, then operation and flags after colons.
    for (const char* key : {"adi", "cm", "sbb"}) {
        // The bare mnemonic serves as the whole line. Its help must start with two blanks, the
        // mnemonic in capitals and a blank, so "adi" must begin with "  ADI ", and it must hold at
        // least two colons.
        const auto help = KeywordHelpText(key);
        ASSERT_TRUE(help.has_value()) << key;
        std::string upper = std::string("  ") + key;
        // The cast to unsigned char keeps std::toupper defined for bytes above 0x7F.
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The extra character takes in the blank after the mnemonic, so help for "cm" cannot pass
        // by starting with "  CMA".
        EXPECT_EQ(help->substr(0, upper.size() + 1), upper + " ") << *help;
        EXPECT_GE(std::count(help->begin(), help->end(), ':'), 2) << *help;
    }
}

TEST(Keywords, MatchKeywordFollowsWordBoundaryAndCaseRules) {
    // A match needs the whole key at the exact position, in any case, and no letter right after
    // it. "cma" therefore rejects "cm", and "movx" rejects "mov", while an underscore or comma
    // ends the word. A key longer than the rest of the line, or a position past its end, gives no
    // match.
    const MatchCase instructions[] = {
        {"MVI a, 5", 0, "mvi"}, {"cma", 0, "cma"}, // cm must not swallow cma
        {"cm 2000h", 0, "cm"},  {"movx a,b", 0, nullptr},
        {"mov_x", 0, "mov"},                             // underscore ends a keyword
        {"  add b", 2, "add"},  {"  add b", 0, nullptr}, // no skipping of blanks here
        {"jnz", 0, "jnz"},      {"jn", 0, nullptr}, // a key never matches past the end of the line
        {"Push,", 0, "push"},   {"x in", 2, "in"},
        {"x in", 9, nullptr}, // position beyond the line
        {"", 0, nullptr},
    };
    for (const auto& c : instructions)
        ExpectMatch(InstructionKeywords(), c);

    // ".orgx" fails because a letter follows ".org", and ".e" is shorter than any directive key.
    const MatchCase directives[] = {
        {".ORG 2000h", 0, ".org"}, {".orgx 5", 0, nullptr}, {".end", 0, ".end"},
        {".equ x, 1", 0, ".equ"},  {".e", 0, nullptr},
    };
    for (const auto& c : directives)
        ExpectMatch(DirectiveKeywords(), c);

    // In "hl" the "h" is followed by a letter, so it does not match. In "h,l" from position 2, the
    // lone "l" does.
    const MatchCase registers[] = {
        {"sp", 0, "sp"}, {"PSW", 0, "psw"}, {"s", 0, nullptr}, {"h,l", 2, "l"}, {"hl", 0, nullptr},
    };
    for (const auto& c : registers)
        ExpectMatch(RegisterKeywords(), c);
}

TEST(Keywords, NonAsciiBytesEndAKeyword) {
    // Appends a byte above 0x7F after "mov". It is not taken as part of the word, so "mov" still
    // matches with length 3.
    const std::string line = std::string("mov") + static_cast<char>(0xE9);
    ExpectMatch(InstructionKeywords(), {line.c_str(), 0, "mov"});
}

// Expected ClassifyToken result from position from. The start is where the token begins after
// blanks. The kind, colour and entry key (nullptr when none) describe what was found.
struct ClassifyCase {
    const char* text;
    std::size_t from;
    std::size_t start;
    std::size_t length;
    // False when the token runs to the end of the line, as a comment does, or a directive together
    // with its operands.
    bool continues;
    int kind;
    int colour;
    const char* key; // entry key or nullptr
};

TEST(Keywords, ClassifyTokenCutsEachKindOfToken) {
    namespace Colour = KeywordColour;
    // For "    mvi a, 0ffh ; load", a walk from 0 skips four blanks to "mvi" (start 4, length 3).
    // From 7 it finds register "a" at 8. From 9 the comma gives an empty token at 9. From 10 it
    // finds the plain word "0ffh" at 11, length 4. From 15 the comment runs from 16 to the end. A
    // known directive is coloured to the end of the line, comment included, while an unknown
    // dotted word gets UnknownDirective with no entry. "add_x:" splits into mnemonic "add", plain
    // "_x" and an empty token at the colon.
    const ClassifyCase cases[] = {
        {"    mvi a, 0ffh ; load", 0, 4, 3, true, TK_MNEMONIC, Colour::Mnemonic, "mvi"},
        {"    mvi a, 0ffh ; load", 7, 8, 1, true, TK_REGISTER, Colour::Register, "a"},
        // the comma
        {"    mvi a, 0ffh ; load", 9, 9, 0, true, TK_EOL, Colour::Normal, nullptr},
        {"    mvi a, 0ffh ; load", 10, 11, 4, true, TK_EOL, Colour::Normal, nullptr},
        {"    mvi a, 0ffh ; load", 15, 16, 6, false, TK_COMMENT, Colour::Comment, nullptr},
        {".ORG 2000h ; start", 0, 0, 18, false, TK_DIRECTIVE, Colour::Directive, ".org"},
        {".orgx 5", 0, 0, 7, false, TK_EOL, Colour::UnknownDirective, nullptr},
        {"add_x:", 0, 0, 3, true, TK_MNEMONIC, Colour::Mnemonic, "add"},
        {"add_x:", 3, 3, 2, true, TK_EOL, Colour::Normal, nullptr},
        {"add_x:", 5, 5, 0, true, TK_EOL, Colour::Normal, nullptr},
        {"main", 0, 0, 4, true, TK_EOL, Colour::Normal, nullptr},
        {"\tin:", 0, 1, 2, true, TK_MNEMONIC, Colour::Mnemonic, "in"},
        // only blanks: start is the end
        {"   ", 0, 3, 0, true, TK_EOL, Colour::Normal, nullptr},
        {"", 0, 0, 0, true, TK_EOL, Colour::Normal, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" from " + std::to_string(c.from));
        const TokenClass r = ClassifyToken(c.text, c.from);
        EXPECT_EQ(r.start, c.start);
        EXPECT_EQ(r.length, c.length);
        EXPECT_EQ(r.continues, c.continues);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.colour, c.colour);
        // The entry is checked only where a key is expected; everywhere else it must be null.
        if (c.key) {
            ASSERT_NE(r.entry, nullptr);
            EXPECT_EQ(r.entry->key, c.key);
        } else {
            EXPECT_EQ(r.entry, nullptr);
        }
    }
}

// ORG EQU DB DW DS END without the point are directives where a statement
// starts (first, or after a label; EQU after a bare name) and coloured to the
// end of the line like dotted ones; elsewhere they are plain words.
TEST(Keywords, UndottedDirectivesOnlyWhereAStatementStarts) {
    struct Case {
        const char* text;
        std::size_t from;
        const char* key; // nullptr: a plain word
    };
    // "COUNT EQU 5" from 5 counts, because EQU may follow a bare name; "COUNT DB 5" does not,
    // because no other word may. After one label ("tmp:", "bcd:", "t:", "buf:") any of the words
    // counts. After two labels ("a: b: ds 3") it does not. "db:" is itself a label, and "ds_x" and
    // "dbx" are other words.
    const Case cases[] = {
        {"        ORG 2000H ; start", 0, "org"},
        {"END", 0, "end"},
        {"COUNT EQU 5", 5, "equ"},
        {"tmp: equ 39h", 4, "equ"},
        {"bcd:\tdb 23h", 4, "db"},
        {"t: Dw 1", 2, "dw"},
        {"buf:  DS 8", 5, "ds"},
        {"db: nop", 0, nullptr},     // a label named like the word
        {"  lxi h, db", 8, nullptr}, // an operand
        {"COUNT DB 5", 5, nullptr},  // only EQU follows a bare name
        {"a: b: ds 3", 5, nullptr},
        {"ds_x", 0, nullptr},
        {"dbx 1", 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" from " + std::to_string(c.from));
        const TokenClass r = ClassifyToken(c.text, c.from);
        const std::string_view text = c.text;
        // The expected start is found by skipping blanks and tabs from the given position, so
        // every case also checks that skip.
        const std::size_t start = text.find_first_not_of(" \t", c.from);
        EXPECT_EQ(r.start, start);
        if (c.key) {
            ASSERT_NE(r.entry, nullptr);
            EXPECT_EQ(r.entry->key, c.key);
            // A directive covers the rest of the line: "        ORG 2000H ; start" starts at 8 and
            // has length 25 - 8 = 17.
            EXPECT_EQ(r.length, text.size() - start);
            EXPECT_FALSE(r.continues);
            EXPECT_EQ(r.kind, TK_DIRECTIVE);
            EXPECT_EQ(r.colour, KeywordColour::Directive);
        } else {
            EXPECT_EQ(r.entry, nullptr);
            EXPECT_EQ(r.colour, KeywordColour::Normal);
            EXPECT_TRUE(r.continues);
        }
    }

    // Maps a missing help text to "?" so that "no help" can be compared as a string.
    const auto help = [](const char* line) {
        return std::string(KeywordHelpText(line).value_or("?"));
    };
    EXPECT_EQ(help("COUNT EQU 5"),
              " Directive : <identifier> EQU <value>:  Assign a value to an identifier");
    EXPECT_EQ(help("tmp: equ 39h"), help("COUNT EQU 5"));
    // The undotted word has its own text, naming ORG without the point, unlike the ".org" help
    // checked in the next test.
    EXPECT_EQ(help("\torg 2000h"),
              " Directive : ORG <word>:  The next instruction is placed at this address");
    EXPECT_EQ(
        help("  DB 'HI', 0"),
        " Directive : DB <byte>, 'text', ...:  Store bytes and strings at the location counter");
    EXPECT_EQ(
        help("END"),
        " Directive: END : logical end of file.  The assembler will stop parsing at this point.");
    // Like an instruction after a label, a DB after one shows no help.
    EXPECT_EQ(help("bcd: db 23h"), "?");
    // A label named "db" takes no help from the following nop, and EQU after two bare words is not
    // a directive, so neither line gets help.
    EXPECT_EQ(help("db: nop"), "?");
    EXPECT_EQ(help("x y equ 1"), "?");
}

TEST(Keywords, HelpTextComesFromTheFirstWordOnly) {
    // Leading blanks are skipped and only the first word is looked up, so the operand "psw" has no
    // effect.
    EXPECT_EQ(
        KeywordHelpText("    push psw").value_or("?"),
        "  PUSH Reg-Pair : Push register pair onto stack :  PUSH H, PUSH SP, PUSH PSW are valid.");
    EXPECT_EQ(KeywordHelpText(".Org 2000h").value_or("?"),
              " Directive : .org <word>:  The next instruction is placed at this address");
    EXPECT_EQ(KeywordHelpText("psw").value_or("?"), ""); // registers empty the pane
    // No help when the first word is a label, a comment, a number, an unknown directive, or when
    // the line is empty.
    EXPECT_FALSE(KeywordHelpText("loop: dcr b").has_value());
    EXPECT_FALSE(KeywordHelpText("; mov a,b").has_value());
    EXPECT_FALSE(KeywordHelpText("12 mov").has_value());
    EXPECT_FALSE(KeywordHelpText(".bogus").has_value());
    EXPECT_FALSE(KeywordHelpText("").has_value());
}

} // namespace

TEST(Keywords, RimAndSimHelpTellsTheirBitsOnlyWithInterruptsOn) {
    for (const char* line : {"  rim", "sim ; unmask"}) {
        // The second argument turns on the interrupt form of the help. Passing false must give the
        // same text as the one-argument call.
        const auto off = KeywordHelpText(line, false);
        const auto on = KeywordHelpText(line, true);
        ASSERT_TRUE(off && on) << line;
        EXPECT_EQ(*off, *KeywordHelpText(line));
        EXPECT_NE(off->find("NOT IMPLEMENTED"), std::string_view::npos);
        EXPECT_EQ(on->find("NOT IMPLEMENTED"), std::string_view::npos);
        EXPECT_NE(on->find("M7.5 M6.5 M5.5"), std::string_view::npos);
    }
    // Other instructions get the same help whatever the flag.
    EXPECT_EQ(*KeywordHelpText("mov a,b", true), *KeywordHelpText("mov a,b"));
}

namespace {

// Words of textbook sources: directives where a statement starts, labels
// elsewhere; // starts a comment.
TEST(Keywords, TextbookWordsAreDirectivesOnlyWhereAStatementStarts) {
    struct Case {
        const char* line;
        std::size_t from;
        int kind;
    };
    // "X       SET X+1" from 1 finds SET after the bare name X. "DELAY   MACRO n" from 5 likewise
    // finds MACRO. In "        mvi a,5 // five" the walk from 15 starts at 16, where "//" begins a
    // comment. "if:" is a label, and "set" after jmp is an operand.
    const Case cases[] = {
        {"X       SET X+1", 1, TK_DIRECTIVE},
        {"        IF DEBUG", 0, TK_DIRECTIVE},
        {"        endif", 0, TK_DIRECTIVE},
        {"DELAY   MACRO n", 5, TK_DIRECTIVE},
        {"        REPT 3", 0, TK_DIRECTIVE},
        {"        include \"lib.inc\"", 0, TK_DIRECTIVE},
        {"        cpu \"8085.tbl\"", 0, TK_DIRECTIVE},
        {"if:     nop", 0, TK_EOL},      // a label named if
        {"        jmp set", 11, TK_EOL}, // an operand named set
        {"        mvi a,5 // five", 15, TK_COMMENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ClassifyToken(c.line, c.from).kind, c.kind);
    }
    // These cases only check that each help text names its word somewhere.
    const std::pair<const char*, const char*> helps[] = {
        {"X SET 1", "SET"},
        {"DELAY MACRO n", "MACRO"},
        {"        LOCAL wait", "LOCAL"},
        {"        EXITM", "EXITM"},
        {"        INCLUDE x.inc", "INCLUDE"},
        {"        ELSE", "ELSE"},
        {"        TITLE 'x'", "TITLE"},
    };
    for (const auto& [line, word] : helps) {
        SCOPED_TRACE(line);
        const auto help = KeywordHelpText(line);
        ASSERT_TRUE(help.has_value());
        EXPECT_NE(help->find(word), std::string_view::npos) << *help;
    }
}

} // namespace

// One table answers the editor and the assembler: every word the editor
// colours as a directive names one for the assembler, in the same form.
TEST(Keywords, FindDirectiveReadsTheEditorsTables) {
    for (const KeywordEntry& e : DirectiveKeywords().Entries()) {
        SCOPED_TRACE(e.key);
        // A dotted key is looked up without its point, with dotted set to true, so ".org" is
        // looked up as "org".
        ASSERT_EQ(e.key.front(), '.');
        EXPECT_NE(e.directive, DirectiveId::None);
        EXPECT_EQ(FindDirective(e.key.substr(1), true), e.directive);
    }
    for (const KeywordEntry& e : UndottedDirectiveKeywords().Entries()) {
        SCOPED_TRACE(e.key);
        EXPECT_NE(e.directive, DirectiveId::None);
        // Undotted keys are looked up as they stand, with dotted set to false.
        EXPECT_EQ(FindDirective(e.key, false), e.directive);
    }
    for (const KeywordEntry& e : InstructionKeywords().Entries())
        EXPECT_EQ(e.directive, DirectiveId::None) << e.key;
}

TEST(Keywords, FindDirectiveFormsCaseAndAssemblerOnlyWords) {
    struct Case {
        const char* word;
        bool dotted;
        DirectiveId id;
    };
    // The lookup ignores case and takes only whole words, so "orgx" and "or" give None. Some words
    // exist in one form only: "fill" only dotted, "DS" only undotted, "begin" never undotted.
    // Header words give Header only in the undotted form.
    const Case cases[] = {
        {"ORG", true, DirectiveId::Org},
        {"Org", false, DirectiveId::Org},
        {"fill", true, DirectiveId::Fill},
        {"fill", false, DirectiveId::None},
        {"begin", false, DirectiveId::None},
        {"ds", true, DirectiveId::None},
        {"DS", false, DirectiveId::Ds},
        {"Include", false, DirectiveId::Include},
        {"endif", false, DirectiveId::Endif},
        {"org", false, DirectiveId::Org},
        {"orgx", true, DirectiveId::None},
        {"or", true, DirectiveId::None},
        {"", true, DirectiveId::None},
        {"", false, DirectiveId::None},
        // Header words the assembler skips but the editor leaves uncoloured.
        {"EJECT", false, DirectiveId::Header},
        {"8085", false, DirectiveId::Header},
        {"8080", false, DirectiveId::Header},
        {"eject", true, DirectiveId::None},
        {"8086", false, DirectiveId::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word) + (c.dotted ? " dotted" : " undotted"));
        EXPECT_EQ(FindDirective(c.word, c.dotted), c.id);
    }
    // Header words are known to FindDirective, but ClassifyToken does not colour them as
    // directives.
    for (const char* word : {"        eject", "8085"}) {
        SCOPED_TRACE(word);
        EXPECT_NE(ClassifyToken(word, 0).kind, TK_DIRECTIVE);
    }
}
