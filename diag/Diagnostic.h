#pragma once

#include <string>

// The one exception type of the system: assembler errors, machine stops,
// debug-information and device failures. Raised by value, caught by reference.
class Diagnostic {
public:
    // Kinds.
    static constexpr int KindStop = 0;  // stop or notice
    static constexpr int KindError = 1; // error
    static constexpr int KindEnd = 2;   // end of source

    Diagnostic();
    // An error without a source place: line and column are -1.
    Diagnostic(int kind, int code, std::string message);
    // An error at a source place, set by the raiser that knows it; the message
    // is never searched for one (a file name may hold "Line9").
    Diagnostic(int kind, int code, std::string message, int line, int column);
    virtual ~Diagnostic() = default;

    const std::string& GetMessage() const { return message_; }
    int GetCode() const { return code_; }
    int GetKind() const { return kind_; }
    // -1 when the error has no source place.
    int GetLine() const { return line_; }
    int GetColumn() const { return column_; }
    bool IsError() const { return error_; }

private:
    int line_ = -1;
    int column_ = -1;
    std::string message_;
    int code_ = 0;
    int kind_ = 0;
    bool error_ = false;
};

// Codes of the one code table; the texts live next to their raisers.
namespace ErrCode {
constexpr int IllegalInstruction = 1;
constexpr int IllegalDirective = 2;
constexpr int IllegalRegister = 3;
constexpr int IllegalHexNumber = 7;
constexpr int IllegalDecimalNumber = 8;
constexpr int ByteTooLarge = 9;
constexpr int IllegalRst = 10;
constexpr int BadSystemCall = 11;
constexpr int StepOutDone = 12;
constexpr int DuplicateSymbol = 13;
constexpr int UnresolvedSymbol = 14;
constexpr int SyntaxError = 15;
constexpr int ExpectingNumber = 16;
constexpr int ExpectingIdentifier = 18;
constexpr int ExpectingComma = 19;
constexpr int EmptyFileName = 21;
constexpr int CannotOpenFile = 22;
constexpr int SymbolTableOverflow = 23;
constexpr int DirectiveUnreachable = 24;
constexpr int ParserUnknown = 25;
constexpr int IllegalLedData = 26;
constexpr int Breakpoint = 27;
constexpr int Halt = 28;
constexpr int SerialOpen = 29;
constexpr int SerialTransfer = 30;
constexpr int PrintFailed = 32;
constexpr int NoSourceLine = 33;
constexpr int EndOfFile = 35;
constexpr int BadHexFile = 40; // an Intel HEX file that cannot be loaded
} // namespace ErrCode
