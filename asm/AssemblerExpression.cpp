// The expression reader and the fields it fills: values, operators, checks
// that a value fits its field, and the fixups of later symbols.
#include "asm/Assembler.h"

#include "asm/Listing.h"
#include "asm/SourceScan.h"
#include "diag/KeptTexts.h"

#include <algorithm>
#include <climits>

using namespace sourcescan;

namespace {

// Results stay far inside long long; anything this large fits no field.
long Clamp(long long v) {
    // Saturates at plus or minus 2^40, so adding or subtracting two clamped values can never
    // overflow long long. For example, 2^41 becomes 2^40, which CheckFits then rejects for any
    // field.
    constexpr long long limit = 1LL << 40;
    return static_cast<long>(std::clamp(v, -limit, limit));
}
} // namespace

// A defined identifier gives the low 16 bits of its value. An undefined one gives 0, or raises
// ExpectingNumber when forward references are forbidden. The four number kinds go to ConvertNumber
// with their kind, so the radix follows the token. Any other token kind raises.
long Assembler::Evaluate(std::string_view text, int kind, bool forbidForward) {
    switch (kind) {
    case TK_IDENTIFIER:
        if (symbols_.Lookup(text)) return static_cast<long>(symbols_.LastValue() & 0xFFFF);
        if (forbidForward) Throw(KindError, ErrCode::ExpectingNumber, KeptText::ExpectingNumber);
        return 0;
    case TK_HEX:
    case TK_DECIMAL:
    case TK_OCTAL:
    case TK_BINARY:
        return ConvertNumber(text, kind);
    default:
        Throw(KindError, ErrCode::ExpectingNumber, KeptText::ExpectingNumber);
    }
}

// Reads exactly one token and evaluates it as a lone operand, with no operators.
long Assembler::EvaluateNext(bool forbidForward) {
    const int kind = GetToken();
    return Evaluate(TokenText(), kind, forbidForward);
}

// Only values whose low 16 bits lie in 0 to 255 pass. For example, 300 (12Ch) fails, and 255 is
// returned as FFh.
std::uint8_t Assembler::EvaluateByte() {
    const long value = EvaluateNext(true);
    if ((value & 0xFFFF) >= 256) Throw(KindError, ErrCode::ByteTooLarge, KeptText::ByteTooLarge);
    return static_cast<std::uint8_t>(value);
}

// Makes p..p+length the current token and moves the scan past it before raising, so the diagnostic
// marks exactly the offending text.
void Assembler::ThrowAt(const char* p, std::size_t length, int code, std::string_view text) {
    SetToken(p, length);
    scan_ = p + length;
    Throw(KindError, code, text);
}

// Consumes the word only when the whole word at the scan point matches. On a mismatch scan_ is
// left unchanged, so callers can try several words in a row.
bool Assembler::TakeWord(std::string_view word) {
    const char* p = PastBlanks(scan_);
    const std::size_t n = WordLength(p);
    if (!SameWord(p, n, word)) return false;
    scan_ = p + n;
    return true;
}

// Resets the state the Expr* levels fill in. pending_ marks a name not yet defined, plainNumber_ a
// lone digit literal, and exprTerms_ counts primaries. The mode decides in ExprPrimary how an
// undefined name is treated. The result comes from the levels below; callers check that it fits
// its field.
long Assembler::ParseExpression(Resolve mode) {
    mode_ = mode;
    pending_ = false;
    plainNumber_ = false;
    exprTerms_ = 0;
    exprDepth_ = 0;
    // A null scan point means the statement has no operand text at all, so the error marks an
    // empty span at the line start.
    if (!scan_) {
        SetToken(line_, 0);
        Throw(KindError, ErrCode::ExpectingNumber, KeptText::ExpectingNumber);
    }
    // Most operands are one number or name: read it without the operator
    // levels, and take the long way only when more follows.
    const char* start = scan_;
    const char* p = PastBlanks(start);
    if (IsDigit(*p) || IsWordStart(*p)) {
        // OR with 0x20 lowers an ASCII letter, so HIGH, Low and not all reach the word check.
        const char first = static_cast<char>(*p | 0x20);
        bool operatorWord = false;
        if (first == 'h' || first == 'l' || first == 'n') {
            const std::size_t n = WordLength(p);
            operatorWord = SameWord(p, n, "high") || SameWord(p, n, "low") || SameWord(p, n, "not");
        }
        if (!operatorWord) {
            // Fast path: in "LABEL, A" only LABEL is read, and the parse stops at the comma.
            const long v = ExprPrimary();
            const char* q = PastBlanks(scan_);
            if (*q == ',' || EndsOperand(q)) return v;
            if (IsLetter(*q)) {
                // A word that is no operator starts the next statement.
                const std::size_t n = WordLength(q);
                if (!IsOperatorWord(q, n)) return v;
            }
            // Rewinds and clears what the fast path set, so the full parse starts over. exprDepth_
            // needs no reset because ExprPrimary does not change it.
            scan_ = start;
            pending_ = false;
            plainNumber_ = false;
            exprTerms_ = 0;
        }
    }
    // Precedence from lowest to highest: OR/XOR, AND, NOT, +/-, then *, /, MOD, SHL and SHR, then
    // unary signs, HIGH and LOW, then primaries.
    return ExprOr();
}

// Left-associative, and each result is masked to 16 bits, so -1 OR 0 gives FFFFh. Any operator
// clears plainNumber_, so the field range check applies.
long Assembler::ExprOr() {
    long v = ExprAnd();
    for (;;) {
        if (TakeWord("or"))
            v = (v | ExprAnd()) & 0xFFFF;
        else if (TakeWord("xor"))
            v = (v ^ ExprAnd()) & 0xFFFF;
        else
            return v;
        plainNumber_ = false;
    }
}

// AND binds tighter than OR/XOR. Its result is masked to 16 bits the same way.
long Assembler::ExprAnd() {
    long v = ExprNot();
    while (TakeWord("and")) {
        v = v & ExprNot() & 0xFFFF;
        plainNumber_ = false;
    }
    return v;
}

// NOT applies only when an operand follows. Followed by the end, a comma or ), the word is a
// symbol name and the scan rewinds. NOT 0 gives FFFFh, and NOT NOT x recurses.
long Assembler::ExprNot() {
    const char* at = scan_;
    if (TakeWord("not")) {
        const char* p = PastBlanks(scan_);
        if (!EndsOperand(p) && *p != ',' && *p != ')') {
            plainNumber_ = false;
            return ~ExprNot() & 0xFFFF;
        }
        scan_ = at; // a symbol named not
    }
    return ExprAdd();
}

// Sums and differences are clamped, not masked, so 0-1 stays -1, which a byte field accepts. p
// still points at the operator because it points into the unchanged line.
long Assembler::ExprAdd() {
    long v = ExprMul();
    for (;;) {
        const char* p = PastBlanks(scan_);
        if (*p != '+' && *p != '-') return v;
        scan_ = p + 1;
        const long rhs = ExprMul();
        v = Clamp(*p == '+' ? static_cast<long long>(v) + rhs : static_cast<long long>(v) - rhs);
        plainNumber_ = false;
    }
}

// A '/' directly followed by another '/' is not division and ends the expression there. MOD, SHL
// and SHR are consumed by TakeWord, while * and / are stepped over below.
long Assembler::ExprMul() {
    long v = ExprUnary();
    for (;;) {
        const char* p = PastBlanks(scan_);
        char op = 0;
        if (*p == '*')
            op = '*';
        else if (*p == '/' && p[1] != '/')
            op = '/';
        else if (TakeWord("mod"))
            op = '%';
        else if (TakeWord("shl"))
            op = '<';
        else if (TakeWord("shr"))
            op = '>';
        else
            return v;
        if (op == '*' || op == '/') scan_ = p + 1;
        // Remembers where the right operand starts, so a division-by-zero report can span exactly
        // that operand.
        const char* rhsAt = scan_;
        const long rhs = ExprUnary();
        plainNumber_ = false;
        switch (op) {
        case '*': {
            // Two clamped factors can still overflow 64 bits: saturate.
            long long product = 0;
            if (__builtin_mul_overflow(static_cast<long long>(v), static_cast<long long>(rhs),
                                       &product))
                product = (v < 0) != (rhs < 0) ? LLONG_MIN : LLONG_MAX;
            v = Clamp(product);
        } break;
        case '/':
        case '%':
            // During Pass with an undefined name pending, the divisor may be that name reading as
            // 0. v is then left as it is, and the fixup re-parses the operand in Final mode.
            if (rhs == 0) {
                rhsAt = PastBlanks(rhsAt);
                if (mode_ == Resolve::Pass && pending_) break; // decided at the end
                ThrowAt(rhsAt, static_cast<std::size_t>(scan_ - rhsAt), ErrCode::SyntaxError,
                        " Division by zero");
            }
            // C++ division truncates toward zero: -7/2 gives -3, and -7 MOD 2 gives -1.
            v = op == '/' ? v / rhs : v % rhs;
            break;
        case '<':
            // A shift count of 16 or more, or a negative one, gives 0. For example, 1 SHL 15 is
            // 8000h, and 1 SHL 16 is 0.
            v = rhs >= 16 || rhs < 0 ? 0 : (v << rhs) & 0xFFFF;
            break;
        default:
            // Masking first makes SHR shift the 16-bit pattern: -1 SHR 4 gives 0FFFh.
            v = rhs >= 16 || rhs < 0 ? 0 : (v & 0xFFFF) >> rhs;
            break;
        }
    }
}

// Unary signs, HIGH/LOW and parentheses all pass through here, so exprDepth_ bounds every kind of
// nesting. The Leave guard decrements the depth on every exit, including a thrown error.
long Assembler::ExprUnary() {
    const char* p = PastBlanks(scan_);
    // Each nesting costs stack; no program needs more than a few levels.
    if (++exprDepth_ > 64)
        ThrowAt(p, 1, ErrCode::SyntaxError, " Syntax Error: expression nested too deeply");
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{exprDepth_};
    // The sign recurses, so "--5" gives 5. Negation is not masked, so -5 stays -5.
    if (*p == '-' || *p == '+') {
        scan_ = p + 1;
        const long v = ExprUnary();
        plainNumber_ = false;
        return *p == '-' ? -v : v;
    }
    const char* at = scan_;
    const bool high = TakeWord("high");
    if (high || TakeWord("low")) {
        const char* q = PastBlanks(scan_);
        if (!EndsOperand(q) && *q != ',' && *q != ')' && *q != '+' && *q != '-' && *q != '*' &&
            *q != '/') {
            const long v = ExprUnary() & 0xFFFF;
            plainNumber_ = false;
            return high ? v >> 8 : v & 0xFF;
        }
        scan_ = at; // a symbol named high or low
    }
    return ExprPrimary();
}

// Counts every primary and clears plainNumber_. Only a digit literal that is the first term sets
// it again, so "200" is plain but "(200)" (two terms) is not.
long Assembler::ExprPrimary() {
    const char* p = PastBlanks(scan_);
    ++exprTerms_;
    plainNumber_ = false;
    const char c = *p;
    if (IsDigit(c)) {
        scan_ = p;
        const int kind = ScanNumber();
        plainNumber_ = exprTerms_ == 1;
        return ConvertNumber(TokenText(), kind);
    }
    if (c == '(') {
        scan_ = p + 1;
        const long v = ExprOr();
        const char* q = PastBlanks(scan_);
        if (*q != ')')
            ThrowAt(q, *q ? 1 : 0, ErrCode::SyntaxError, " Syntax Error: Expecting ) to close (");
        scan_ = q + 1;
        plainNumber_ = false;
        return v;
    }
    // A '$' followed by a word character is not read as the location, and falls through to the
    // checks below.
    if (c == '$' && !IsWordChar(p[1])) {
        scan_ = p + 1;
        return dollar_;
    }
    if (c == '\'' || c == '"') {
        // 'A' is a byte, 'AB' a word; a doubled quote stands for itself.
        long v = 0;
        int count = 0;
        const char* q = p + 1;
        for (;; ++q) {
            if (*q == '\0' || *q == '\n')
                ThrowAt(p, 1, ErrCode::SyntaxError, KeptText::NextTokenSyntaxError);
            if (*q == c) {
                if (q[1] != c) break;
                ++q;
            }
            v = (v << 8 | static_cast<unsigned char>(*q)) & 0xFFFFFF;
            ++count;
        }
        scan_ = q + 1;
        if (count == 0 || count > 2)
            ThrowAt(p, static_cast<std::size_t>(q + 1 - p), ErrCode::ExpectingNumber,
                    std::string(KeptText::ExpectingNumber) +
                        ": a character constant holds one or two characters");
        return v;
    }
    if (IsWordStart(c)) {
        std::size_t n = 1;
        while (IsWordChar(p[n]))
            ++n;
        const std::string_view name(p, n);
        scan_ = p + n;
        // Names match in any letter case. When IsLetterHex accepts an undefined name, its value
        // serves as a fallback. Pass keeps only the first undefined name in pendingName_ and
        // returns the fallback or 0. Final and Now raise unless the fallback applies.
        if (symbols_.LookupAnyCase(name)) return static_cast<long>(symbols_.LastValue() & 0xFFFF);
        long hex = 0;
        const bool letterHex = IsLetterHex(name, hex);
        switch (mode_) {
        case Resolve::Pass:
            // A later definition of the name wins over the number.
            if (!pending_) pendingName_ = p;
            pending_ = true;
            return letterHex ? hex : 0;
        case Resolve::Final:
            if (letterHex) return hex;
            ThrowAt(p, n, ErrCode::UnresolvedSymbol,
                    " Unresolved symbol <" + std::string(name) + ">");
        case Resolve::Now:
            if (letterHex) return hex;
            ThrowAt(p, n, ErrCode::ExpectingNumber,
                    KeptText::ExpectingNumber + (": <" + std::string(name)) +
                        "> is not defined above this line");
        }
    }
    // A comma, colon or ) where an operand should start raises ExpectingNumber at that character.
    // Anything else not handled above is a syntax error at that character.
    if (c == ',' || c == ':' || c == ')')
        ThrowAt(p, 1, ErrCode::ExpectingNumber, KeptText::ExpectingNumber);
    if (EndsOperand(p)) // reported right after the word or comma before
        ThrowAt(scan_, 0, ErrCode::ExpectingNumber, KeptText::ExpectingNumber);
    ThrowAt(p, 1, ErrCode::SyntaxError, KeptText::NextTokenSyntaxError);
}

// Each range accepts both a signed and an unsigned reading. The error spans the text from at to
// scan_ with trailing blanks trimmed, so "  300 " marks "300".
void Assembler::CheckFits(long value, bool word, const char* at) {
    if (word ? value >= -65536 && value <= 65535 : value >= -256 && value <= 255) return;
    const char* p = PastBlanks(at);
    std::size_t n = static_cast<std::size_t>(scan_ - p);
    while (n > 0 && IsBlank(p[n - 1]))
        --n;
    ThrowAt(p, n, ErrCode::ByteTooLarge,
            " Value " + std::to_string(value) +
                (word ? " does not fit in a word (-65536 to 65535)"
                      : " does not fit in a byte (-256 to 255)"));
}

// Parses one operand in Pass mode, with $ at the statement start. With a name pending in file
// mode, a word field that is exactly one name gets a name fixup, patched straight from the symbol
// table. Any other pending expression saves its line to re-parse later. Without a pending name,
// the value is range-checked.
long Assembler::FieldOperand(std::uint16_t at, bool word, bool plainWraps) {
    const char* start = scan_;
    if (!start) {
        SetToken(line_, 0);
        Throw(KindError, ErrCode::ExpectingNumber, KeptText::ExpectingNumber);
    }
    dollar_ = statementStart_;
    const long value = ParseExpression(Resolve::Pass);
    if (pending_ && !fileMode_) {
        // One line has nothing to patch later: an address stays 0, a byte
        // cannot be given.
        if (word) return value;
        // The error marks the first undefined name, kept in pendingName_.
        const char* name = pendingName_;
        const std::size_t n = WordLength(name);
        ThrowAt(name, n, ErrCode::ExpectingNumber, KeptText::ExpectingNumber);
    }
    // Applies only when that one term starts the operand and parsing ended right after it. So "JP
    // LOOP" qualifies, but "LOOP+1" (two terms) and "(LOOP)" (two terms) do not.
    if (pending_ && word && exprTerms_ == 1) {
        const char* q = PastBlanks(start);
        const std::size_t n = WordLength(q);
        if (q == pendingName_ && q + n == scan_) {
            Fixup f;
            f.name.assign(q, n);
            // Columns count from 1.
            f.column = static_cast<int>(q - line_) + 1;
            f.at = at;
            f.word = true;
            f.lineNo = lineCounter_;
            fixups_.push_back(std::move(f));
            return value;
        }
    }
    // Saves the whole line, the operand offset, the address and $, so ResolveFixups can re-parse
    // the operand as it stood, with the same $.
    if (pending_) {
        Fixup f;
        f.line.assign(line_);
        f.offset = static_cast<std::uint16_t>(start - line_);
        f.at = at;
        f.dollar = dollar_;
        f.word = word;
        f.plain = false;
        f.lineNo = lineCounter_;
        fixups_.push_back(std::move(f));
        return value;
    }
    // A lone literal in a field allowed to wrap skips the range check and is returned as read.
    if (!(plainWraps && plainNumber_)) CheckFits(value, word, start);
    return value;
}

// at + length is computed as unsigned. So at FFFEh, 3 bytes reach 10001h and fail, while 2 bytes
// end at 10000h and pass. pastEnd_ with both addresses at 0 means the counter has already wrapped
// past the last byte.
void Assembler::CheckRoom(std::uint16_t at, unsigned length) {
    if (length == 0) return;
    if ((pastEnd_ && at == 0 && LocationCounter == 0) || at + length > 0x10000u)
        Throw(KindError, ErrCode::SyntaxError, "Address past FFFFh");
}

// pastEnd_ records whether this step wrapped the counter from the top of memory to 0, as FFFEh
// plus 2 does. A zero-length step keeps the earlier state.
void Assembler::Advance(unsigned length) {
    const unsigned next = LocationCounter + length;
    if (length > 0) pastEnd_ = next == 0x10000u;
    LocationCounter = static_cast<std::uint16_t>(next);
}

// Patches every recorded fixup in recording order. A name fixup looks up its name and stores a
// word low byte first. A line fixup restores the saved line, line number, scan point and $, then
// re-parses in Final mode, where a name still undefined raises. Afterwards the line counter is
// restored and the lexer reset.
void Assembler::ResolveFixups() {
    const int savedLine = lineCounter_;
    for (const Fixup& f : fixups_) {
        if (!f.name.empty()) {
            long value = 0;
            if (symbols_.LookupAnyCase(f.name)) {
                value = static_cast<long>(symbols_.LastValue() & 0xFFFF);
            } else {
                // The current line belongs to no fixup, so the saved line and column go into the
                // Diagnostic directly.
                const std::string place = "Line - " + std::to_string(f.lineNo) + " Column - " +
                                          std::to_string(f.column) + " ";
                if (!IsLetterHex(f.name, value))
                    throw Diagnostic(KindError, ErrCode::UnresolvedSymbol,
                                     place + " Unresolved symbol <" + f.name + ">", f.lineNo,
                                     f.column);
                // Only the upper word limit is checked for the IsLetterHex fallback.
                if (value > 65535)
                    throw Diagnostic(KindError, ErrCode::ByteTooLarge,
                                     place + " Value " + std::to_string(value) +
                                         " does not fit in a word (-65536 to 65535)",
                                     f.lineNo, f.column);
            }
            const auto lo = static_cast<std::uint8_t>(value & 0xFF);
            const auto hi = static_cast<std::uint8_t>((value >> 8) & 0xFF);
            // The cast wraps the high-byte address to 0 when at is FFFFh.
            const auto next = static_cast<std::uint16_t>(f.at + 1);
            image_.StoreByte(f.at, lo);
            image_.StoreByte(next, hi);
            // recorder_ is optional; when set, it hears of every patched byte.
            if (recorder_) {
                recorder_->Patched(f.at, lo);
                recorder_->Patched(next, hi);
            }
            continue;
        }
        SetLine(f.line);
        lineCounter_ = f.lineNo;
        scan_ = line_ + f.offset;
        dollar_ = f.dollar;
        const long value = ParseExpression(Resolve::Final);
        // Range errors mark the operand in the restored line now held in line_.
        CheckFits(value, f.word, line_ + f.offset);
        const auto lo = static_cast<std::uint8_t>(value & 0xFF);
        image_.StoreByte(f.at, lo);
        if (recorder_) recorder_->Patched(f.at, lo);
        if (f.word) {
            const auto hi = static_cast<std::uint8_t>((value >> 8) & 0xFF);
            const auto next = static_cast<std::uint16_t>(f.at + 1);
            image_.StoreByte(next, hi);
            if (recorder_) recorder_->Patched(next, hi);
        }
    }
    lineCounter_ = savedLine;
    ResetLexer();
}
