#include "asm/Assembler.h"

#include "asm/Listing.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>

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
        if (!ReadLine(source_)) {
            endOfFile_ = true;
            Throw(Diagnostic::KindEnd, ErrCode::EndOfFile, "End of File Reached");
        }
        if (recorder_) recorder_->BeginLine(lineCounter_, line_, LocationCounter);
    }
    return LexerBase::GetToken();
}

// ---------------------------------------------------------------- statements

void Assembler::ParseLine(const char* text) {
    if (text && text != line_) SetLine(text);
    for (int kind = GetToken(); kind != TK_EOL; kind = GetToken()) ParseStatement(kind);
}

void Assembler::ParseStatement(int kind) {
    switch (kind) {
    case TK_COMMENT:
        return;
    case TK_LABEL:
        if (NextWordIs("equ"))
            DefineConstant();
        else
            DefineLabel(TokenText());
        return;
    case TK_IDENTIFIER:
        if (!ParseUndottedDirective()) Throw(KindError, ErrCode::SyntaxError, "Syntax Error");
        return;
    case TK_MNEMONIC:
        ParseInstruction();
        return;
    case TK_DIRECTIVE:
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
    if (fileMode_) debug_.Write(LocationCounter, lineCounter_);
    if (!firstInstruction_) firstInstruction_ = LocationCounter;
    const OpcodeEntry& entry = *current_;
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
        const long value = EvaluateNext(true);
        StoreOpcodeByte(at, byte(base + 8 * RegisterCode(r)), byte(static_cast<unsigned>(value)));
        break;
    }

    case M_LXI: {
        const unsigned r = ExpectRegister(PairsSp);
        ExpectComma();
        // Textbook programs point HL at data placed after the code; a source
        // that took up the undotted ORG may do so, the others keep the rule.
        const long value = EvaluateNext(!undottedOrg_);
        StoreOpcodeWord(at, byte(base + 8 * RegisterCode(r)), static_cast<std::uint16_t>(value));
        break;
    }

    case M_ADI: case M_ACI: case M_SUI: case M_SBI: case M_ANI: case M_XRI: case M_ORI:
    case M_CPI: case M_IN: case M_OUT:
        StoreOpcodeByte(at, base, byte(static_cast<unsigned>(EvaluateNext(true))));
        break;

    // 16-bit addresses: the only operands that may name a later label.
    case M_JMP: case M_JNZ: case M_JZ: case M_JNC: case M_JC: case M_JPO: case M_JPE: case M_JP:
    case M_JM: case M_CALL: case M_CNZ: case M_CZ: case M_CNC: case M_CC: case M_CPO: case M_CPE:
    case M_CP: case M_CM: case M_LDA: case M_STA: case M_LHLD: case M_SHLD:
        StoreOpcodeWord(at, base, static_cast<std::uint16_t>(EvaluateNext(false)));
        break;

    case M_RST: {
        const auto value = static_cast<std::uint16_t>(EvaluateNext(true));
        if (value > 7) Throw(KindError, ErrCode::IllegalRst, "Illegal RST instruction");
        Store(at, byte(base + 8u * value));
        break;
    }

    default:
        Throw(KindError, ErrCode::ParserUnknown, "Unknown error in Parser [ParseInstruction]");
    }
    LocationCounter = static_cast<std::uint16_t>(LocationCounter + entry.length);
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

std::string_view Assembler::ExpectIdentifier() {
    if (GetToken() != TK_IDENTIFIER)
        Throw(KindError, ErrCode::ExpectingIdentifier, " Syntax Error: Expecting an identifier");
    return TokenText();
}

void Assembler::ExpectComma() {
    if (GetToken() != TK_COMMA)
        Throw(KindError, ErrCode::ExpectingComma, " Syntax Error: Expecting an identifier");
}

// ---------------------------------------------------------------- values

long Assembler::Evaluate(std::string_view text, int kind, bool forbidForward) {
    switch (kind) {
    case TK_IDENTIFIER:
        if (symbols_.Lookup(text)) return static_cast<long>(symbols_.LastValue() & 0xFFFF);
        AddForwardReference(text, LocationCounter);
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

void Assembler::AddForwardReference(std::string_view name, std::uint16_t address) {
    const auto [it, added] = forwardIndex_.try_emplace(FoldCase(name, foldScratch_), forward_.size());
    if (!added) {
        forward_[it->second].addresses.push_back(address);
        return;
    }
    forward_.push_back({std::string(name), {address}, lineCounter_, Column()});
}

void Assembler::ResolveForwardReferences() {
    for (const ForwardReference& ref : forward_) {
        if (!symbols_.Lookup(ref.name)) {
            std::string message = "Line - " + std::to_string(ref.line) + " Column - " + std::to_string(ref.column) +
                                  "  Unresolved symbol <" + ref.name + ">";
            throw Diagnostic(KindError, ErrCode::UnresolvedSymbol, std::move(message), ref.line,
                             PlaceColumn(ref.column));
        }
        const auto value = static_cast<std::uint16_t>(symbols_.LastValue());
        for (std::uint16_t a : ref.addresses) {
            image_.StoreByte(static_cast<std::uint16_t>(a + 1), static_cast<std::uint8_t>(value & 0xFF));
            image_.StoreByte(static_cast<std::uint16_t>(a + 2), static_cast<std::uint8_t>(value >> 8));
            if (recorder_) {
                recorder_->Patched(static_cast<std::uint16_t>(a + 1), static_cast<std::uint8_t>(value & 0xFF));
                recorder_->Patched(static_cast<std::uint16_t>(a + 2), static_cast<std::uint8_t>(value >> 8));
            }
        }
    }
}

// ---------------------------------------------------------------- directives

void Assembler::ParseDirective() {
    switch (directive_.id) {
    case D_ORG:
        LocationCounter = static_cast<std::uint16_t>(EvaluateNext(true));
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
        do {
            Store(address, EvaluateByte());
            address = static_cast<std::uint16_t>(address + 1);
        } while (GetToken() == TK_COMMA);
        return;
    }

    case D_DW: {
        auto address = static_cast<std::uint16_t>(EvaluateNext(true));
        if (GetToken() != TK_COMMA) return;
        do {
            const auto value = static_cast<std::uint16_t>(EvaluateNext(true));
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

inline bool IsBlankChar(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
inline bool IsWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
} // namespace

char Assembler::PeekChar() const {
    if (!scan_) return '\0';
    const char* p = scan_;
    while (IsBlankChar(*p))
        ++p;
    return *p;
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
    if (c == '\0' || c == ';' || c == '#') {
        SetToken(scan_, 0); // the column right after the word or comma before
        Throw(KindError, ErrCode::ExpectingNumber, " Expecting number or constant symbol");
    }
}

long Assembler::EvaluateOperand(bool forbidForward) {
    RequireOperand();
    return EvaluateNext(forbidForward);
}

bool Assembler::ParseUndottedDirective() {
    const Undotted which = UndottedDirective(TokenText());
    if (which == Undotted::None) {
        if (!NextWordIs("equ")) return false;
        DefineConstant();
        return true;
    }
    switch (which) {
    case Undotted::Org:
        LocationCounter = static_cast<std::uint16_t>(EvaluateOperand(true));
        undottedOrg_ = true;
        break;

    case Undotted::Db:
        // Data lines map to their first address like instructions.
        if (fileMode_) debug_.Write(LocationCounter, lineCounter_);
        do {
            const char c = PeekChar();
            if (c == '\'' || c == '"') {
                StoreString();
                continue;
            }
            const auto value = static_cast<std::uint8_t>(EvaluateOperand(true) & 0xFF);
            Store(LocationCounter, value);
            LocationCounter = static_cast<std::uint16_t>(LocationCounter + 1);
        } while (PeekChar() == ',' && GetToken() == TK_COMMA);
        break;

    case Undotted::Dw:
        if (fileMode_) debug_.Write(LocationCounter, lineCounter_);
        do {
            const std::uint16_t at = LocationCounter;
            RequireOperand();
            // A word may name a later label, like an address operand: the
            // patch fills the two bytes after at - 1.
            const int kind = GetToken();
            long value = 0;
            if (kind == TK_IDENTIFIER && !symbols_.Lookup(TokenText()))
                AddForwardReference(TokenText(), static_cast<std::uint16_t>(at - 1));
            else
                value = Evaluate(TokenText(), kind, true);
            Store(at, static_cast<std::uint8_t>(value & 0xFF));
            Store(static_cast<std::uint16_t>(at + 1),
                             static_cast<std::uint8_t>((value >> 8) & 0xFF));
            LocationCounter = static_cast<std::uint16_t>(at + 2);
        } while (PeekChar() == ',' && GetToken() == TK_COMMA);
        break;

    case Undotted::Ds:
        // Reserves space: moves the location counter and stores nothing.
        LocationCounter = static_cast<std::uint16_t>(LocationCounter + EvaluateOperand(true));
        break;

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
    const auto value = static_cast<std::uint16_t>(EvaluateOperand(true));
    if (!symbols_.Add(name, value))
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
        Store(LocationCounter, static_cast<std::uint8_t>(*c));
        LocationCounter = static_cast<std::uint16_t>(LocationCounter + 1);
    }
}

// ---------------------------------------------------------------- runs

void Assembler::Reset() {
    symbols_.Clear();
    lineCounter_ = 1;
    ResetLexer();
    LocationCounter = 0;
    forward_.clear();
    forwardIndex_.clear();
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

        while (!endOfFile_) {
            try {
                ParseLine(nullptr);
            } catch (const Diagnostic& e) {
                if (e.GetCode() != ErrCode::EndOfFile) throw;
                ++lineCounter_;
                endOfFile_ = true;
            }
        }
        ResolveForwardReferences();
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
