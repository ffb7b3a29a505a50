#pragma once

#include "core/Registers.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The program's symbols by name, as the last Build defined them.
using WatchSymbols = std::map<std::string, std::uint16_t, std::less<>>;

// Where and why an expression could not be read: column is 1-based.
struct WatchExpressionError {
    int column = 1;
    std::string message;
    // "Column 5: Unknown name <FOO>"
    std::string Text() const { return "Column " + std::to_string(column) + ": " + message; }
};

// An expression of the assembler's syntax over the machine's state, read once
// into a postfix program and evaluated cheaply on any number of states: a
// watch's value or a breakpoint's condition. Numbers and symbols as the
// assembler writes them, registers (A..L, F, BC, DE, HL, PSW, SP, PC), M (the
// byte at HL), [e] (the byte at e), flags by name (CY, Z, S, P, AC), the
// assembler's operators (+ - * / mod shl shr and or xor not high low), the
// comparisons == != < <= > >= and the logical &&, ||, !. Comparisons and the
// logical operators give 1 or 0.
class WatchExpression {
public:
    // Reads the byte at an address of the state being looked at.
    using ByteReader = std::function<std::uint8_t(std::uint16_t)>;

    // nullopt, with error set, when text is no expression.
    static std::optional<WatchExpression>
    Compile(std::string_view text, const WatchSymbols& symbols, WatchExpressionError& error);

    // The value on a state; nullopt for a division by zero.
    std::optional<long> Evaluate(const Registers& regs, const ByteReader& read) const;
    std::optional<long> Evaluate(const Registers& regs, const std::uint8_t* memory) const;

    // The address a watch shows memory at: the operand of a final [e] or M,
    // or the value of an expression that reads no register, flag or memory
    // (a label, TABLE+3, 2050h). nullopt when the watch shows a value.
    std::optional<long> Address(const Registers& regs, const ByteReader& read) const;

    const std::string& Text() const { return text_; }

    enum class Op : std::uint8_t {
        Number,
        Reg8,
        Reg16,
        Flag,
        Load, // operands
        Neg,
        BitNot,
        LogicNot,
        High,
        Low, // unary
        Mul,
        Div,
        Mod,
        Shl,
        Shr,
        Add,
        Sub,
        And,
        Or,
        Xor, // the assembler's
        Eq,
        Ne,
        Lt,
        Le,
        Gt,
        Ge,
        LogicAnd,
        LogicOr, // comparisons, logic
    };
    struct Step {
        Op op;
        long value; // the number, register index, or flag mask
    };

private:
    std::optional<long> Run(std::size_t count, const Registers& regs, const ByteReader& read) const;

    std::string text_;
    std::vector<Step> program_;
    bool readsState_ = false;
};
