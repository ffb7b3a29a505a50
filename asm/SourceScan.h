#pragma once

#include "isa/Ascii.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Scanning of source lines, shared by the assembler's parts (the statement
// parser, the encoder, the expression reader, the directives and the macro
// expander). Lines are NUL-terminated; nothing here reads past the NUL.
namespace sourcescan {

using ascii::IsBlank;
using ascii::IsDigit;
using ascii::IsHexDigit;
using ascii::IsLetter;
using ascii::IsWordChar;
using ascii::IsWordStart;

// p moved over blanks.
inline const char* PastBlanks(const char* p) {
    while (IsBlank(*p))
        ++p;
    return p;
}

// How many name characters (letters, digits, '_') stand at p.
inline std::size_t WordLength(const char* p) {
    std::size_t n = 0;
    while (IsWordChar(p[n]))
        ++n;
    return n;
}

// Whether the n characters at p are word (lower case), letter case ignored.
inline bool SameWord(const char* p, std::size_t n, std::string_view word) {
    return ascii::EqualsLower(std::string_view(p, n), word);
}

// An operand ends at the end of the line and where a comment starts.
inline bool EndsOperand(const char* p) {
    return *p == '\0' || *p == ';' || *p == '#' || (p[0] == '/' && p[1] == '/');
}

// Whether the n characters at p are a binary operator word (MOD SHL SHR AND
// OR XOR).
bool IsOperatorWord(const char* p, std::size_t n);

// String-to-long in the given radix: stops at the first character that is no
// digit of the radix; values beyond 2147483647 give 2147483647.
long ConvertNumber(std::string_view text, int radix);

// ffh, abcdh: a hex number written without its leading zero.
bool IsLetterHex(std::string_view word, long& value);

// The quote that closes the quoted text opening at open, on the same line;
// nullptr when there is none.
const char* ClosingQuote(const char* open);

// Operands split at commas outside quotes and parentheses, blanks trimmed.
std::vector<std::string> SplitOperands(const char* p);

// The first word of a line and the word after it, lower case (a label's
// colon ends the first).
void LineWords(const char* p, std::string& first, std::string& second);

} // namespace sourcescan
