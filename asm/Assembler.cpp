#include "asm/Assembler.h"

#include "asm/Listing.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {
constexpr int KindError = Diagnostic::KindError;

// Mnemonic words packed lower-case into 32 bits (all are at most four
// letters), mapped to the lowest opcode of the mnemonic: the same answer as
// InstructionSet::Lookup without a scan of the 256 entries per word.
class MnemonicIndex {
public:
    MnemonicIndex() {
        for (int op = 0; op < InstructionSet::EntryCount; ++op) {
            const char* m = InstructionSet::Entry(static_cast<std::uint8_t>(op)).mnemonic;
            const std::string_view word = m ? m : "";
            if (word.empty()) continue;
            std::uint32_t key = 0;
            if (!Pack(word, key)) {
                longWords_ = true;
                continue;
            }
            if (std::none_of(rows_.begin(), rows_.begin() + count_, [&](const Row& r) { return r.key == key; }))
                rows_[count_++] = {key, static_cast<std::uint8_t>(op)};
        }
        std::sort(rows_.begin(), rows_.begin() + count_, [](const Row& a, const Row& b) { return a.key < b.key; });
    }

    // -1 when the word is no mnemonic; 256 when the table must be asked.
    int Find(std::string_view word) const {
        std::uint32_t key = 0;
        if (!Pack(word, key)) return longWords_ && !word.empty() ? 256 : -1;
        const auto end = rows_.begin() + count_;
        const auto it = std::lower_bound(rows_.begin(), end, key, [](const Row& r, std::uint32_t k) { return r.key < k; });
        return it != end && it->key == key ? it->opcode : -1;
    }

private:
    struct Row {
        std::uint32_t key;
        std::uint8_t opcode;
    };
    static bool Pack(std::string_view word, std::uint32_t& key) {
        if (word.empty() || word.size() > 4) return false;
        key = 0;
        for (char c : word) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            key = key << 8 | static_cast<unsigned char>(c);
        }
        return true;
    }
    std::array<Row, 256> rows_{};
    int count_ = 0;
    bool longWords_ = false;
};

const MnemonicIndex& Mnemonics() {
    static const MnemonicIndex index;
    return index;
}

// String-to-long in the given radix: stops at the first character that is no
// digit of the radix; values beyond 2147483647 give 2147483647.
long ConvertNumber(std::string_view text, int radix) {
    long long value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'z') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'Z') digit = c - 'A' + 10;
        else break;
        if (digit >= radix) break;
        value = value * radix + digit;
        if (value > 2147483647LL) return 2147483647L;
    }
    return static_cast<long>(value);
}

const std::string& FoldCase(std::string_view text, std::string& out) {
    out.assign(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}
} // namespace

namespace {
inline bool IsBlankChar(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
inline bool IsWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
inline bool IsLetterChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool IsHexChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline bool EndsOperand(const char* p) {
    return *p == '\0' || *p == ';' || *p == '#' || (p[0] == '/' && p[1] == '/');
}

bool SameWord(const char* p, std::size_t n, std::string_view word) {
    if (n != word.size()) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = p[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    return true;
}

// Results stay far inside long long; anything this large fits no field.
long Clamp(long long v) {
    constexpr long long limit = 1LL << 40;
    return static_cast<long>(std::clamp(v, -limit, limit));
}

// ffh, abcdh: a hex number written without its leading zero.
bool IsLetterHex(std::string_view word, long& value) {
    if (word.size() < 2 || !IsLetterChar(word[0]) || (word.back() != 'h' && word.back() != 'H'))
        return false;
    long long v = 0;
    for (std::size_t i = 0; i + 1 < word.size(); ++i) {
        const char c = word[i];
        if (!IsHexChar(c)) return false;
        v = v * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        if (v > 2147483647LL) v = 2147483647LL;
    }
    value = static_cast<long>(v);
    return true;
}
} // namespace

Assembler::Assembler(ProgramImage& image) : image_(image) {}

Assembler::~Assembler() = default;

// ---------------------------------------------------------------- lexer hooks

bool Assembler::IsMnemonic(std::string_view word) {
    const int found = Mnemonics().Find(word);
    if (found < 0) return false;
    if (found == 256) {
        if (instructionSet_.Lookup(word) < 0) return false;
        current_ = instructionSet_.CurrentEntry();
        return true;
    }
    current_ = &InstructionSet::Entry(static_cast<std::uint8_t>(found));
    return true;
}

std::string Assembler::ErrorContext() const {
    char text[64];
    std::snprintf(text, sizeof text, "Line - %d Column - %d ", lineCounter_, Column());
    return text;
}

int Assembler::GetToken() {
    if (fileMode_ && !scan_) {
        if (!queue_.empty()) {
            // Lines of a macro, REPT or included file carry the number of the
            // line that produced them, so errors and stepping land there.
            if (!feeding_) {
                feeding_ = true;
                resumeLine_ = lineCounter_;
            }
            const QueuedLine& q = queue_.front();
            SetLine(q.text);
            lineCounter_ = q.line;
            current_line_ = {q.expansion, q.depth, q.file};
            queue_.pop_front();
        } else {
            if (feeding_) {
                feeding_ = false;
                lineCounter_ = resumeLine_;
                current_line_ = {};
            }
            if (!ReadLine(source_)) {
                endOfFile_ = true;
                Throw(Diagnostic::KindEnd, ErrCode::EndOfFile, "End of File Reached");
            }
        }
        if (recorder_) recorder_->BeginLine(lineCounter_, line_, LocationCounter);
        if (recording_.active) {
            RecordLine();
        } else {
            // $MOD85, $NOLIST, $TITLE(...) in the first column: controls of
            // other assemblers, ignored.
            const char* p = line_;
            if (p[0] == '$' && ((p[1] >= 'a' && p[1] <= 'z') || (p[1] >= 'A' && p[1] <= 'Z')))
                SkipRestOfLine();
            else if (!conditions_.empty() && !conditions_.back().active)
                SkipConditionalLine();
        }
    }
    return LexerBase::GetToken();
}

// ---------------------------------------------------------------- statements

void Assembler::ParseLine(const char* text) {
    if (text && text != line_) SetLine(text);
    statementsOnLine_ = 0;
    for (int kind = GetToken(); kind != TK_EOL; kind = GetToken()) ParseStatement(kind);
}

bool Assembler::IsHeaderWord(std::string_view word) {
    static constexpr std::string_view words[] = {"cpu",  "hof",  "title", "page",
                                                 "name", "8085", "8080",  "eject"};
    for (std::string_view w : words)
        if (SameWord(word.data(), word.size(), w)) return true;
    return false;
}

// IF expr / ELSE / ENDIF where a statement starts. The expression may only
// name symbols defined above: the lines it selects decide what is defined.
bool Assembler::ParseConditional() {
    const std::string_view word = TokenText();
    if (SameWord(word.data(), word.size(), "if")) {
        const int column = Column();
        RequireOperand();
        const char* at = scan_;
        const long value = ParseExpression(Resolve::Now);
        CheckFits(value, true, at);
        conditions_.push_back({value != 0, true, value != 0, lineCounter_, column});
        if (value == 0) SkipRestOfLine();
        return true;
    }
    const bool isElse = SameWord(word.data(), word.size(), "else");
    if (!isElse && !SameWord(word.data(), word.size(), "endif")) return false;
    if (conditions_.empty())
        Throw(KindError, ErrCode::SyntaxError,
              std::string("Syntax Error: ") + (isElse ? "ELSE" : "ENDIF") + " without IF");
    if (isElse) {
        Condition& c = conditions_.back();
        if (c.sawElse)
            Throw(KindError, ErrCode::SyntaxError, "Syntax Error: a second ELSE for one IF");
        c.sawElse = true;
        c.active = false; // the IF part was taken
    } else {
        conditions_.pop_back();
    }
    return true;
}

// A line inside an IF part not taken: only IF, ELSE and ENDIF count.
void Assembler::SkipConditionalLine() {
    const char* p = line_;
    while (IsBlankChar(*p))
        ++p;
    std::size_t n = 0;
    while (IsWordChar(p[n]))
        ++n;
    Condition& c = conditions_.back();
    if (SameWord(p, n, "if")) {
        conditions_.push_back({false, false, false, lineCounter_, static_cast<int>(p - line_) + 1});
    } else if (SameWord(p, n, "else") && c.parentActive) {
        if (c.sawElse) {
            SetToken(p, n);
            scan_ = p + n;
            Throw(KindError, ErrCode::SyntaxError, "Syntax Error: a second ELSE for one IF");
        }
        c.sawElse = true;
        c.active = !c.taken;
    } else if (SameWord(p, n, "else")) {
        c.sawElse = true;
    } else if (SameWord(p, n, "endif")) {
        conditions_.pop_back();
    }
    SkipRestOfLine();
}

void Assembler::PointAtOperand() {
    while (IsBlankChar(*scan_))
        ++scan_;
    SetToken(scan_, 0);
}

void Assembler::SkipRestOfLine() {
    if (scan_) scan_ += std::strlen(scan_);
}

void Assembler::DefineVariable() {
    const std::string name(TokenText());
    if (symbols_.Lookup(name) && !variables_.count(symbols_.LastIndex()))
        Throw(KindError, ErrCode::DuplicateSymbol, "Duplicate Symbol");
    GetToken(); // SET
    RequireOperand();
    const char* at = scan_;
    const long value = ParseExpression(Resolve::Now);
    CheckFits(value, true, at);
    if (symbols_.Lookup(name)) {
        const int i = symbols_.LastIndex();
        if (!variables_.count(i)) Throw(KindError, ErrCode::DuplicateSymbol, "Duplicate Symbol");
        symbols_.SetValue(i, static_cast<std::uint16_t>(value));
        return;
    }
    if (!symbols_.Add(name, static_cast<std::uint16_t>(value)))
        Throw(KindError, ErrCode::SymbolTableOverflow, "Internal error - Symbol Table overflow");
    variables_.insert(symbols_.Count() - 1);
}

void Assembler::ParseStatement(int kind) {
    statementStart_ = LocationCounter;
    if (kind != TK_LABEL && kind != TK_COMMENT) ++statementsOnLine_;
    switch (kind) {
    case TK_COMMENT:
        return;
    case TK_LABEL:
        if (NextWordIs("macro"))
            BeginMacro();
        else if (NextWordIs("equ"))
            DefineConstant();
        else if (NextWordIs("set"))
            DefineVariable();
        else
            DefineLabel(TokenText());
        return;
    case TK_IDENTIFIER:
        if (ParseUndottedDirective()) return;
        if (IsHeaderWord(TokenText())) {
            SkipRestOfLine();
            return;
        }
        if (NextWordIs("set")) {
            DefineVariable();
            return;
        }
        if (ParseConditional()) return;
        if (ParseMacroStatement()) return;
        if (SameWord(TokenText().data(), TokenText().size(), "equ") ||
            SameWord(TokenText().data(), TokenText().size(), "set"))
            Throw(KindError, ErrCode::SyntaxError, "Syntax Error");
        if (statementsOnLine_ > 1) Throw(KindError, ErrCode::SyntaxError, "Syntax Error");
        Throw(KindError, ErrCode::SyntaxError,
              "Syntax Error: Unknown instruction " + std::string(TokenText()));
    case TK_MNEMONIC:
        if (fileMode_ && (PeekChar() | 0x20) == 'm' && NextWordIs("macro"))
            Throw(KindError, ErrCode::SyntaxError,
                  "Syntax Error: a macro cannot be named like an instruction");
        ParseInstruction();
        return;
    case TK_DIRECTIVE:
        if (TokenText().empty() &&
            IsHeaderWord(std::string_view(scan_, std::strspn(scan_, "0123456789")))) {
            SkipRestOfLine(); // .8085
            return;
        }
        if (!directive_.Lookup(TokenText())) Throw(KindError, ErrCode::IllegalDirective, "Illegal directive");
        ParseDirective();
        return;
    default:
        Throw(KindError, ErrCode::SyntaxError, "Syntax Error");
    }
}

void Assembler::DefineLabel(std::string_view name) {
    if (symbols_.Lookup(name)) Throw(KindError, ErrCode::DuplicateSymbol, "Duplicate Symbol");
    if (!symbols_.Add(name, LocationCounter, SymbolTable::Kind::Label))
        Throw(KindError, ErrCode::SymbolTableOverflow, "Internal error - Symbol Table overflow");
}

// ---------------------------------------------------------------- instructions

void Assembler::ParseInstruction() {
    const OpcodeEntry& entry = *current_;
    CheckRoom(LocationCounter, entry.length);
    if (fileMode_) debug_.Write(LocationCounter, lineCounter_);
    if (!firstInstruction_) firstInstruction_ = LocationCounter;
    const std::uint8_t base = entry.opcode;
    const std::uint16_t at = LocationCounter;
    const auto byte = [](unsigned v) { return static_cast<std::uint8_t>(v & 0xFF); };

    switch (entry.kind) {
    // Mnemonic alone.
    case M_CMA: case M_CMC: case M_DAA: case M_DI: case M_EI: case M_HLT: case M_NOP:
    case M_PCHL: case M_RAL: case M_RAR: case M_RIM: case M_RLC: case M_RRC: case M_RET:
    case M_RC: case M_RNC: case M_RP: case M_RM: case M_RPE: case M_RPO: case M_RZ:
    case M_RNZ: case M_SIM: case M_SPHL: case M_STC: case M_XCHG: case M_XTHL:
        Store(at, base);
        break;

    // One register in the low three bits.
    case M_ADD: case M_ADC: case M_SUB: case M_SBB: case M_ANA: case M_XRA: case M_ORA: case M_CMP:
        Store(at, byte(base + RegisterCode(ExpectRegister(AnyRegister))));
        break;

    // One register in the middle field.
    case M_INR: case M_DCR:
        Store(at, byte(base + 8 * RegisterCode(ExpectRegister(AnyRegister))));
        break;

    // Register pairs.
    case M_INX: case M_DCX: case M_DAD:
        Store(at, byte(base + 8 * RegisterCode(ExpectRegister(PairsSp))));
        break;
    case M_PUSH: case M_POP:
        Store(at, byte(base + 8 * RegisterCode(ExpectRegister(PairsPsw))));
        break;
    case M_STAX: case M_LDAX:
        Store(at, byte(base + 8 * RegisterCode(ExpectRegister(PairsBd))));
        break;

    case M_MOV: {
        const unsigned to = ExpectRegister(AnyRegister);
        ExpectComma();
        const unsigned from = ExpectRegister(AnyRegister);
        if (to == R_M && from == R_M)
            Throw(KindError, ErrCode::IllegalRegister, " Both operands cannot be memory location ");
        Store(at, byte(base + 8 * RegisterCode(to) + RegisterCode(from)));
        break;
    }

    case M_MVI: {
        const unsigned r = ExpectRegister(AnyRegister);
        ExpectComma();
        const long value = FieldOperand(static_cast<std::uint16_t>(at + 1), false);
        StoreOpcodeByte(at, byte(base + 8 * RegisterCode(r)), byte(static_cast<unsigned>(value)));
        break;
    }

    case M_LXI: {
        const unsigned r = ExpectRegister(PairsSp);
        ExpectComma();
        const long value = FieldOperand(static_cast<std::uint16_t>(at + 1), true);
        StoreOpcodeWord(at, byte(base + 8 * RegisterCode(r)), static_cast<std::uint16_t>(value));
        break;
    }

    case M_ADI: case M_ACI: case M_SUI: case M_SBI: case M_ANI: case M_XRI: case M_ORI:
    case M_CPI: case M_IN: case M_OUT:
        StoreOpcodeByte(
            at, base,
            byte(static_cast<unsigned>(FieldOperand(static_cast<std::uint16_t>(at + 1), false))));
        break;

    // 16-bit addresses.
    case M_JMP: case M_JNZ: case M_JZ: case M_JNC: case M_JC: case M_JPO: case M_JPE: case M_JP:
    case M_JM: case M_CALL: case M_CNZ: case M_CZ: case M_CNC: case M_CC: case M_CPO: case M_CPE:
    case M_CP: case M_CM: case M_LDA: case M_STA: case M_LHLD: case M_SHLD:
        StoreOpcodeWord(
            at, base,
            static_cast<std::uint16_t>(FieldOperand(static_cast<std::uint16_t>(at + 1), true)));
        break;

    case M_RST: {
        const char* operand = scan_;
        const long value = ParseExpression(Resolve::Now);
        if (value < 0 || value > 7) {
            while (IsBlankChar(*operand))
                ++operand;
            std::size_t n = static_cast<std::size_t>(scan_ - operand);
            while (n > 0 && IsBlankChar(operand[n - 1]))
                --n;
            SetToken(operand, n);
            scan_ = operand + n;
        }
        if (value < 0 || value > 7)
            Throw(KindError, ErrCode::IllegalRst, "Illegal RST instruction");
        Store(at, byte(base + 8u * static_cast<unsigned>(value)));
        break;
    }

    default:
        Throw(KindError, ErrCode::ParserUnknown, "Unknown error in Parser [ParseInstruction]");
    }
    Advance(entry.length);
}

unsigned Assembler::ExpectRegister(unsigned allowed) { return ParseRegister(ExpectIdentifier(), allowed); }

unsigned Assembler::ParseRegister(std::string_view word, unsigned allowed) {
    unsigned mask;
    char first = word.empty() ? '\0' : word[0];
    if (first >= 'A' && first <= 'Z') first = static_cast<char>(first - 'A' + 'a');
    switch (first) {
    case 'a': mask = R_A; break;
    case 'b': mask = R_B; break;
    case 'c': mask = R_C; break;
    case 'd': mask = R_D; break;
    case 'e': mask = R_E; break;
    case 'h': mask = R_H; break;
    case 'l': mask = R_L; break;
    case 'm': mask = R_M; break;
    default: mask = AnyRegister; break;
    }
    if (mask != AnyRegister) {
        if (word.size() > 1) Throw(KindError, ErrCode::IllegalRegister, " Illegal register");
    } else {
        std::string folded;
        FoldCase(word, folded);
        if (folded == "sp") mask = R_SP;
        else if (folded == "psw") mask = R_PSW;
        else Throw(KindError, ErrCode::IllegalRegister, "Illegal register specified");
    }
    if (allowed != AnyRegister && (allowed & mask) == 0)
        Throw(KindError, ErrCode::IllegalRegister, " Illegal register");
    return mask;
}

unsigned Assembler::RegisterCode(unsigned mask) {
    switch (mask) {
    case R_B: return 0;
    case R_C: return 1;
    case R_D: return 2;
    case R_E: return 3;
    case R_H: return 4;
    case R_L: return 5;
    case R_M: return 6;
    case R_A: return 7;
    case R_SP: return 6;
    case R_PSW: return 6;
    default: Throw(KindError, ErrCode::IllegalRegister, "Illegal register supplied");
    }
}

// A missing operand belongs to this line, right after the word or comma
// before it: the end of the line just read is taken back.
void Assembler::ThrowMissingOperand(const char* before, int kind, int code) {
    if (kind == TK_EOL) --lineCounter_;
    scan_ = before;
    SetToken(before, 0);
    Throw(KindError, code, " Syntax Error: Expecting an identifier");
}

std::string_view Assembler::ExpectIdentifier() {
    const char* before = scan_;
    const int kind = GetToken();
    if (before && (kind == TK_EOL || kind == TK_COMMENT))
        ThrowMissingOperand(before, kind, ErrCode::ExpectingIdentifier);
    if (kind != TK_IDENTIFIER)
        Throw(KindError, ErrCode::ExpectingIdentifier, " Syntax Error: Expecting an identifier");
    return TokenText();
}

void Assembler::ExpectComma() {
    const char* before = scan_;
    const int kind = GetToken();
    if (before && (kind == TK_EOL || kind == TK_COMMENT))
        ThrowMissingOperand(before, kind, ErrCode::ExpectingComma);
    if (kind != TK_COMMA)
        Throw(KindError, ErrCode::ExpectingComma, " Syntax Error: Expecting an identifier");
}

// ---------------------------------------------------------------- values

long Assembler::Evaluate(std::string_view text, int kind, bool forbidForward) {
    switch (kind) {
    case TK_IDENTIFIER:
        if (symbols_.Lookup(text)) return static_cast<long>(symbols_.LastValue() & 0xFFFF);
        if (forbidForward)
            Throw(KindError, ErrCode::ExpectingNumber, " Expecting number or constant symbol");
        return 0;
    case 16:
    case 10:
    case 8:
    case 2:
        return ConvertNumber(text, kind);
    default:
        Throw(KindError, ErrCode::ExpectingNumber, " Expecting number or constant symbol");
    }
}

long Assembler::EvaluateNext(bool forbidForward) {
    const int kind = GetToken();
    return Evaluate(TokenText(), kind, forbidForward);
}

std::uint8_t Assembler::EvaluateByte() {
    const long value = EvaluateNext(true);
    if ((value & 0xFFFF) >= 256) Throw(KindError, ErrCode::ByteTooLarge, " Byte value exceeds 255");
    return static_cast<std::uint8_t>(value);
}

void Assembler::Store(std::uint16_t address, std::uint8_t value) {
    image_.StoreByte(address, value);
    if (recorder_) recorder_->Stored(address, value);
}

void Assembler::StoreOpcodeByte(std::uint16_t address, std::uint8_t opcode, std::uint8_t operand) {
    Store(address, opcode);
    Store(static_cast<std::uint16_t>(address + 1), operand);
}

void Assembler::StoreOpcodeWord(std::uint16_t address, std::uint8_t opcode, std::uint16_t operand) {
    Store(address, opcode);
    Store(static_cast<std::uint16_t>(address + 1), static_cast<std::uint8_t>(operand & 0xFF));
    Store(static_cast<std::uint16_t>(address + 2), static_cast<std::uint8_t>(operand >> 8));
}

// ---------------------------------------------------------------- expressions

void Assembler::ThrowAt(const char* p, std::size_t length, int code, std::string_view text) {
    SetToken(p, length);
    scan_ = p + length;
    Throw(KindError, code, text);
}

bool Assembler::TakeWord(std::string_view word) {
    const char* p = scan_;
    while (IsBlankChar(*p))
        ++p;
    std::size_t n = 0;
    while (IsWordChar(p[n]))
        ++n;
    if (!SameWord(p, n, word)) return false;
    scan_ = p + n;
    return true;
}

long Assembler::ParseExpression(Resolve mode) {
    mode_ = mode;
    pending_ = false;
    plainNumber_ = false;
    exprTerms_ = 0;
    exprDepth_ = 0;
    if (!scan_) {
        SetToken(line_, 0);
        Throw(KindError, ErrCode::ExpectingNumber, " Expecting number or constant symbol");
    }
    // Most operands are one number or name: read it without the operator
    // levels, and take the long way only when more follows.
    const char* start = scan_;
    const char* p = start;
    while (IsBlankChar(*p))
        ++p;
    if ((*p >= '0' && *p <= '9') || IsLetterChar(*p) || *p == '_') {
        const char first = static_cast<char>(*p | 0x20);
        bool operatorWord = false;
        if (first == 'h' || first == 'l' || first == 'n') {
            std::size_t n = 0;
            while (IsWordChar(p[n]))
                ++n;
            operatorWord = SameWord(p, n, "high") || SameWord(p, n, "low") || SameWord(p, n, "not");
        }
        if (!operatorWord) {
            const long v = ExprPrimary();
            const char* q = scan_;
            while (IsBlankChar(*q))
                ++q;
            if (*q == ',' || EndsOperand(q)) return v;
            if (IsLetterChar(*q)) {
                // A word that is no operator starts the next statement.
                std::size_t n = 0;
                while (IsWordChar(q[n]))
                    ++n;
                bool isOperator = false;
                for (std::string_view op : {"mod", "shl", "shr", "and", "or", "xor"})
                    isOperator = isOperator || SameWord(q, n, op);
                if (!isOperator) return v;
            }
            scan_ = start;
            pending_ = false;
            plainNumber_ = false;
            exprTerms_ = 0;
        }
    }
    return ExprOr();
}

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

long Assembler::ExprAnd() {
    long v = ExprNot();
    while (TakeWord("and")) {
        v = v & ExprNot() & 0xFFFF;
        plainNumber_ = false;
    }
    return v;
}

long Assembler::ExprNot() {
    const char* at = scan_;
    if (TakeWord("not")) {
        const char* p = scan_;
        while (IsBlankChar(*p))
            ++p;
        if (!EndsOperand(p) && *p != ',' && *p != ')') {
            plainNumber_ = false;
            return ~ExprNot() & 0xFFFF;
        }
        scan_ = at; // a symbol named not
    }
    return ExprAdd();
}

long Assembler::ExprAdd() {
    long v = ExprMul();
    for (;;) {
        const char* p = scan_;
        while (IsBlankChar(*p))
            ++p;
        if (*p != '+' && *p != '-') return v;
        scan_ = p + 1;
        const long rhs = ExprMul();
        v = Clamp(*p == '+' ? static_cast<long long>(v) + rhs : static_cast<long long>(v) - rhs);
        plainNumber_ = false;
    }
}

long Assembler::ExprMul() {
    long v = ExprUnary();
    for (;;) {
        const char* p = scan_;
        while (IsBlankChar(*p))
            ++p;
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
        const char* rhsAt = scan_;
        const long rhs = ExprUnary();
        plainNumber_ = false;
        switch (op) {
        case '*':
            v = Clamp(static_cast<long long>(v) * rhs);
            break;
        case '/':
        case '%':
            if (rhs == 0) {
                while (IsBlankChar(*rhsAt))
                    ++rhsAt;
                if (mode_ == Resolve::Pass && pending_) break; // decided at the end
                ThrowAt(rhsAt, static_cast<std::size_t>(scan_ - rhsAt), ErrCode::SyntaxError,
                        " Division by zero");
            }
            v = op == '/' ? v / rhs : v % rhs;
            break;
        case '<':
            v = rhs >= 16 || rhs < 0 ? 0 : (v << rhs) & 0xFFFF;
            break;
        default:
            v = rhs >= 16 || rhs < 0 ? 0 : (v & 0xFFFF) >> rhs;
            break;
        }
    }
}

long Assembler::ExprUnary() {
    const char* p = scan_;
    while (IsBlankChar(*p))
        ++p;
    // Each nesting costs stack; no program needs more than a few levels.
    if (++exprDepth_ > 64)
        ThrowAt(p, 1, ErrCode::SyntaxError, " Syntax Error: expression nested too deeply");
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{exprDepth_};
    if (*p == '-' || *p == '+') {
        scan_ = p + 1;
        const long v = ExprUnary();
        plainNumber_ = false;
        return *p == '-' ? -v : v;
    }
    const char* at = scan_;
    const bool high = TakeWord("high");
    if (high || TakeWord("low")) {
        const char* q = scan_;
        while (IsBlankChar(*q))
            ++q;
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

long Assembler::ExprPrimary() {
    const char* p = scan_;
    while (IsBlankChar(*p))
        ++p;
    ++exprTerms_;
    plainNumber_ = false;
    const char c = *p;
    if (c >= '0' && c <= '9') {
        scan_ = p;
        const int kind = ScanNumber();
        plainNumber_ = exprTerms_ == 1;
        return ConvertNumber(TokenText(), kind);
    }
    if (c == '(') {
        scan_ = p + 1;
        const long v = ExprOr();
        const char* q = scan_;
        while (IsBlankChar(*q))
            ++q;
        if (*q != ')')
            ThrowAt(q, *q ? 1 : 0, ErrCode::SyntaxError, " Syntax Error: Expecting ) to close (");
        scan_ = q + 1;
        plainNumber_ = false;
        return v;
    }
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
                ThrowAt(p, 1, ErrCode::SyntaxError, "NextToken : Syntax Error");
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
                    " Expecting number or constant symbol: a character constant holds one or two "
                    "characters");
        return v;
    }
    if (IsLetterChar(c) || c == '_') {
        std::size_t n = 1;
        while (IsWordChar(p[n]))
            ++n;
        const std::string_view name(p, n);
        scan_ = p + n;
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
                    " Expecting number or constant symbol: <" + std::string(name) +
                        "> is not defined above this line");
        }
    }
    if (c == ',' || c == ':' || c == ')')
        ThrowAt(p, 1, ErrCode::ExpectingNumber, " Expecting number or constant symbol");
    if (EndsOperand(p)) // reported right after the word or comma before
        ThrowAt(scan_, 0, ErrCode::ExpectingNumber, " Expecting number or constant symbol");
    ThrowAt(p, 1, ErrCode::SyntaxError, "NextToken : Syntax Error");
}

void Assembler::CheckFits(long value, bool word, const char* at) {
    if (word ? value >= -65536 && value <= 65535 : value >= -256 && value <= 255) return;
    const char* p = at;
    while (IsBlankChar(*p))
        ++p;
    std::size_t n = static_cast<std::size_t>(scan_ - p);
    while (n > 0 && IsBlankChar(p[n - 1]))
        --n;
    ThrowAt(p, n, ErrCode::ByteTooLarge,
            " Value " + std::to_string(value) +
                (word ? " does not fit in a word (-65536 to 65535)"
                      : " does not fit in a byte (-256 to 255)"));
}

long Assembler::FieldOperand(std::uint16_t at, bool word, bool plainWraps) {
    const char* start = scan_;
    if (!start) {
        SetToken(line_, 0);
        Throw(KindError, ErrCode::ExpectingNumber, " Expecting number or constant symbol");
    }
    dollar_ = statementStart_;
    const long value = ParseExpression(Resolve::Pass);
    if (pending_ && !fileMode_) {
        // One line has nothing to patch later: an address stays 0, a byte
        // cannot be given.
        if (word) return value;
        const char* name = pendingName_;
        std::size_t n = 0;
        while (IsWordChar(name[n]))
            ++n;
        ThrowAt(name, n, ErrCode::ExpectingNumber, " Expecting number or constant symbol");
    }
    if (pending_ && word && exprTerms_ == 1) {
        const char* q = start;
        while (IsBlankChar(*q))
            ++q;
        std::size_t n = 0;
        while (IsWordChar(q[n]))
            ++n;
        if (q == pendingName_ && q + n == scan_) {
            Fixup f;
            f.name.assign(q, n);
            f.column = static_cast<int>(q - line_) + 1;
            f.at = at;
            f.word = true;
            f.lineNo = lineCounter_;
            fixups_.push_back(std::move(f));
            return value;
        }
    }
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
    if (!(plainWraps && plainNumber_)) CheckFits(value, word, start);
    return value;
}

void Assembler::CheckRoom(std::uint16_t at, unsigned length) {
    if (length == 0) return;
    if ((pastEnd_ && at == 0 && LocationCounter == 0) || at + length > 0x10000u)
        Throw(KindError, ErrCode::SyntaxError, "Address past FFFFh");
}

void Assembler::Advance(unsigned length) {
    const unsigned next = LocationCounter + length;
    if (length > 0) pastEnd_ = next == 0x10000u;
    LocationCounter = static_cast<std::uint16_t>(next);
}

void Assembler::ResolveFixups() {
    const int savedLine = lineCounter_;
    for (const Fixup& f : fixups_) {
        if (!f.name.empty()) {
            long value = 0;
            if (symbols_.LookupAnyCase(f.name)) {
                value = static_cast<long>(symbols_.LastValue() & 0xFFFF);
            } else {
                const std::string place = "Line - " + std::to_string(f.lineNo) + " Column - " +
                                          std::to_string(f.column) + " ";
                if (!IsLetterHex(f.name, value))
                    throw Diagnostic(KindError, ErrCode::UnresolvedSymbol,
                                     place + " Unresolved symbol <" + f.name + ">", f.lineNo,
                                     f.column);
                if (value > 65535)
                    throw Diagnostic(KindError, ErrCode::ByteTooLarge,
                                     place + " Value " + std::to_string(value) +
                                         " does not fit in a word (-65536 to 65535)",
                                     f.lineNo, f.column);
            }
            const auto lo = static_cast<std::uint8_t>(value & 0xFF);
            const auto hi = static_cast<std::uint8_t>((value >> 8) & 0xFF);
            const auto next = static_cast<std::uint16_t>(f.at + 1);
            image_.StoreByte(f.at, lo);
            image_.StoreByte(next, hi);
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

// ---------------------------------------------------------------- directives

void Assembler::ParseDirective() {
    switch (directive_.id) {
    case D_ORG:
        LocationCounter = static_cast<std::uint16_t>(EvaluateNext(true));
        pastEnd_ = false;
        return;

    case D_BEGIN:
        begin_ = true;
        image_.SetStartAddress(static_cast<std::uint16_t>(EvaluateNext(true)));
        return;

    case D_EQU: {
        // The value follows the name without a comma; anything but a number
        // ends the directive quietly, consumed, with nothing defined.
        const std::string name(ExpectIdentifier());
        const int kind = GetToken();
        if (kind != TK_DECIMAL && kind != TK_HEX) return;
        if (symbols_.Lookup(name)) Throw(KindError, ErrCode::DuplicateSymbol, "Duplicate Symbol");
        const auto value = static_cast<std::uint16_t>(ConvertNumber(TokenText(), kind));
        if (!symbols_.Add(name, value))
            Throw(KindError, ErrCode::SymbolTableOverflow, "Internal error - Symbol Table overflow");
        return;
    }

    case D_FILL: {
        const auto start = static_cast<std::uint16_t>(EvaluateNext(true));
        ExpectComma();
        const auto end = static_cast<std::uint16_t>(EvaluateNext(true));
        ExpectComma();
        const auto value = static_cast<std::uint8_t>(EvaluateNext(true));
        for (unsigned x = start; x < end; ++x) Store(static_cast<std::uint16_t>(x), value);
        return;
    }

    case D_DB: {
        auto address = static_cast<std::uint16_t>(EvaluateNext(true));
        if (GetToken() != TK_COMMA) return;
        bool past = false;
        do {
            const std::uint8_t value = EvaluateByte();
            if (past) Throw(KindError, ErrCode::SyntaxError, "Address past FFFFh");
            Store(address, value);
            past = address == 0xFFFF;
            address = static_cast<std::uint16_t>(address + 1);
        } while (GetToken() == TK_COMMA);
        return;
    }

    case D_DW: {
        auto address = static_cast<std::uint16_t>(EvaluateNext(true));
        if (GetToken() != TK_COMMA) return;
        bool past = false;
        do {
            const auto value = static_cast<std::uint16_t>(EvaluateNext(true));
            if (past || address == 0xFFFF)
                Throw(KindError, ErrCode::SyntaxError, "Address past FFFFh");
            past = address == 0xFFFE;
            Store(address, static_cast<std::uint8_t>(value & 0xFF));
            Store(static_cast<std::uint16_t>(address + 1), static_cast<std::uint8_t>(value >> 8));
            address = static_cast<std::uint16_t>(address + 2);
        } while (GetToken() == TK_COMMA);
        return;
    }

    case D_END:
        endOfFile_ = true;
        Throw(KindError, ErrCode::EndOfFile, "Pseudo end of File reached.");

    default:
        Throw(KindError, ErrCode::DirectiveUnreachable, "Should never reach here CParse::ParseDirective");
    }
}

// ---------------------------------------------------------------- undotted directives

namespace {
enum class Undotted { None, Org, Db, Dw, Ds, End };

Undotted UndottedDirective(std::string_view word) {
    if (word.size() > 3) return Undotted::None;
    std::string folded;
    FoldCase(word, folded);
    if (folded == "org") return Undotted::Org;
    if (folded == "db") return Undotted::Db;
    if (folded == "dw") return Undotted::Dw;
    if (folded == "ds") return Undotted::Ds;
    if (folded == "end") return Undotted::End;
    return Undotted::None;
}
} // namespace

char Assembler::PeekChar() const {
    if (!scan_) return '\0';
    const char* p = scan_;
    while (IsBlankChar(*p))
        ++p;
    return *p;
}

char Assembler::PeekNext() const {
    if (!scan_) return '\0';
    const char* p = scan_;
    while (IsBlankChar(*p))
        ++p;
    return *p ? p[1] : '\0';
}

bool Assembler::NextWordIs(std::string_view word) const {
    if (!scan_) return false;
    const char* p = scan_;
    while (IsBlankChar(*p))
        ++p;
    std::size_t n = 0;
    while (IsWordChar(p[n]))
        ++n;
    if (n != word.size() || p[n] == ':') return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = p[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    return true;
}

void Assembler::RequireOperand() {
    const char c = PeekChar();
    if (c == '\0' || c == ';' || c == '#' || (c == '/' && PeekNext() == '/')) {
        SetToken(scan_, 0); // the column right after the word or comma before
        Throw(KindError, ErrCode::ExpectingNumber, " Expecting number or constant symbol");
    }
}

bool Assembler::ParseUndottedDirective() {
    const Undotted which = UndottedDirective(TokenText());
    if (which == Undotted::None) {
        if (!NextWordIs("equ")) return false;
        DefineConstant();
        return true;
    }
    switch (which) {
    case Undotted::Org: {
        RequireOperand();
        const char* at = scan_;
        const long value = ParseExpression(Resolve::Now);
        CheckFits(value, true, at);
        LocationCounter = static_cast<std::uint16_t>(value);
        pastEnd_ = false;
        undottedOrg_ = true;
        break;
    }

    case Undotted::Db:
        // Data lines map to their first address like instructions.
        if (fileMode_) debug_.Write(LocationCounter, lineCounter_);
        do {
            const char c = PeekChar();
            if ((c == '\'' || c == '"') && !QuoteStartsExpression()) {
                StoreString();
                continue;
            }
            RequireOperand();
            PointAtOperand();
            CheckRoom(LocationCounter, 1);
            // A lone number wraps to its low byte, as it always did.
            const long value = FieldOperand(LocationCounter, false, true);
            Store(LocationCounter, static_cast<std::uint8_t>(value & 0xFF));
            Advance(1);
        } while (PeekChar() == ',' && GetToken() == TK_COMMA);
        break;

    case Undotted::Dw:
        if (fileMode_) debug_.Write(LocationCounter, lineCounter_);
        do {
            const std::uint16_t at = LocationCounter;
            RequireOperand();
            PointAtOperand();
            CheckRoom(at, 2);
            const long value = FieldOperand(at, true, true);
            Store(at, static_cast<std::uint8_t>(value & 0xFF));
            Store(static_cast<std::uint16_t>(at + 1),
                  static_cast<std::uint8_t>((value >> 8) & 0xFF));
            Advance(2);
        } while (PeekChar() == ',' && GetToken() == TK_COMMA);
        break;

    case Undotted::Ds: {
        // Reserves space: moves the location counter and stores nothing.
        RequireOperand();
        const char* at = scan_;
        const long value = ParseExpression(Resolve::Now);
        CheckFits(value, true, at);
        if (value > 0) {
            const char* after = scan_;
            scan_ = at;
            PointAtOperand();
            CheckRoom(LocationCounter, static_cast<unsigned>(value));
            scan_ = after;
            Advance(static_cast<unsigned>(value));
        } else {
            LocationCounter = static_cast<std::uint16_t>(LocationCounter + value);
        }
        break;
    }

    case Undotted::End:
        endOfFile_ = true;
        Throw(KindError, ErrCode::EndOfFile, "Pseudo end of File reached.");

    case Undotted::None:
        break;
    }
    return true;
}

void Assembler::DefineConstant() {
    const std::string name(TokenText());
    if (symbols_.Lookup(name)) Throw(KindError, ErrCode::DuplicateSymbol, "Duplicate Symbol");
    GetToken(); // EQU
    RequireOperand();
    const char* at = scan_;
    const long value = ParseExpression(Resolve::Now);
    CheckFits(value, true, at);
    if (!symbols_.Add(name, static_cast<std::uint16_t>(value)))
        Throw(KindError, ErrCode::SymbolTableOverflow, "Internal error - Symbol Table overflow");
}

// A quoted string in a DB list: each character one byte, nothing added. It
// ends at the same quote on the same line; an unterminated one is reported at
// its opening quote, as the lexer reports a quote elsewhere.
void Assembler::StoreString() {
    const char* open = scan_;
    while (IsBlankChar(*open))
        ++open;
    const char quote = *open;
    const char* end = open + 1;
    while (*end && *end != quote && *end != '\n')
        ++end;
    SetToken(open, 1);
    scan_ = open + 1;
    if (*end != quote) Throw(KindError, ErrCode::SyntaxError, "NextToken : Syntax Error");
    // An empty string would give a data line without data.
    if (end == open + 1)
        Throw(KindError, ErrCode::ExpectingNumber, " Expecting number or constant symbol");
    SetToken(open, static_cast<std::size_t>(end + 1 - open));
    scan_ = end + 1;
    for (const char* c = open + 1; c != end; ++c) {
        CheckRoom(LocationCounter, 1);
        Store(LocationCounter, static_cast<std::uint8_t>(*c));
        Advance(1);
    }
}

// 'A'+1 or '0' OR 80h in a DB list is a value, not a string.
bool Assembler::QuoteStartsExpression() const {
    const char* p = scan_;
    while (IsBlankChar(*p))
        ++p;
    const char quote = *p;
    const char* end = p + 1;
    while (*end && *end != quote && *end != '\n')
        ++end;
    if (*end != quote || end - p > 3) return false; // strings of three or more stay strings
    const char* q = end + 1;
    while (IsBlankChar(*q))
        ++q;
    if (*q == '+' || *q == '-' || *q == '*' || (*q == '/' && q[1] != '/')) return true;
    std::size_t n = 0;
    while (IsWordChar(q[n]))
        ++n;
    for (std::string_view op : {"mod", "shl", "shr", "and", "or", "xor"})
        if (SameWord(q, n, op)) return true;
    return false;
}

// ---------------------------------------------------------------- runs

void Assembler::Reset() {
    symbols_.Clear();
    lineCounter_ = 1;
    ResetLexer();
    LocationCounter = 0;
    fixups_.clear();
    variables_.clear();
    conditions_.clear();
    queue_.clear();
    feeding_ = false;
    current_line_ = {};
    recording_ = {};
    macros_.clear();
    expansions_ = 0;
    expandedLines_ = 0;
    exitConditions_.clear();
    files_.clear();
    pastEnd_ = false;
    undottedOrg_ = false;
    begin_ = false;
    firstInstruction_.reset();
}

void Assembler::CloseRun() {
    source_.Close();
    debug_.Close();
    fileMode_ = false;
}

void Assembler::Assemble(const std::string& path, const std::string& debugPath) {
    Reset();
    image_.ClearWrittenRanges();
    try {
        if (path.empty()) Throw(KindError, ErrCode::EmptyFileName, "Empty file name");
        if (!source_.Open(path)) Throw(KindError, ErrCode::CannotOpenFile, "Error could not open file");
        debugName_ = debugPath.empty() ? path + ".debug" : debugPath;
        if (writeDebug_) debug_.Open(debugName_, DebugInfo::Mode::Write);
        fileMode_ = true;
        endOfFile_ = false;
        files_.push_back({path, -1});
        if (origin_ != 0) {
            LocationCounter = origin_;
            image_.SetStartAddress(origin_);
        }

        while (!endOfFile_) {
            try {
                ParseLine(nullptr);
            } catch (const Diagnostic& e) {
                if (e.GetCode() != ErrCode::EndOfFile) throw;
                ++lineCounter_;
                endOfFile_ = true;
            }
        }
        if (recording_.active)
            throw Diagnostic(KindError, ErrCode::SyntaxError,
                             "Line - " + std::to_string(recording_.line) + " Column - " +
                                 std::to_string(recording_.column) + " Syntax Error: " +
                                 (recording_.rept ? "REPT" : "MACRO") + " without ENDM",
                             recording_.line, recording_.column);
        if (!conditions_.empty()) {
            const Condition& c = conditions_.front();
            lineCounter_ = c.line;
            throw Diagnostic(KindError, ErrCode::SyntaxError,
                             "Line - " + std::to_string(c.line) + " Column - " +
                                 std::to_string(c.column) + " Syntax Error: IF without ENDIF",
                             c.line, c.column);
        }
        ResolveFixups();
        if (undottedOrg_ && !begin_ && firstInstruction_)
            image_.SetStartAddress(*firstInstruction_);
        debug_.Finish();
        if (recorder_) {
            // The lines after .end belong in a listing too.
            for (int line = lineCounter_; ReadLine(source_); ++line)
                recorder_->BeginLine(line, line_, LocationCounter);
            recorder_->Finish(LocationCounter);
        }
    } catch (const Diagnostic& e) {
        CloseRun();
        lastError_ = e;
        throw;
    }
    CloseRun();
}

void Assembler::AssembleLine(std::uint16_t address, const std::string& text) {
    Reset();
    LocationCounter = address;
    ParseLine(text.c_str());
}

// ---------------------------------------------------------------- macros, REPT, INCLUDE

namespace {
std::string Folded(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The first word of a line and the word after it (a label's colon ends the first).
void LineWords(const char* p, std::string& first, std::string& second) {
    auto word = [](const char*& q) {
        while (IsBlankChar(*q))
            ++q;
        const char* start = q;
        while (IsWordChar(*q))
            ++q;
        std::string w = Folded(std::string_view(start, static_cast<std::size_t>(q - start)));
        if (*q == ':') ++q;
        return w;
    };
    first = word(p);
    second = word(p);
}

// Operands split at commas outside quotes and parentheses, blanks trimmed.
std::vector<std::string> SplitOperands(const char* p) {
    std::vector<std::string> out;
    std::string item;
    int depth = 0;
    char quote = 0;
    bool any = false;
    for (; *p && *p != '\n'; ++p) {
        if (!quote && (EndsOperand(p))) break;
        if (quote) {
            if (*p == quote) quote = 0;
        } else if (*p == '\'' || *p == '"') {
            quote = *p;
        } else if (*p == '(') {
            ++depth;
        } else if (*p == ')') {
            --depth;
        } else if (*p == ',' && depth == 0) {
            out.push_back(item);
            item.clear();
            any = true;
            continue;
        }
        item += *p;
        any = any || !IsBlankChar(*p);
    }
    if (any) out.push_back(item);
    for (std::string& s : out) {
        const auto b = s.find_first_not_of(" \t\r");
        const auto e = s.find_last_not_of(" \t\r");
        s = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    }
    return out;
}
} // namespace

void Assembler::RecordLine() {
    std::string first, second;
    LineWords(line_, first, second);
    if (second == "macro" || first == "rept") ++recording_.depth;
    if (first == "endm") {
        if (recording_.depth == 0) {
            Recording done = std::move(recording_);
            recording_ = {};
            SkipRestOfLine();
            if (done.rept) {
                for (long i = 0; i < done.count; ++i)
                    QueueExpansion(done.body, {}, {});
            } else {
                macros_[Folded(done.name)] = Macro{std::move(done.params), std::move(done.body)};
            }
            return;
        }
        --recording_.depth;
    }
    std::string text(line_);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    recording_.body.push_back(std::move(text));
    SkipRestOfLine();
}

void Assembler::BeginMacro() {
    recording_ = {};
    recording_.name = std::string(TokenText());
    recording_.line = lineCounter_;
    recording_.column = Column();
    if (IsMnemonic(recording_.name) || IsHeaderWord(recording_.name))
        Throw(KindError, ErrCode::SyntaxError,
              "Syntax Error: a macro cannot be named like an instruction");
    GetToken(); // MACRO
    for (std::string& p : SplitOperands(scan_)) {
        bool ok = !p.empty() && (IsLetterChar(p[0]) || p[0] == '_');
        for (char c : p)
            ok = ok && IsWordChar(c);
        if (!ok)
            Throw(KindError, ErrCode::ExpectingIdentifier,
                  " Syntax Error: Expecting an identifier");
        recording_.params.push_back(Folded(p));
    }
    recording_.active = true;
    SkipRestOfLine();
}

bool Assembler::ParseMacroStatement() {
    if (!fileMode_) return false; // one line has no lines to follow
    const std::string word = Folded(TokenText());
    if (NextWordIs("macro")) {
        BeginMacro();
        return true;
    }
    if (word == "rept") {
        const int line = lineCounter_;
        const int column = Column();
        RequireOperand();
        const char* at = scan_;
        const long count = ParseExpression(Resolve::Now);
        if (count < 0 || count > 65535) {
            CheckFits(count, false, at); // names the value
            CheckFits(count, true, at);
        }
        recording_ = {};
        recording_.rept = true;
        recording_.count = count;
        recording_.line = line;
        recording_.column = column;
        recording_.active = true;
        SkipRestOfLine();
        return true;
    }
    if (word == "endm")
        Throw(KindError, ErrCode::SyntaxError, "Syntax Error: ENDM without MACRO or REPT");
    if (word == "local")
        Throw(KindError, ErrCode::SyntaxError, "Syntax Error: LOCAL outside a macro");
    if (word == "exitm") {
        if (current_line_.expansion == 0)
            Throw(KindError, ErrCode::SyntaxError, "Syntax Error: EXITM outside a macro");
        const int id = current_line_.expansion;
        while (!queue_.empty() && queue_.front().expansion == id)
            queue_.pop_front();
        if (const auto it = exitConditions_.find(id);
            it != exitConditions_.end() && conditions_.size() > it->second)
            conditions_.resize(it->second); // IFs opened in the expansion end with it
        SkipRestOfLine();
        return true;
    }
    if (word == "include") {
        Include();
        return true;
    }
    const auto it = macros_.find(word);
    if (it == macros_.end()) return false;
    const std::vector<std::string> args = SplitOperands(scan_);
    if (args.size() > it->second.params.size())
        Throw(KindError, ErrCode::SyntaxError,
              "Syntax Error: " + std::string(TokenText()) + " takes " +
                  std::to_string(it->second.params.size()) + " operand(s), given " +
                  std::to_string(args.size()));
    SkipRestOfLine();
    QueueExpansion(it->second.body, it->second.params, args);
    return true;
}

// Puts a body ahead of the lines still to come, parameters replaced by the
// operands (missing ones by nothing) and LOCAL names by names of their own.
void Assembler::QueueExpansion(const std::vector<std::string>& body,
                               const std::vector<std::string>& params,
                               const std::vector<std::string>& args) {
    const int depth = current_line_.depth + 1;
    if (depth > 32)
        Throw(KindError, ErrCode::SyntaxError, "Syntax Error: macros nested more than 32 deep");
    // Nested REPTs multiply: the lines a run may produce are bounded, not only
    // those waiting.
    expandedLines_ += body.size();
    if (expandedLines_ > MaxExpandedLines)
        Throw(KindError, ErrCode::SyntaxError, "Syntax Error: macros, REPT and INCLUDE produce more than 1000000 lines");
    const int id = ++expansions_;
    exitConditions_[id] = conditions_.size();
    std::unordered_map<std::string, std::string> replace;
    for (std::size_t i = 0; i < params.size(); ++i)
        replace[params[i]] = i < args.size() ? args[i] : std::string();
    std::vector<QueuedLine> lines;
    for (const std::string& text : body) {
        std::string first, second;
        LineWords(text.c_str(), first, second);
        if (first == "local") {
            const char* p = text.c_str();
            while (IsBlankChar(*p))
                ++p;
            for (const std::string& name : SplitOperands(p + 5))
                if (!name.empty()) replace[Folded(name)] = "_" + name + "_" + std::to_string(id);
            continue;
        }
        std::string out;
        if (replace.empty()) {
            out = text;
        } else {
            for (const char* p = text.c_str(); *p;) {
                if (*p == ';' || *p == '#' || (p[0] == '/' && p[1] == '/')) {
                    out += p;
                    break;
                }
                if (*p == '\'' || *p == '"') {
                    const char q = *p;
                    out += *p++;
                    while (*p && *p != q)
                        out += *p++;
                    if (*p) out += *p++;
                    continue;
                }
                if (IsLetterChar(*p) || *p == '_') {
                    const char* s = p;
                    while (IsWordChar(*p))
                        ++p;
                    const std::string w(s, static_cast<std::size_t>(p - s));
                    const auto r = replace.find(Folded(w));
                    out += r == replace.end() ? w : r->second;
                    continue;
                }
                out += *p++;
            }
        }
        if (out.size() >= LineMax - 1) out.resize(LineMax - 2);
        lines.push_back({std::move(out), lineCounter_, id, depth, current_line_.file});
    }
    queue_.insert(queue_.begin(), std::make_move_iterator(lines.begin()),
                  std::make_move_iterator(lines.end()));
}

// INCLUDE "file": its lines come next, found beside the file that names it.
void Assembler::Include() {
    std::vector<std::string> operands = SplitOperands(scan_);
    std::string name = operands.size() == 1 ? operands[0] : std::string();
    if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'' || name.front() == '<') &&
        name.back() == (name.front() == '<' ? '>' : name.front()))
        name = name.substr(1, name.size() - 2);
    if (name.empty()) {
        PointAtOperand();
        Throw(KindError, ErrCode::SyntaxError, "Syntax Error: INCLUDE needs a file name");
    }
    namespace fs = std::filesystem;
    fs::path path(name);
    const int parent = current_line_.file;
    if (path.is_relative())
        path = fs::path(files_[static_cast<std::size_t>(parent)].path).parent_path() / path;
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(path, ec);
    for (int f = parent; f >= 0; f = files_[static_cast<std::size_t>(f)].parent) {
        std::error_code e2;
        if (fs::weakly_canonical(files_[static_cast<std::size_t>(f)].path, e2) == canonical) {
            PointAtOperand();
            Throw(KindError, ErrCode::SyntaxError,
                  "Syntax Error: include file <" + name + "> includes itself");
        }
    }
    if (current_line_.depth >= 16) {
        PointAtOperand();
        Throw(KindError, ErrCode::SyntaxError,
              "Syntax Error: include files nested more than 16 deep");
    }
    SourceReader reader;
    if (!reader.Open(path.string())) {
        PointAtOperand();
        Throw(KindError, ErrCode::SyntaxError,
              "Syntax Error: cannot open include file <" + name + ">: " + reader.FailureReason());
    }
    files_.push_back({path.string(), parent});
    const int file = static_cast<int>(files_.size()) - 1;
    std::vector<QueuedLine> lines;
    char piece[LineMax];
    while (reader.ReadLine(piece, sizeof piece))
        lines.push_back(
            {piece, lineCounter_, current_line_.expansion, current_line_.depth + 1, file});
    expandedLines_ += lines.size();
    if (expandedLines_ > MaxExpandedLines)
        Throw(KindError, ErrCode::SyntaxError, "Syntax Error: macros, REPT and INCLUDE produce more than 1000000 lines");
    SkipRestOfLine();
    queue_.insert(queue_.begin(), std::make_move_iterator(lines.begin()),
                  std::make_move_iterator(lines.end()));
}
