#pragma once

// Kinds of source tokens, shared by the assembler's lexer and the editor's
// keyword colouring. A number token's kind is the radix its text is
// converted in; the keyword tables give words 50, 51 and 52.
enum TokenKind : int {
    TK_NONE = 0,
    TK_BINARY = 2,
    TK_OCTAL = 8,
    TK_DECIMAL = 10,
    TK_HEX = 16,
    TK_EOL = 20, // also "anything else" in a classification
    TK_COMMENT = 21,
    TK_IDENTIFIER = 22,
    TK_COLON = 24,
    TK_COMMA = 25,
    TK_LABEL = 26,
    TK_MNEMONIC = 50,
    TK_DIRECTIVE = 51,
    TK_REGISTER = 52,
};
