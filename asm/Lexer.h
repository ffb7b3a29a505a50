#pragma once

#include "isa/TokenKind.h"

#include <cstddef>
#include <string>
#include <string_view>

// The source text of a file run, handed out in the pieces the line buffer
// takes: at most LineMax - 1 characters, up to and including a newline.
class SourceReader {
public:
    // Sources larger than this are refused.
    static constexpr std::size_t MaxSourceBytes = 64u << 20;

    // Reads the whole file. False when the path cannot be opened or read as
    // a regular file of at most MaxSourceBytes; FailureReason() then says why.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return open_; }
    // Why the last Open failed ("No such file or directory", "Is a
    // directory", "not a regular file", ...); empty after a success.
    const std::string& FailureReason() const { return failureReason_; }
    // Copies the next piece into buffer (size bytes, terminated); false at the end.
    bool ReadLine(char* buffer, std::size_t size);

private:
    std::string text_;
    std::size_t offset_ = 0;
    bool open_ = false;
    std::string failureReason_;
};

// The line buffer, the scan position, the current token and the line counter.
class LexerBase {
public:
    static constexpr std::size_t LineMax = 1024;
    static constexpr std::size_t TokenMax = 1028;

    LexerBase();
    virtual ~LexerBase() = default;

    virtual int NextToken() { return SkipBlanks(); }
    virtual int GetToken();
    virtual std::string ErrorContext() const { return {}; }
    // True when ErrorContext() names the current line and column, which the
    // raised error then carries as its place.
    virtual bool ContextHasPlace() const { return false; }
    // Raises Diagnostic(kind, code, ErrorContext() + text).
    [[noreturn]] void Throw(int kind, int code, std::string_view text);
    // The column an error carries for a context column: one computed before
    // the line's start (a stale token length) is taken as the first column.
    static int PlaceColumn(int column) { return column < 0 ? 1 : column; }

    // Loads the next line of the reader; false at the end of the source.
    bool ReadLine(SourceReader& reader);
    // Loads one given text as the line (at most LineMax - 1 characters).
    void SetLine(std::string_view text);
    void ResetLexer();
    // 1 when a character remains on the line, 20 at its end.
    int SkipBlanks();

    int Column() const;
    int CurrentKind() const { return kind_; }
    std::string_view TokenText() const { return {token_, tokenLength_}; }
    int LineCounter() const { return lineCounter_; }

protected:
    void SetToken(const char* begin, std::size_t length);

    char line_[LineMax];
    const char* scan_ = nullptr; // none: the current line is used up
    int kind_ = TK_NONE;
    char token_[TokenMax];
    std::size_t tokenLength_ = 0;
    int lineCounter_ = 1;
};

// The tokenizer proper. Whether a word is a mnemonic is asked of the subclass.
class Lexer : public LexerBase {
public:
    int NextToken() override;
    // "Line - %d, Column %d"
    std::string ErrorContext() const override;
    bool ContextHasPlace() const override { return true; }
    virtual bool IsMnemonic(std::string_view word) = 0;

protected:
    // Number scan at the current character: its kind (the radix: 16, 10, 8
    // or 2), or 0 for no number.
    int ScanNumber();
};
