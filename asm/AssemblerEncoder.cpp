// The instruction encoder: a mnemonic and its operands become opcode bytes.
#include "asm/Assembler.h"

#include "asm/Listing.h"
#include "asm/SourceScan.h"
#include "diag/KeptTexts.h"

#include <algorithm>
#include <array>

using namespace sourcescan;

namespace {

// Mnemonic words packed lower-case into 32 bits (all are at most four
// letters), mapped to the lowest opcode of the mnemonic: the same answer as
// InstructionSet::Lookup without a scan of the 256 entries per word.
class MnemonicIndex {
public:
    // Scans entries in opcode order and keeps only the first row for each key, so each mnemonic
    // maps to its lowest opcode; rows are then sorted by key for the binary search in Find.
    MnemonicIndex() {
        for (int op = 0; op < InstructionSet::EntryCount; ++op) {
            const char* m = InstructionSet::Entry(static_cast<std::uint8_t>(op)).mnemonic;
            const std::string_view word = m ? m : "";
            if (word.empty()) continue;
            std::uint32_t key = 0;
            if (!Pack(word, key)) {
                // A mnemonic longer than four letters cannot be packed; its presence only makes
                // Find send such words to the table.
                longWords_ = true;
                continue;
            }
            // A linear check for a key already kept; it runs once per program over at most 256
            // rows.
            if (std::none_of(rows_.begin(), rows_.begin() + count_,
                             [&](const Row& r) { return r.key == key; }))
                rows_[count_++] = {key, static_cast<std::uint8_t>(op)};
        }
        std::sort(rows_.begin(), rows_.begin() + count_,
                  [](const Row& a, const Row& b) { return a.key < b.key; });
    }

    // -1 when the word is no mnemonic; 256 when the table must be asked.
    int Find(std::string_view word) const {
        std::uint32_t key = 0;
        // A word that cannot be packed (empty, or five letters or more) gives 256 only when the
        // table holds long mnemonics and the word is not empty, else -1 at once.
        if (!Pack(word, key)) return longWords_ && !word.empty() ? 256 : -1;
        const auto end = rows_.begin() + count_;
        const auto it = std::lower_bound(rows_.begin(), end, key,
                                         [](const Row& r, std::uint32_t k) { return r.key < k; });
        // Opcodes fit in 0 to 255, so 256 is never a real answer.
        return it != end && it->key == key ? it->opcode : -1;
    }

private:
    struct Row {
        std::uint32_t key;
        std::uint8_t opcode;
    };
    // Letters go in lower-cased, first letter highest: 'Mov' and 'MOV' both give 0x006D6F76, and
    // four letters fill all 32 bits.
    static bool Pack(std::string_view word, std::uint32_t& key) {
        if (word.empty() || word.size() > 4) return false;
        key = 0;
        for (char c : word)
            key = key << 8 | static_cast<unsigned char>(ascii::ToLower(c));
        return true;
    }
    std::array<Row, 256> rows_{};
    int count_ = 0;
    bool longWords_ = false;
};

// Built on first use and shared; C++ constructs the static once.
const MnemonicIndex& Mnemonics() {
    static const MnemonicIndex index;
    return index;
}

} // namespace

// Besides answering, sets current_ to the entry ParseInstruction encodes, so this must have run
// for the word just before ParseInstruction.
bool Assembler::IsMnemonic(std::string_view word) {
    const int found = Mnemonics().Find(word);
    if (found < 0) return false;
    if (found == 256) {
        // The table's Lookup leaves its current entry set, which is read just after.
        if (instructionSet_.Lookup(word) < 0) return false;
        current_ = instructionSet_.CurrentEntry();
        return true;
    }
    // The entry of the lowest opcode, whose opcode is the base that register fields are added to.
    current_ = &InstructionSet::Entry(static_cast<std::uint8_t>(found));
    return true;
}

void Assembler::ParseInstruction() {
    const OpcodeEntry& entry = *current_;
    // Room is checked before any byte is stored, so an instruction running past FFFFh stores
    // nothing.
    CheckRoom(LocationCounter, entry.length);
    if (fileMode_) debug_.Write(LocationCounter, lineCounter_);
    // The first instruction of the run is kept for the start-address rule of the undotted ORG.
    if (!firstInstruction_) firstInstruction_ = LocationCounter;
    const std::uint8_t base = entry.opcode;
    const std::uint16_t at = LocationCounter;
    // Keeps the low 8 bits of a sum such as base plus register fields.
    const auto byte = [](unsigned v) { return static_cast<std::uint8_t>(v & 0xFF); };

    switch (entry.kind) {
    // Mnemonic alone.
    case M_CMA:
    case M_CMC:
    case M_DAA:
    case M_DI:
    case M_EI:
    case M_HLT:
    case M_NOP:
    case M_PCHL:
    case M_RAL:
    case M_RAR:
    case M_RIM:
    case M_RLC:
    case M_RRC:
    case M_RET:
    case M_RC:
    case M_RNC:
    case M_RP:
    case M_RM:
    case M_RPE:
    case M_RPO:
    case M_RZ:
    case M_RNZ:
    case M_SIM:
    case M_SPHL:
    case M_STC:
    case M_XCHG:
    case M_XTHL:
        Store(at, base);
        break;

    // One register in the low three bits.
    case M_ADD:
    case M_ADC:
    case M_SUB:
    case M_SBB:
    case M_ANA:
    case M_XRA:
    case M_ORA:
    case M_CMP:
        // Source register in bits 0-2: ADD M adds code 6 to the base.
        Store(at, byte(base + RegisterCode(ExpectRegister(AnyRegister))));
        break;

    // One register in the middle field.
    case M_INR:
    case M_DCR:
        // The register code times 8 fills bits 3-5: INR A adds 8*7 = 56.
        Store(at, byte(base + 8 * RegisterCode(ExpectRegister(AnyRegister))));
        break;

    // Register pairs.
    case M_INX:
    case M_DCX:
    case M_DAD:
        // Pair codes are 0, 2, 4 and 6, so 8 times the code puts B, D, H and SP at 0, 16, 32 and
        // 48.
        Store(at, byte(base + 8 * RegisterCode(ExpectRegister(PairsSp))));
        break;
    case M_PUSH:
    case M_POP:
        // PSW shares code 6 with SP; the allowed set decides which of them a mnemonic accepts.
        Store(at, byte(base + 8 * RegisterCode(ExpectRegister(PairsPsw))));
        break;
    case M_STAX:
    case M_LDAX:
        Store(at, byte(base + 8 * RegisterCode(ExpectRegister(PairsBd))));
        break;

    case M_MOV: {
        // Destination in bits 3-5, source in bits 0-2: MOV D,M is base + 8*2 + 6 = base + 22; M on
        // both sides is rejected.
        const unsigned to = ExpectRegister(AnyRegister);
        ExpectComma();
        const unsigned from = ExpectRegister(AnyRegister);
        if (to == R_M && from == R_M)
            Throw(KindError, ErrCode::IllegalRegister, KeptText::BothOperandsMemory);
        Store(at, byte(base + 8 * RegisterCode(to) + RegisterCode(from)));
        break;
    }

    case M_MVI: {
        const unsigned r = ExpectRegister(AnyRegister);
        ExpectComma();
        // The value field starts one byte after the opcode; FieldOperand checks it as one byte or
        // keeps a fixup there for a later name.
        const long value = FieldOperand(static_cast<std::uint16_t>(at + 1), false);
        StoreOpcodeByte(at, byte(base + 8 * RegisterCode(r)), byte(static_cast<unsigned>(value)));
        break;
    }

    case M_LXI: {
        const unsigned r = ExpectRegister(PairsSp);
        ExpectComma();
        // A word field at at + 1, where a name defined further down is patched by ResolveFixups.
        const long value = FieldOperand(static_cast<std::uint16_t>(at + 1), true);
        StoreOpcodeWord(at, byte(base + 8 * RegisterCode(r)), static_cast<std::uint16_t>(value));
        break;
    }

    case M_ADI:
    case M_ACI:
    case M_SUI:
    case M_SBI:
    case M_ANI:
    case M_XRI:
    case M_ORI:
    case M_CPI:
    case M_IN:
    case M_OUT:
        StoreOpcodeByte(
            at, base,
            byte(static_cast<unsigned>(FieldOperand(static_cast<std::uint16_t>(at + 1), false))));
        break;

    // 16-bit addresses.
    case M_JMP:
    case M_JNZ:
    case M_JZ:
    case M_JNC:
    case M_JC:
    case M_JPO:
    case M_JPE:
    case M_JP:
    case M_JM:
    case M_CALL:
    case M_CNZ:
    case M_CZ:
    case M_CNC:
    case M_CC:
    case M_CPO:
    case M_CPE:
    case M_CP:
    case M_CM:
    case M_LDA:
    case M_STA:
    case M_LHLD:
    case M_SHLD:
        StoreOpcodeWord(
            at, base,
            static_cast<std::uint16_t>(FieldOperand(static_cast<std::uint16_t>(at + 1), true)));
        break;

    case M_RST: {
        // The operand start is kept so an out-of-range error can mark the operand itself.
        const char* operand = scan_;
        // RST needs its number at once, so a later name cannot be used here.
        const long value = ParseExpression(Resolve::Now);
        if (value < 0 || value > 7) {
            // The marked text runs from the first non-blank to the scan position, trailing blanks
            // trimmed: in 'rst 8 ; x' only '8' is marked.
            operand = PastBlanks(operand);
            std::size_t n = static_cast<std::size_t>(scan_ - operand);
            while (n > 0 && IsBlank(operand[n - 1]))
                --n;
            SetToken(operand, n);
            scan_ = operand + n;
        }
        if (value < 0 || value > 7)
            Throw(KindError, ErrCode::IllegalRst, "Illegal RST instruction");
        // The number goes to bits 3-5: RST 3 is base + 24.
        Store(at, byte(base + 8u * static_cast<unsigned>(value)));
        break;
    }

    default:
        Throw(KindError, ErrCode::ParserUnknown, KeptText::ParserUnknown);
    }
    // The counter moves only after all bytes are stored; Advance reports bytes past FFFFh.
    Advance(entry.length);
}

unsigned Assembler::ExpectRegister(unsigned allowed) {
    return ParseRegister(ExpectIdentifier(), allowed);
}

unsigned Assembler::ParseRegister(std::string_view word, unsigned allowed) {
    unsigned mask;
    // The first letter picks the mask; any other first letter, or an empty word, falls through to
    // the sp and psw checks.
    switch (word.empty() ? '\0' : ascii::ToLower(word[0])) {
    case 'a':
        mask = R_A;
        break;
    case 'b':
        mask = R_B;
        break;
    case 'c':
        mask = R_C;
        break;
    case 'd':
        mask = R_D;
        break;
    case 'e':
        mask = R_E;
        break;
    case 'h':
        mask = R_H;
        break;
    case 'l':
        mask = R_L;
        break;
    case 'm':
        mask = R_M;
        break;
    default:
        mask = AnyRegister;
        break;
    }
    if (mask != AnyRegister) {
        // A one-letter register must stand alone: 'bc' or 'hl' is an illegal register.
        if (word.size() > 1) Throw(KindError, ErrCode::IllegalRegister, KeptText::IllegalRegister);
    } else {
        if (ascii::EqualsLower(word, "sp"))
            mask = R_SP;
        else if (ascii::EqualsLower(word, "psw"))
            mask = R_PSW;
        else
            Throw(KindError, ErrCode::IllegalRegister, "Illegal register specified");
    }
    // R_A is 0, so any allowed set other than AnyRegister rejects A; AnyRegister is tested first
    // and accepts every mask.
    if (allowed != AnyRegister && (allowed & mask) == 0)
        Throw(KindError, ErrCode::IllegalRegister, KeptText::IllegalRegister);
    return mask;
}

// Maps a mask to the 3-bit code of the instruction fields; M, SP and PSW all give 6.
unsigned Assembler::RegisterCode(unsigned mask) {
    switch (mask) {
    case R_B:
        return 0;
    case R_C:
        return 1;
    case R_D:
        return 2;
    case R_E:
        return 3;
    case R_H:
        return 4;
    case R_L:
        return 5;
    case R_M:
        return 6;
    case R_A:
        return 7;
    case R_SP:
        return 6;
    case R_PSW:
        return 6;
    default:
        Throw(KindError, ErrCode::IllegalRegister, KeptText::IllegalRegisterSupplied);
    }
}

// A missing operand belongs to this line, right after the word or comma
// before it: the end of the line just read is taken back.
void Assembler::ThrowMissingOperand(const char* before, int kind, int code) {
    if (kind == TK_EOL) --lineCounter_;
    scan_ = before;
    SetToken(before, 0);
    Throw(KindError, code, KeptText::ExpectingIdentifier);
}

std::string_view Assembler::ExpectIdentifier() {
    const char* before = scan_;
    const int kind = GetToken();
    // An end of line or comment where the operand should be is reported as missing on this line;
    // before is null when no line was being scanned.
    if (before && (kind == TK_EOL || kind == TK_COMMENT))
        ThrowMissingOperand(before, kind, ErrCode::ExpectingIdentifier);
    if (kind != TK_IDENTIFIER)
        Throw(KindError, ErrCode::ExpectingIdentifier, KeptText::ExpectingIdentifier);
    return TokenText();
}

void Assembler::ExpectComma() {
    const char* before = scan_;
    const int kind = GetToken();
    if (before && (kind == TK_EOL || kind == TK_COMMENT))
        ThrowMissingOperand(before, kind, ErrCode::ExpectingComma);
    if (kind != TK_COMMA) Throw(KindError, ErrCode::ExpectingComma, KeptText::ExpectingIdentifier);
}

// Every stored byte also goes to the listing recorder when one is set, so listings show exactly
// what the image received.
void Assembler::Store(std::uint16_t address, std::uint8_t value) {
    image_.StoreByte(address, value);
    if (recorder_) recorder_->Stored(address, value);
}

void Assembler::StoreOpcodeByte(std::uint16_t address, std::uint8_t opcode, std::uint8_t operand) {
    Store(address, opcode);
    Store(static_cast<std::uint16_t>(address + 1), operand);
}

// Low byte first: an operand of 1234h stores 34h at address + 1 and 12h at address + 2; callers
// check room first, as the casts wrap at 16 bits.
void Assembler::StoreOpcodeWord(std::uint16_t address, std::uint8_t opcode, std::uint16_t operand) {
    Store(address, opcode);
    Store(static_cast<std::uint16_t>(address + 1), static_cast<std::uint8_t>(operand & 0xFF));
    Store(static_cast<std::uint16_t>(address + 2), static_cast<std::uint8_t>(operand >> 8));
}
