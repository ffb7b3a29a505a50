/*
 * Tests for Lexer, driven through TestLex, a subclass that decides which words count as mnemonics.
 * Lines go in through SetLine, or from a file through ReadLine and SourceReader, and GetToken
 * pulls one token at a time. After each GetToken, CurrentKind, TokenText and Column describe the
 * token just read, so the tables check all four together. Bad input surfaces as a Diagnostic
 * thrown from GetToken, with the line and column put in front of its text. LineCounter starts at 1
 * and moves on each time an end of line is reported.
 */
#include "asm/Lexer.h"
#include "diag/Diagnostic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// The lexer alone, with a few words taken for mnemonics.
class TestLex : public Lexer {
public:
    // Only mvi, mov and call count as mnemonics. A word written directly before ':' gets the same
    // kind either way: 26 for both "loop:" and "call:".
    bool IsMnemonic(std::string_view word) override {
        return word == "mvi" || word == "mov" || word == "call";
    }
};

// One expected GetToken result: its kind, its text and the column the lexer reports for it.
struct Tok {
    int kind;
    std::string text;
    int column;
};

struct LexCase {
    const char* line;
    std::vector<Tok> tokens; // up to and including end of line
};

// In hex, only the digits are kept ("0FFh" gives FF, "0x1f" gives 1f, a bare "0x" gives an empty
// text), and a leading zero before decimal digits is dropped ("05" gives 5 at column 2). "FFh" and
// "0X1F" are not hex, since one starts with a letter and the other has a capital X. A dot word
// loses its dot, and ".db2" splits into db and 2. The last token of a row keeps the previous text
// and has column 0.
const LexCase kTokenCases[] = {
    {"mvi a,0", {{50, "mvi", 1}, {22, "a", 5}, {25, ",", 6}, {10, "0", 7}, {20, "0", 0}}},
    {"05", {{10, "5", 2}, {20, "5", 0}}},
    {"0,", {{10, "0", 1}, {25, ",", 2}}},
    {"00h 0h 0H", {{16, "0", 3}, {16, "0", 6}, {16, "0", 9}}},
    {"0FFh", {{16, "FF", 3}, {20, "FF", 0}}},
    {"0x1f,0x", {{16, "1f", 3}, {25, ",", 5}, {16, "", 8}}},
    {"0x12 ;x", {{16, "12", 3}, {21, ";x", 6}}},
    {"0x12#", {{16, "12", 3}, {21, "#", 5}}},
    {"FFh 12 0ah", {{22, "FFh", 1}, {10, "12", 5}, {16, "a", 10}}},
    {"0X1F", {{10, "0", 1}, {22, "X1F", 2}}},
    {"loop: loop :", {{26, "loop", 2}, {22, "loop", 7}, {24, ":", 12}}},
    {"call: call", {{26, "call", 2}, {50, "call", 7}}},
    {"_start my_label x1", {{22, "_start", 1}, {22, "my_label", 8}, {22, "x1", 17}}},
    {".ORG .", {{51, "ORG", 2}, {51, "", 7}}},
    {".db2", {{51, "db", 2}, {10, "2", 4}}},
    {"  ; a remark", {{21, "; a remark", 3}, {20, "; a remark", 0}}},
    {"# hash", {{21, "# hash", 1}}},
    {"\t mov\tb , c\r\n",
     {{50, "mov", 3}, {22, "b", 7}, {25, ",", 9}, {22, "c", 11}, {20, "c", 0}}},
    {"", {{20, "", 0}}},
};

// A fresh TestLex for each row. Rows may stop before the end of the line, and only the tokens
// listed are checked.
TEST(Lexer, TokenKindsTextsAndColumns) {
    for (const auto& c : kTokenCases) {
        SCOPED_TRACE(c.line);
        TestLex lex;
        lex.SetLine(c.line);
        for (const auto& t : c.tokens) {
            EXPECT_EQ(lex.GetToken(), t.kind) << t.text;
            EXPECT_EQ(lex.CurrentKind(), t.kind);
            EXPECT_EQ(lex.TokenText(), t.text);
            EXPECT_EQ(lex.Column(), t.column) << t.text;
        }
    }
}

struct LexErrorCase {
    const char* line;
    int code;
    const char* message; // behind the lexer's own context
};

// Each line is read up to its end of line. Lexer messages put "Line - 1, Column N" straight before
// the text, with no space after the number.
TEST(Lexer, BadNumbersAndCharactersRaise) {
    const LexErrorCase cases[] = {
        {"0x1Fh", ErrCode::IllegalHexNumber, "Line - 1, Column 3Illegal Hexadecimal number"},
        {"0x1:", ErrCode::IllegalHexNumber, "Line - 1, Column 3Illegal Hexadecimal number"},
        {"  0xg", ErrCode::IllegalHexNumber, "Line - 1, Column 5Illegal Hexadecimal number"},
        {"12ab", ErrCode::IllegalDecimalNumber, "Line - 1, Column 1Illegal Decimal number"},
        {"0b", ErrCode::IllegalDecimalNumber, "Line - 1, Column 2Illegal Decimal number"},
        // The token text is still that of the comma when the minus is met.
        {"a,-1", ErrCode::SyntaxError, "Line - 1, Column 2NextToken : Syntax Error"},
        {"'", ErrCode::SyntaxError, "Line - 1, Column 1NextToken : Syntax Error"},
        {"(", ErrCode::SyntaxError, "Line - 1, Column 1NextToken : Syntax Error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TestLex lex;
        lex.SetLine(c.line);
        try {
            while (lex.GetToken() != TK_EOL) {
            }
            ADD_FAILURE() << "no error";
        } catch (const Diagnostic& e) {
            EXPECT_EQ(e.GetKind(), 1);
            EXPECT_EQ(e.GetCode(), c.code);
            EXPECT_EQ(e.GetMessage(), c.message);
        }
    }
}

// Trace: the counter is 1 before any line. The empty line's end makes it 2. The comment token
// leaves it at 2, and that line's end makes it 3.
TEST(Lexer, LineCounterAdvancesAtEveryEndOfLine) {
    TestLex lex;
    EXPECT_EQ(lex.LineCounter(), 1);
    lex.SetLine("");
    EXPECT_EQ(lex.GetToken(), TK_EOL);
    EXPECT_EQ(lex.LineCounter(), 2);
    lex.SetLine("; only a remark");
    EXPECT_EQ(lex.GetToken(), TK_COMMENT);
    EXPECT_EQ(lex.LineCounter(), 2);
    EXPECT_EQ(lex.GetToken(), TK_EOL);
    EXPECT_EQ(lex.LineCounter(), 3);
    // A used-up line keeps reporting its end, and each report counts.
    EXPECT_EQ(lex.GetToken(), TK_EOL);
    EXPECT_EQ(lex.LineCounter(), 4);
}

// 1500 letters then "b": ReadLine hands over 1023 letters, then the remaining 477, then "b". Each
// piece is one identifier followed by its end, so three ends take the counter from 1 to 4.
TEST(Lexer, LongPhysicalLinesArriveInPiecesOf1023) {
    const std::string path = testing::TempDir() + "lex_long.85";
    {
        std::FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        const std::string longLine(1500, 'a');
        std::fputs((longLine + "\nb\n").c_str(), f);
        std::fclose(f);
    }
    SourceReader reader;
    ASSERT_TRUE(reader.Open(path));
    TestLex lex;
    std::vector<std::size_t> lengths;
    while (lex.ReadLine(reader)) {
        ASSERT_EQ(lex.GetToken(), TK_IDENTIFIER);
        lengths.push_back(lex.TokenText().size());
        EXPECT_EQ(lex.GetToken(), TK_EOL);
    }
    EXPECT_EQ(lengths, (std::vector<std::size_t>{1023, 477, 1}));
    EXPECT_EQ(lex.LineCounter(), 4);
    // A directory path makes Open return false.
    EXPECT_FALSE(SourceReader().Open(testing::TempDir())); // a folder is no source
}
} // namespace
