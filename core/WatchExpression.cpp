/*
 * Compiles watch and breakpoint text into a postfix list of steps, then runs those steps on a
 * value stack against a register set and a byte reader. Parser is a recursive-descent reader with
 * one method per precedence level; each level emits its operator after both operands, so the steps
 * come out in postfix order. Parser errors are thrown as Failure and turned into a 1-based column
 * and a message by Compile. Run pushes operands and folds operators, clamping arithmetic to ±2^40
 * and masking bitwise results to 16 bits. Address reuses Run on all steps but a final Load to get
 * the address that a [e] watch shows.
 */
#include "core/WatchExpression.h"

#include "core/Machine.h"
#include "isa/Ascii.h"

#include <algorithm>
#include <climits>

namespace {

using Op = WatchExpression::Op;
using Step = WatchExpression::Step;

// Register indexes of Reg8 and Reg16.
enum Reg8Index { R_A, R_B, R_C, R_D, R_E, R_H, R_L, R_F, R_M };
// The order of Reg8Index must match the fields table in Run, which has no entry for R_M; the order
// of Reg16Index must match the values array there.
enum Reg16Index { R_BC, R_DE, R_HL, R_SP, R_PC, R_PSW };

// Results stay far inside long; anything this large fits no field.
long Clamp(long long v) {
    // A product such as 2^30 * 2^30 = 2^60 comes back as 2^40, so adding two clamped values stays
    // within long long before the sum is clamped again.
    constexpr long long limit = 1LL << 40;
    return static_cast<long>(std::clamp(v, -limit, limit));
}

// Thrown only by Parser::Fail and caught only in Compile; column is already 1-based.
struct Failure {
    int column;
    std::string message;
};

// Levels from loosest to tightest: LogicOr, LogicAnd, Compare, BitOr, BitAnd, BitNot, Add, Mul,
// Unary, Primary. Binary loops are left-associative, so "1-2-3" emits Number 1, Number 2, Sub,
// Number 3, Sub.
class Parser {
public:
    Parser(std::string_view text, const WatchSymbols& symbols) : text_(text), symbols_(symbols) {}

    // Call once per Parser, since out_ is moved out. Blank text fails at its end, and leftover
    // text fails at its first token, e.g. "1 2" at column 3.
    std::vector<Step> Parse(bool& readsState) {
        SkipBlanks();
        if (AtEnd()) Fail(pos_, "Expecting a value");
        LogicOr();
        SkipBlanks();
        if (!AtEnd()) Fail(pos_, "Unexpected <" + std::string(TokenAt(pos_)) + ">");
        readsState = readsState_;
        return std::move(out_);
    }

private:
    // A failure at index 4 is reported as column 5.
    [[noreturn]] void Fail(std::size_t at, std::string message) const {
        throw Failure{static_cast<int>(at) + 1, std::move(message)};
    }
    bool AtEnd() const { return pos_ >= text_.size(); }
    char Peek(std::size_t ahead = 0) const {
        return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
    }
    void SkipBlanks() {
        while (!AtEnd() && ascii::IsBlank(text_[pos_]))
            ++pos_;
    }
    // Gives a whole run of word characters, or a single character otherwise: at "FOO+1" it gives
    // "FOO", and at the "+" it gives "+". Requires at < text_.size().
    std::string_view TokenAt(std::size_t at) const {
        std::size_t n = 1;
        if (ascii::IsWordChar(text_[at]))
            while (at + n < text_.size() && ascii::IsWordChar(text_[at + n]))
                ++n;
        return text_.substr(at, n);
    }
    // Takes the symbol operator op (after blanks).
    bool Take(std::string_view op) {
        SkipBlanks();
        // substr stops at the text's end, so an operator longer than the rest of the text simply
        // fails to match.
        if (text_.substr(pos_, op.size()) != op) return false;
        pos_ += op.size();
        return true;
    }
    // Takes a word operator, letter case ignored.
    bool TakeWord(std::string_view lower) {
        SkipBlanks();
        if (AtEnd() || !ascii::IsWordStart(text_[pos_])) return false;
        const std::string_view word = TokenAt(pos_);
        // The whole token must match, so "order" is not taken as "or" followed by "der".
        if (!ascii::EqualsLower(word, lower)) return false;
        pos_ += word.size();
        return true;
    }
    void Emit(Op op, long value = 0) { out_.push_back({op, value}); }

    void LogicOr() {
        LogicAnd();
        while (Take("||")) {
            LogicAnd();
            Emit(Op::LogicOr);
        }
    }
    void LogicAnd() {
        Compare();
        while (Take("&&")) {
            Compare();
            Emit(Op::LogicAnd);
        }
    }
    void Compare() {
        BitOr();
        for (;;) {
            Op op;
            // Two-character operators are tried first; otherwise "<=" would be taken as "<" and
            // the "=" left over would fail.
            if (Take("=="))
                op = Op::Eq;
            else if (Take("!="))
                op = Op::Ne;
            else if (Take("<="))
                op = Op::Le;
            else if (Take(">="))
                op = Op::Ge;
            else if (Take("<"))
                op = Op::Lt;
            else if (Take(">"))
                op = Op::Gt;
            else
                return;
            BitOr();
            Emit(op);
        }
    }
    void BitOr() {
        BitAnd();
        for (;;) {
            if (TakeWord("or")) {
                BitAnd();
                Emit(Op::Or);
            } else if (TakeWord("xor")) {
                BitAnd();
                Emit(Op::Xor);
            } else {
                return;
            }
        }
    }
    void BitAnd() {
        BitNot();
        while (TakeWord("and")) {
            BitNot();
            Emit(Op::And);
        }
    }
    void BitNot() {
        if (TakeWord("not")) {
            // "not" binds looser than + and -, so "not 1+1" is not (1+1), which gives 0FFFDh.
            Nest([&] { BitNot(); });
            Emit(Op::BitNot);
            return;
        }
        Add();
    }
    void Add() {
        Mul();
        for (;;) {
            if (Take("+")) {
                Mul();
                Emit(Op::Add);
            } else if (Take("-")) {
                Mul();
                Emit(Op::Sub);
            } else {
                return;
            }
        }
    }
    void Mul() {
        Unary();
        for (;;) {
            Op op;
            if (Take("*"))
                op = Op::Mul;
            else if (Take("/"))
                op = Op::Div;
            else if (TakeWord("mod"))
                op = Op::Mod;
            else if (TakeWord("shl"))
                op = Op::Shl;
            else if (TakeWord("shr"))
                op = Op::Shr;
            else
                return;
            Unary();
            Emit(op);
        }
    }
    template <class Fn> void Nest(Fn&& fn) {
        // Each nesting costs stack; no watch needs more than a few levels.
        if (++depth_ > 64) Fail(pos_, "Expression nested too deeply");
        fn();
        --depth_;
    }
    void Unary() {
        SkipBlanks();
        Op op;
        // A "!" followed by "=" is left for Compare as "!=". Unary + is read but emits no step.
        if (Peek() == '-')
            op = Op::Neg;
        else if (Peek() == '+')
            op = Op::Add; // no step
        else if (Peek() == '!' && Peek(1) != '=')
            op = Op::LogicNot;
        else if (TakeWord("high"))
            op = Op::High;
        else if (TakeWord("low"))
            op = Op::Low;
        else
            return Primary();
        // The single-character operators still sit at pos_; high and low were already consumed by
        // TakeWord.
        if (op == Op::Neg || op == Op::Add || op == Op::LogicNot) ++pos_;
        Nest([&] { Unary(); });
        if (op != Op::Add) Emit(op);
    }
    // When the text ends first, the error points at the opening bracket, so "(1+2" reports column
    // 1.
    void Closing(char close, std::size_t open) {
        SkipBlanks();
        if (Peek() != close)
            Fail(AtEnd() ? open : pos_,
                 std::string("Expecting ") + close + " to close " + text_[open]);
        ++pos_;
    }
    void Primary() {
        SkipBlanks();
        const std::size_t at = pos_;
        if (AtEnd()) Fail(at, "Expecting a value");
        const char c = text_[at];
        // [e] compiles e and then Load, which replaces e's value with the byte at that address.
        if (c == '(' || c == '[') {
            ++pos_;
            Nest([&] { LogicOr(); });
            Closing(c == '(' ? ')' : ']', at);
            if (c == '[') {
                Emit(Op::Load);
                readsState_ = true;
            }
            return;
        }
        if (ascii::IsDigit(c)) return Number();
        if (c == '\'' || c == '"') return Character();
        if (ascii::IsWordStart(c)) return Name();
        Fail(at, "Expecting a value");
    }
    // A doubled quote inside stands for one quote character. 'AB' gives 41h<<8|42h = 16706, ''''
    // gives 27h = 39, and '' fails because count is 0.
    void Character() {
        const std::size_t at = pos_;
        const char quote = text_[at];
        long v = 0;
        int count = 0;
        std::size_t q = at + 1;
        for (;; ++q) {
            if (q >= text_.size()) Fail(at, "Expecting a closing quote");
            if (text_[q] == quote) {
                if (q + 1 >= text_.size() || text_[q + 1] != quote) break;
                ++q;
            }
            // The 24-bit mask only bounds v while counting; three or more characters fail after
            // the loop anyway.
            v = (v << 8 | static_cast<unsigned char>(text_[q])) & 0xFFFFFF;
            ++count;
        }
        pos_ = q + 1;
        if (count == 0 || count > 2) Fail(at, "A character constant holds one or two characters");
        Emit(Op::Number, v);
    }
    // As the assembler reads them: 0Fh, 0x0F, 15, 15d, 1010b, 17o, 17q.
    void Number() {
        const std::size_t at = pos_;
        std::size_t end = at;
        const auto illegal = [&] { Fail(at, "Illegal number <" + std::string(TokenAt(at)) + ">"); };
        // Only a lowercase x is taken as the prefix.
        if (text_[at] == '0' && at + 1 < text_.size() && text_[at + 1] == 'x') {
            end = at + 2;
            while (end < text_.size() && ascii::IsHexDigit(text_[end]))
                ++end;
            // "0x" with no digits, or a word character after the digits such as "0x1g", is
            // illegal.
            if (end == at + 2 || (end < text_.size() && ascii::IsWordChar(text_[end]))) illegal();
            pos_ = end;
            return Emit(Op::Number, Convert(text_.substr(at + 2, end - at - 2), 16));
        }
        while (end < text_.size() && ascii::IsHexDigit(text_[end]))
            ++end;
        const std::string_view digits = text_.substr(at, end - at);
        const char after = end < text_.size() ? text_[end] : '\0';
        // An h or o followed by more word characters is not a suffix, so "1Ah2" is illegal.
        const bool wordAfter = end + 1 < text_.size() && ascii::IsWordChar(text_[end + 1]);
        const auto allBelow = [](std::string_view d, char last) {
            return std::all_of(d.begin(), d.end(),
                               [last](char x) { return x >= '0' && x <= last; });
        };
        if ((after == 'h' || after == 'H') && !wordAfter) {
            pos_ = end + 1;
            return Emit(Op::Number, Convert(digits, 16));
        }
        if ((after == 'o' || after == 'O' || after == 'q' || after == 'Q') && !wordAfter &&
            allBelow(digits, '7')) {
            pos_ = end + 1;
            return Emit(Op::Number, Convert(digits, 8));
        }
        if (ascii::IsWordChar(after)) illegal();
        pos_ = end;
        // digits is never empty here, because Primary only calls Number at a digit.
        const char suffix = ascii::ToLower(digits.back());
        const std::string_view body = digits.substr(0, digits.size() - 1);
        if (suffix == 'b' && !body.empty() && allBelow(body, '1'))
            return Emit(Op::Number, Convert(body, 2));
        if (suffix == 'd' && !body.empty() && allBelow(body, '9'))
            return Emit(Op::Number, Convert(body, 10));
        if (!allBelow(digits, '9')) illegal();
        Emit(Op::Number, Convert(digits, 10));
    }
    // Saturates: once the running value passes INT_MAX it returns INT_MAX, so "FFFFFFFFh" gives
    // 2147483647.
    static long Convert(std::string_view digits, int radix) {
        long long v = 0;
        for (char d : digits) {
            v = v * radix + ascii::DigitValue(d);
            if (v > INT_MAX) return INT_MAX;
        }
        return static_cast<long>(v);
    }
    // Lookup order is: 8-bit registers, register pairs, flags, the exact symbol, a unique
    // case-insensitive symbol, then a hex number with an h suffix. A symbol named like a register,
    // such as "b" or "Hl", therefore always reads the register.
    void Name() {
        const std::size_t at = pos_;
        const std::string_view name = TokenAt(at);
        pos_ += name.size();
        const std::string upper = [&] {
            std::string u(name);
            for (char& ch : u)
                ch = ascii::ToUpper(ch);
            return u;
        }();
        // Each table is compared against the upper-cased name, so "psw" and "Psw" both match PSW.
        static constexpr std::pair<const char*, long> reg8[] = {{"A", R_A}, {"B", R_B}, {"C", R_C},
                                                                {"D", R_D}, {"E", R_E}, {"H", R_H},
                                                                {"L", R_L}, {"F", R_F}, {"M", R_M}};
        static constexpr std::pair<const char*, long> reg16[] = {
            {"BC", R_BC}, {"DE", R_DE}, {"HL", R_HL}, {"SP", R_SP}, {"PC", R_PC}, {"PSW", R_PSW}};
        static constexpr std::pair<const char*, long> flags[] = {{"CY", Machine::FlagCY},
                                                                 {"Z", Machine::FlagZ},
                                                                 {"S", Machine::FlagS},
                                                                 {"P", Machine::FlagP},
                                                                 {"AC", Machine::FlagAC}};
        for (const auto& [n, i] : reg8)
            if (upper == n) return State(Op::Reg8, i);
        for (const auto& [n, i] : reg16)
            if (upper == n) return State(Op::Reg16, i);
        for (const auto& [n, mask] : flags)
            if (upper == n) return State(Op::Flag, mask);
        if (auto it = symbols_.find(name); it != symbols_.end())
            return Emit(Op::Number, it->second);
        // As the assembler does: the one symbol of that name in any case.
        const WatchSymbols::value_type* found = nullptr;
        int matches = 0;
        for (const auto& entry : symbols_)
            if (entry.first.size() == name.size() &&
                ascii::Lower(entry.first) == ascii::Lower(name))
                found = &entry, ++matches;
        // With two or more case-insensitive matches, such as "Loop" and "LOOP" for "loop", no
        // symbol is chosen, and the name falls through to the hex rule or fails.
        if (matches == 1) return Emit(Op::Number, found->second);
        // FFh: a hex number written without its leading 0.
        if (name.size() >= 2 && (name.back() == 'h' || name.back() == 'H') &&
            std::all_of(name.begin(), name.end() - 1, ascii::IsHexDigit))
            return Emit(Op::Number, Convert(name.substr(0, name.size() - 1), 16));
        Fail(at, "Unknown name <" + std::string(name) + ">");
    }
    // Any register, flag or M marks the expression as reading state, which keeps Address from
    // taking it as a fixed address.
    void State(Op op, long value) {
        readsState_ = true;
        Emit(op, value);
    }

    std::string_view text_;
    const WatchSymbols& symbols_;
    std::size_t pos_ = 0;
    int depth_ = 0;
    bool readsState_ = false;
    std::vector<Step> out_;
};

} // namespace

// error is written only on failure, and text_ is kept only for a successful compile.
std::optional<WatchExpression> WatchExpression::Compile(std::string_view text,
                                                        const WatchSymbols& symbols,
                                                        WatchExpressionError& error) {
    WatchExpression e;
    try {
        e.program_ = Parser(text, symbols).Parse(e.readsState_);
    } catch (const Failure& f) {
        error = {f.column, f.message};
        return std::nullopt;
    }
    e.text_ = std::string(text);
    return e;
}

std::optional<long> WatchExpression::Evaluate(const Registers& regs, const ByteReader& read) const {
    return Run(program_.size(), regs, read);
}

std::optional<long> WatchExpression::Evaluate(const Registers& regs,
                                              const std::uint8_t* memory) const {
    // The reader indexes memory by any 16-bit address, so memory must hold 65536 bytes.
    return Evaluate(regs, [memory](std::uint16_t a) { return memory[a]; });
}

// "[TABLE+3]" compiles to Number, Number, Add, Load; running the first three steps gives TABLE+3.
// "M" gives HL, "2050h" gives 8272, and "A+1" or "[HL]+1" give nullopt.
std::optional<long> WatchExpression::Address(const Registers& regs, const ByteReader& read) const {
    if (!program_.empty() && program_.back().op == Op::Load)
        return Run(program_.size() - 1, regs, read);
    if (!program_.empty() && program_.back().op == Op::Reg8 && program_.back().value == R_M)
        return regs.HL();
    if (!readsState_) return Run(program_.size(), regs, read);
    return std::nullopt;
}

std::optional<long> WatchExpression::Run(std::size_t count, const Registers& regs,
                                         const ByteReader& read) const {
    // Each operand step pushes one value and each binary step nets one pop, so a parsed program
    // leaves one value. Stopping before a final Load leaves that Load's operand on top.
    std::vector<long> stack;
    stack.reserve(16);
    const auto pop = [&stack] {
        const long v = stack.back();
        stack.pop_back();
        return v;
    };
    for (std::size_t i = 0; i < count; ++i) {
        const Step& s = program_[i];
        switch (s.op) {
        case Op::Number:
            stack.push_back(s.value);
            continue;
        case Op::Reg8: {
            static constexpr std::uint8_t Registers::*fields[] = {
                &Registers::A, &Registers::B, &Registers::C, &Registers::D,
                &Registers::E, &Registers::H, &Registers::L, &Registers::F};
            // M reads the byte at HL through read; every other index reads a byte field through
            // the member-pointer table.
            stack.push_back(s.value == R_M ? read(regs.HL()) : regs.*fields[s.value]);
            continue;
        }
        case Op::Reg16: {
            const long values[] = {regs.BC(), regs.DE(), regs.HL(),
                                   regs.SP,   regs.PC,   regs.A << 8 | regs.F};
            stack.push_back(values[s.value]);
            continue;
        }
        case Op::Flag:
            // value holds the flag's mask, and the result is 1 when that bit is set in F.
            stack.push_back((regs.F & s.value) != 0 ? 1 : 0);
            continue;
        case Op::Load:
            stack.back() = read(static_cast<std::uint16_t>(stack.back()));
            continue;
        case Op::Neg:
            stack.back() = -stack.back();
            continue;
        case Op::BitNot:
            // not 0 gives 0FFFFh = 65535, not a negative number.
            stack.back() = ~stack.back() & 0xFFFF;
            continue;
        case Op::LogicNot:
            stack.back() = stack.back() == 0 ? 1 : 0;
            continue;
        case Op::High:
            // The value is masked to 16 bits first, so high -1 gives 0FFh.
            stack.back() = (stack.back() & 0xFFFF) >> 8;
            continue;
        case Op::Low:
            stack.back() = stack.back() & 0xFF;
            continue;
        // All binary operators fall through to the second switch, which pops the right operand.
        default:
            break;
        }
        const long rhs = pop();
        long& v = stack.back();
        switch (s.op) {
        case Op::Mul: {
            long long product = 0;
            // On overflow the result takes the sign of the true product, and Clamp then brings it
            // to ±2^40.
            if (__builtin_mul_overflow(static_cast<long long>(v), static_cast<long long>(rhs),
                                       &product))
                product = (v < 0) != (rhs < 0) ? LLONG_MIN : LLONG_MAX;
            v = Clamp(product);
            break;
        }
        case Op::Div:
        case Op::Mod:
            // Division by zero makes the whole evaluation nullopt. Division truncates toward zero:
            // -7/2 = -3 and -7 mod 2 = -1.
            if (rhs == 0) return std::nullopt;
            v = s.op == Op::Div ? v / rhs : v % rhs;
            break;
        case Op::Shl:
            // Shift counts outside 0..15 give 0: 1 shl 15 = 8000h, 1 shl 16 = 0. For shr the value
            // is masked first, so -1 shr 8 = 0FFh.
            v = rhs >= 16 || rhs < 0 ? 0 : (v << rhs) & 0xFFFF;
            break;
        case Op::Shr:
            v = rhs >= 16 || rhs < 0 ? 0 : (v & 0xFFFF) >> rhs;
            break;
        case Op::Add:
            v = Clamp(static_cast<long long>(v) + rhs);
            break;
        case Op::Sub:
            v = Clamp(static_cast<long long>(v) - rhs);
            break;
        case Op::And:
            v = v & rhs & 0xFFFF;
            break;
        case Op::Or:
            v = (v | rhs) & 0xFFFF;
            break;
        case Op::Xor:
            v = (v ^ rhs) & 0xFFFF;
            break;
        case Op::Eq:
            // Comparisons use the full signed values without masking, so -1 == 0FFFFh gives 0.
            v = v == rhs;
            break;
        case Op::Ne:
            v = v != rhs;
            break;
        case Op::Lt:
            v = v < rhs;
            break;
        case Op::Le:
            v = v <= rhs;
            break;
        case Op::Gt:
            v = v > rhs;
            break;
        case Op::Ge:
            v = v >= rhs;
            break;
        case Op::LogicAnd:
            // Both operands have already been computed, so "0 && 1/0" still gives nullopt from the
            // division.
            v = v != 0 && rhs != 0;
            break;
        case Op::LogicOr:
            v = v != 0 || rhs != 0;
            break;
        default:
            break;
        }
    }
    // The single value left on the stack is the result.
    return stack.back();
}
