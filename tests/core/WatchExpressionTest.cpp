/*
 * Compiles watch expressions against a small symbol table and evaluates them on one fixed register
 * and memory state. The cases cover numbers in assembler notation, symbols in any case, registers,
 * pairs, flags, bracketed memory reads, and the assembler's operators with its precedence. Other
 * tests check the column and message of compile errors and that division by zero yields no value.
 * The last test checks which expressions name an address a watch can show.
 */
#include "core/WatchExpression.h"
#include "core/Machine.h"

#include <gtest/gtest.h>

#include <array>

namespace {

struct State {
    Registers regs;
    std::array<std::uint8_t, 65536> memory{};
    State() {
        regs.A = 5, regs.B = 0x12, regs.C = 0x34, regs.D = 0xDE, regs.E = 0xAD;
        regs.H = 0x20, regs.L = 0x50, regs.SP = 0xFFF0, regs.PC = 0x2000;
        // Only CY and Z are set, so S, P and AC read 0, and PSW reads 0x0541 with A in the high
        // byte and F in the low byte.
        regs.F = Machine::FlagCY | Machine::FlagZ;
        // The bytes at HL and HL+1, so [2050h] + [2051h]*256 gives 7 + 0x80*256 = 0x8007.
        memory[0x2050] = 7;
        memory[0x2051] = 0x80;
        memory[0xFFF0] = 0x42;
        memory[0x3003] = 0x99;
    }
};

// Symbols are in mixed case, so lookups in other cases show that matching ignores case.
const WatchSymbols kSymbols = {{"RESULT", 0x2050}, {"TABLE", 0x3000}, {"Loop", 0x2010}};

// A text that fails to compile is a test failure and yields nullopt. Evaluation itself also
// returns an optional value.
std::optional<long> Eval(const char* text, const State& s = State()) {
    WatchExpressionError error;
    const auto e = WatchExpression::Compile(text, kSymbols, error);
    EXPECT_TRUE(e) << text << ": " << error.Text();
    if (!e) return std::nullopt;
    return e->Evaluate(s.regs, s.memory.data());
}

TEST(WatchExpressionTest, ValuesOnAMachineState) {
    const struct {
        const char* text;
        long value;
    } cases[] = {
        // Numbers as the assembler writes them.
        {"0Fh", 15},
        {"15", 15},
        {"0x0F", 15},
        {"15d", 15},
        {"1111b", 15},
        {"17o", 15},
        {"17q", 15},
        {"FFh", 255},
        {"'A'", 65},
        {"'AB'", 0x4142},
        // Symbols, exact and in any case.
        {"RESULT", 0x2050},
        {"TABLE+3", 0x3003},
        {"result", 0x2050},
        {"LOOP", 0x2010},
        // Registers, pairs, M and memory.
        {"A", 5},
        {"b", 0x12},
        {"BC", 0x1234},
        {"DE", 0xDEAD},
        {"HL", 0x2050},
        {"SP", 0xFFF0},
        {"PC", 0x2000},
        {"PSW", 0x0541},
        {"M", 7},
        {"[HL]", 7},
        {"[SP]", 0x42},
        {"[RESULT+1]", 0x80},
        {"[TABLE+3]", 0x99},
        {"[2050h] + [2051h]*256", 0x8007},
        // Flags by name.
        {"CY", 1},
        {"Z", 1},
        {"S", 0},
        {"P", 0},
        {"AC", 0},
        {"!CY", 0},
        // Comparisons and logic.
        {"A == 5", 1},
        {"A != 5", 0},
        {"A < 6", 1},
        {"A <= 4", 0},
        {"A > 4", 1},
        {"A >= 6", 0},
        {"HL >= TABLE+10", 0},
        {"[2050h] > 3", 1},
        {"A == 5 && CY", 1},
        {"A == 4 || S", 0},
        {"A == 4 || Z && CY", 1},
        {"!(A == 5)", 0},
        // The assembler's operators, with its precedence.
        {"2+3*4", 14},
        {"(2+3)*4", 20},
        {"17 mod 5", 2},
        {"1 shl 4", 16},
        {"80h shr 3", 16},
        {"0F0h and 3Ch", 0x30},
        {"0F0h or 0Fh", 0xFF},
        {"0FFh xor 0Fh", 0xF0},
        {"not 0", 0xFFFF},
        {"high 1234h", 0x12},
        {"low 1234h", 0x34},
        {"-A", -5},
        {"A and 0Fh == 5", 1},
        {"A - 10", -5},
    };
    // Precedence shows in the cases. "A and 0Fh == 5" is 1 because "and" binds before "==": 5 and
    // 0Fh is 5, and 5 == 5 is 1. "-A" stays -5 rather than wrapping to 16 bits, while "not 0"
    // gives 0xFFFF.
    for (const auto& c : cases)
        EXPECT_EQ(Eval(c.text), c.value) << c.text;
}

TEST(WatchExpressionTest, ErrorsNameTheColumn) {
    const struct {
        const char* text;
        int column;
        const char* message;
    } cases[] = {
        {"", 1, "Expecting a value"},
        {"A ==", 5, "Expecting a value"},
        {"NOPE + 1", 1, "Unknown name <NOPE>"},
        {"A + NOPE", 5, "Unknown name <NOPE>"},
        {"(A + 1", 1, "Expecting ) to close ("},
        {"[HL", 1, "Expecting ] to close ["},
        {"[HL) ", 4, "Expecting ] to close ["},
        {"A B", 3, "Unexpected <B>"},
        {"12z", 1, "Illegal number <12z>"},
        {"1A", 1, "Illegal number <1A>"},
        {"0x", 1, "Illegal number <0x>"},
        {"A # 2", 3, "Unexpected <#>"},
        {"'ABC'", 1, "A character constant holds one or two characters"},
        {"'A", 1, "Expecting a closing quote"},
    };
    // Columns count from 1. An unclosed bracket is reported at the opening bracket, while a wrong
    // closer is reported at that closer.
    for (const auto& c : cases) {
        WatchExpressionError error;
        EXPECT_FALSE(WatchExpression::Compile(c.text, kSymbols, error)) << c.text;
        EXPECT_EQ(error.column, c.column) << c.text;
        EXPECT_EQ(error.message, c.message) << c.text;
    }
    WatchExpressionError error;
    // Two hundred open parentheses exceed the nesting limit; only the message is checked.
    WatchExpression::Compile(std::string(200, '(') + "1", kSymbols, error);
    EXPECT_EQ(error.message, "Expression nested too deeply");
    WatchExpression::Compile("A + NOPE", kSymbols, error);
    // Text joins the column and the message in the form "Column N: message".
    EXPECT_EQ(error.Text(), "Column 5: Unknown name <NOPE>");
}

TEST(WatchExpressionTest, DivisionByZeroHasNoValue) {
    State s;
    // A - 5 is 0, so the division has no value. 10 mod 12h is simply 10, and with A = 7 the
    // division gives 10 / 2 = 5.
    EXPECT_EQ(Eval("10 / (A - 5)", s), std::nullopt);
    EXPECT_EQ(Eval("10 mod B", s), 10 % 0x12);
    s.regs.A = 7;
    EXPECT_EQ(Eval("10 / (A - 5)", s), 5);
}

TEST(WatchExpressionTest, AddressOfWhatAWatchShows) {
    const State s;
    const auto read = [&s](std::uint16_t a) { return s.memory[a]; };
    const struct {
        const char* text;
        std::optional<long> address;
    } cases[] = {
        {"RESULT", 0x2050},       {"TABLE+3", 0x3003},  {"2050h", 0x2050},
        {"[HL]", 0x2050},         {"[SP]", 0xFFF0},     {"M", 0x2050},
        {"A", std::nullopt},      {"HL", std::nullopt}, {"[HL] + 1", std::nullopt},
        {"A == 5", std::nullopt},
    };
    // A symbol, a number, M or a bracketed read has an address. Registers, pairs, arithmetic on a
    // read and comparisons have none. Address receives a reader over the state's memory.
    for (const auto& c : cases) {
        WatchExpressionError error;
        const auto e = WatchExpression::Compile(c.text, kSymbols, error);
        ASSERT_TRUE(e) << c.text;
        EXPECT_EQ(e->Address(s.regs, read), c.address) << c.text;
    }
}

} // namespace
