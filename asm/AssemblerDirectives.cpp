// Directives, dotted (.org) and as other assemblers write them (ORG, DB).
#include "asm/Assembler.h"

#include "asm/SourceScan.h"
#include "diag/KeptTexts.h"
#include "isa/Keywords.h"

using namespace sourcescan;

bool Assembler::IsHeaderWord(std::string_view word) {
    return FindDirective(word, false) == DirectiveId::Header;
}

void Assembler::ParseDirective(DirectiveId id) {
    switch (id) {
    case DirectiveId::Org:
        LocationCounter = static_cast<std::uint16_t>(EvaluateNext(true));
        pastEnd_ = false;
        return;

    case DirectiveId::Begin:
        begin_ = true;
        image_.SetStartAddress(static_cast<std::uint16_t>(EvaluateNext(true)));
        return;

    case DirectiveId::Equ: {
        // The value follows the name without a comma; anything but a number
        // ends the directive quietly, consumed, with nothing defined.
        const std::string name(ExpectIdentifier());
        const int kind = GetToken();
        if (kind != TK_DECIMAL && kind != TK_HEX) return;
        if (symbols_.Lookup(name)) Throw(KindError, ErrCode::DuplicateSymbol, "Duplicate Symbol");
        const auto value = static_cast<std::uint16_t>(ConvertNumber(TokenText(), kind));
        if (!symbols_.Add(name, value))
            Throw(KindError, ErrCode::SymbolTableOverflow,
                  "Internal error - Symbol Table overflow");
        return;
    }

    case DirectiveId::Fill: {
        const auto start = static_cast<std::uint16_t>(EvaluateNext(true));
        ExpectComma();
        const auto end = static_cast<std::uint16_t>(EvaluateNext(true));
        ExpectComma();
        const auto value = static_cast<std::uint8_t>(EvaluateNext(true));
        for (unsigned x = start; x < end; ++x)
            Store(static_cast<std::uint16_t>(x), value);
        return;
    }

    case DirectiveId::Db: {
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

    case DirectiveId::Dw: {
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

    case DirectiveId::End:
        endOfFile_ = true;
        Throw(KindError, ErrCode::EndOfFile, KeptText::PseudoEndOfFile);

    default:
        Throw(KindError, ErrCode::DirectiveUnreachable, KeptText::DirectiveUnreachable);
    }
}

bool Assembler::ParseUndottedDirective() {
    const DirectiveId which = FindDirective(TokenText(), false);
    switch (which) {
    case DirectiveId::Org: {
        RequireOperand();
        const char* at = scan_;
        const long value = ParseExpression(Resolve::Now);
        CheckFits(value, true, at);
        LocationCounter = static_cast<std::uint16_t>(value);
        pastEnd_ = false;
        undottedOrg_ = true;
        break;
    }

    case DirectiveId::Db:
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

    case DirectiveId::Dw:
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

    case DirectiveId::Ds: {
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

    case DirectiveId::End:
        endOfFile_ = true;
        Throw(KindError, ErrCode::EndOfFile, KeptText::PseudoEndOfFile);

    default:
        // name EQU value, where the name is no directive word.
        if (!NextWordIs("equ")) return false;
        DefineConstant();
        break;
    }
    return true;
}

// A quoted string in a DB list: each character one byte, nothing added. It
// ends at the same quote on the same line; an unterminated one is reported at
// its opening quote, as the lexer reports a quote elsewhere.
void Assembler::StoreString() {
    const char* open = PastBlanks(scan_);
    const char* end = ClosingQuote(open);
    SetToken(open, 1);
    scan_ = open + 1;
    if (!end) Throw(KindError, ErrCode::SyntaxError, KeptText::NextTokenSyntaxError);
    // An empty string would give a data line without data.
    if (end == open + 1) Throw(KindError, ErrCode::ExpectingNumber, KeptText::ExpectingNumber);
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
    const char* p = PastBlanks(scan_);
    const char* end = ClosingQuote(p);
    if (!end || end - p > 3) return false; // strings of three or more stay strings
    const char* q = PastBlanks(end + 1);
    if (*q == '+' || *q == '-' || *q == '*' || (*q == '/' && q[1] != '/')) return true;
    return IsOperatorWord(q, WordLength(q));
}
