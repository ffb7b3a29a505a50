#include "isa/Keywords.h"

#include <array>

namespace {

// Help texts keep their leading blanks and their wording exactly.
constexpr KeywordEntry instructionEntries[] = {
    {"aci", "  ACI <8 bit> : Add immediate accumulator with carry :  The previous carry flat is cleared after addition"},
    {"adc", "  ADC R/M : Add register to accumulator with carry  : All flags are modified to reflect the result of addition"},
    {"add", "  ADD R/M : Add reg/mem to accumulator : All flags are modified to reflect the result of addition"},
    {"adi", "  ADI <8 bit> : Add immediate to accumulator : All flags are modified to reflect the result of addition"},
    {"ana", "  ANA R/M : Logical And with accumulator : S,Z,P are modified to reflect the result of operation.  CY is reset and AC is set."},
    {"ani", "  ANI <8 bit > : Logical And immediate with accumulator : S,Z,P are modified to reflect the result of operation.  CY is reset and AC is set."},
    {"call", "  CALL <16 bit addr> : Branch to subroutine :  IP is pushed to stack before the call.  Note:- call 05 will make System Calls "},
    {"cc", "  CC <16 bit addr> : Call on carry :  IP is pushed to stack before the call.  Note:- call 05 will make System Calls "},
    {"cm", "  CM <16 bit addr>  :  Call on minus : When S=1 :  No flags are affected"},
    {"cma", "  CMA : Complement accumulator :  No flags are affected"},
    {"cmc", "  CMC : Complement carry :  No other flags are affected"},
    {"cmp", "  CMP R/M : Compare with accumulator"},
    {"cnc", "  CNC <16 bit addr>  :  Call on no carry : NOTE :- addres must be specified in reverse order"},
    {"cnz", "  CNZ <16 bit addr>  :  Call if not zero : NOTE :- addres must be specified in reverse order"},
    {"cp", "  CP <16 bit addr>  :  Call on plus : NOTE :- addres must be specified in reverse order"},
    {"cpe", "  CPE <16 bit addr>  :  Call on parity even : NOTE :- addres must be specified in reverse order"},
    {"cpi", "  CPI <8 bit data>  :  Compare immediate  :  S, P, Ac are modified in addition to Z and C"},
    {"cpo", "  CPO <16 bit addr>  :  Call on parity odd : NOTE :- addres must be specified in reverse order"},
    {"cz", "  CZ <16 bit addr>  :  Call on zero : NOTE :- addres must be specified in reverse order"},
    {"daa", "  DAA :  Decimal adjust accumulator:  S, Z, Ac, P, Cy flats are altered to reflect the operation results"},
    {"dad", "DAD Reg Pair(HL,SP) : Add register pair to H and L registers:  If result is > 16 bits, the CY flag is set. No other flags affected"},
    {"dcr", "  DCR R/M : Decrement reg/mem by 1:  S, Z, P, AC are modified.  CY is not modified"},
    {"dcx", "  DCX Reg Pair : Decrement register pair by 1:  No flags are affected"},
    {"di", "  DI  :  Disable interrupts :  All interrupts except TRAP are disabled."},
    {"ei", "  EI  :  Enable interrupts :  All interrupts are enabled."},
    {"hlt", "  HLT  :  Halt and enter wait state.  A message box is displayed and simulation halts"},
    {"in", "  IN <8 bit port addr >  :  Input data to accumulator from port:  No flags are affected"},
    {"inr", "  INR R/M :  Increment contents of reg/mem by 1:  S, Z, P, AC are modified.  CY is not modified"},
    {"inx", "  INX Reg Pair : Increment register pair by 1:  No flags are affected"},
    {"jc", "  JC <16 bit addr>  :  Jump on carry : NOTE :- addres must be specified in reverse order"},
    {"jm", "  JM <16 bit addr>  :  Jump on minus : When S=1 : NOTE :- addres must be specified in reverse order"},
    {"jmp", "  JMP <16 bit addr>  :  Jump unconditionally : NOTE :- addres must be specified in reverse order"},
    {"jnc", "  JNC <16 bit addr>  :  Jump on no carry : NOTE :- addres must be specified in reverse order"},
    {"jnz", "  JNZ <16 bit addr>  :  Jump if not zero : NOTE :- addres must be specified in reverse order"},
    {"jp", "  JP <16 bit addr>  :  Jump on plus :  When S=0 :NOTE :- addres must be specified in reverse order"},
    {"jpe", "  JPE <16 bit addr>  :  Jump on parity even : NOTE :- addres must be specified in reverse order"},
    {"jpo", "  JPO <16 bit addr>  :  Jump on parity odd : NOTE :- addres must be specified in reverse order"},
    {"jz", "  JZ <16 bit addr>  :  Jump on zero : NOTE :- addres must be specified in reverse order"},
    {"lda", "  LDA <16 bit address>  :  Load accumulator direct:  Load acc with contents of memory loc specified"},
    {"ldax", "  LDAX B/D registers :  Load accumulator indirect :  Load acc with the contets of mem loca specified in reg"},
    {"lhld", "  LHLD <16 bit address>  :  Load H and L registers direct"},
    {"lxi", "  LXI <16 bit data>  :  Load register pair immediate with the data specified"},
    {"mov", "  MOV R/M , R/M  :  Copy from source to destination : Note: one of the operands has to he a reg."},
    {"mvi", "  MVI R/M, <8 bit data>  :  Move immediate 8-bit to the reg."},
    {"nop", "  NOP  :  No operation  : No flags are affected"},
    {"ora", "  ORA R/M : Logically OR with accumulator : S,Z,P are modified. AC and CY are reset."},
    {"ori", "  ORI <8 bit > : Logically OR immediate :  S,Z,P are modified. AC and CY are reset."},
    {"out", "  OUT <8 bit port address> : Output data from acc to a the port specified."},
    {"pchl", "  PCHL : Load program counter with contents of HL."},
    {"pop", "  POP Reg-Pair : Pop off stack to register pair : POP H, POP SP, POP PSW are valid."},
    {"push", "  PUSH Reg-Pair : Push register pair onto stack :  PUSH H, PUSH SP, PUSH PSW are valid."},
    {"ral", "  RAL : Rotate acc left through carry :  CY is modified according to bit D7. S,Z,AC,P are unchanged."},
    {"rar", "  RAR : Rotate acc right through carry :  CY is modified according to bit D0. S,Z,AC,P are unchanged."},
    {"rc", "  RC  : Return on Carry."},
    {"ret", "  RET : Return from subroutine unconditionally."},
    {"rim", "  RIM  : Read interrupt Mask into accumulator  :  NOT IMPLEMENTED"},
    {"rlc", "  RLC : Rotate accumulator left. Bit D7 is places in D0 and the carry flag. Other flags are unchanged."},
    {"rm", "  RM  : Return on minus :  When S=1."},
    {"rnc", "  RNC : Return on no Carry."},
    {"rnz", "  RNZ : Return on no Zero."},
    {"rp", "  RP  : Return on Positive:  When S=0."},
    {"rpe", "  RPE : Return on Parity Even :  When P=1."},
    {"rpo", "  RPO : Return on Parity Odd :  When P=0."},
    {"rrc", "  RRC : Rotate Accumulator right :  Bit D0 is places in D7 and the carry flag. Other flags are unchanged."},
    {"rst", "  RST : Restart Instruction : RST 0 - 7 correspond to CALL instructions to 0,8,10,18,20,28,30,38 addr loc."},
    {"rz", "  RZ  : Return on Zero :  When Z=1."},
    {"sbb", "  SBB R/M :  Subtract reg/mem from accumulator with borrow : All flags are modified to reflect the result of the operation"},
    {"sbi", "  SBI <8 bit> :  Subtract immediate with borrow : All flags are modified to reflect the result of the operation"},
    {"shld", "  SHLD <16 bit addr> : Store H, L direct :  Contents of L, H are stored in mem loc 'addr' in that order.  L is stored first."},
    {"sim", "  SIM  :  Set interrupt mask :  NOT IMPLEMENTED"},
    {"sphl", "  SPHL :  Copy H and L reg to stack pointer.  H is copied to high order and L to low order."},
    {"sta", "  STA <16 bit addr> :  Store accumulator direct.  Contents of acc are copied to 16 bit addr."},
    {"stax", "  STAX B/D registers: Store accumulator indirect:  The contents of acc are copied to mem loc specified by the regs"},
    {"stc", "  STC  :  Set Carry :  No other flags are affected."},
    {"sub", "  SUB R/M :  Subtract reg/mem from accumulator : All flags are modified to reflect the result of the operation"},
    {"sui", "  SUI <8 bit> :  Subtract immediate from accumulator : All flags are modified to reflect the result of the operation"},
    {"xchg", "  XCHG :  Exchange H and L with D and E :  H is copied to D and L to E."},
    {"xra", "  XRA  R/M :  Exclusive OR with acc :  Z, S, P are modifed.  AC and CY are reset."},
    {"xri", "  XRI <8-bit data> :  Exclusive OR immediate with acc :  Z, S, P are modifed.  AC and CY are reset."},
    {"xthl", "  XTHL  :  Exchange H and L with top of stack :  L is exchanged with [SP] and H is exchanged with [SP+1]. SP itself is not changed."},
};
static_assert(std::size(instructionEntries) == 80);

constexpr KeywordEntry directiveEntries[] = {
    {".dw", " Directive : .DW <addr>, <word>:  Assign the memory address with a value"},
    {".db", " Directive : .DB <addr>, <byte>:  Assign the memory address with a value"},
    {".equ", " Directive : .equ <identifier>, <value>:  Assign a value to an identifier"},
    {".begin", " Directive : .begin <word>:  Set the IP to this address"},
    {".org", " Directive : .org <word>:  The next instruction is placed at this address"},
    {".fill", " Directive : .fill <word>, <word>, <byte>:  Fill the memory range with this value"},
    {".end", " Directive: .end : logical end of file.  The assembler will stop parsing at this point."},
};

// The same directives as other assemblers write them, without the point.
constexpr KeywordEntry undottedDirectiveEntries[] = {
    {"org", " Directive : ORG <word>:  The next instruction is placed at this address"},
    {"equ", " Directive : <identifier> EQU <value>:  Assign a value to an identifier"},
    {"db", " Directive : DB <byte>, 'text', ...:  Store bytes and strings at the location counter"},
    {"dw", " Directive : DW <word>, ...:  Store words at the location counter, low byte first"},
    {"ds", " Directive : DS <word>:  Reserve this many bytes at the location counter"},
    {"end",
     " Directive: END : logical end of file.  The assembler will stop parsing at this point."},
    {"set", " Directive : <identifier> SET <value>:  Assign a value that a later SET may change"},
    {"if", " Directive : IF <value> ... ELSE ... ENDIF:  Assemble the lines only when the value is "
           "not 0"},
    {"else", " Directive : ELSE:  The lines assembled when the IF value is 0"},
    {"endif", " Directive : ENDIF:  Ends an IF"},
    {"macro",
     " Directive : <name> MACRO <param>, ...:  Define lines that <name> <operand>, ... inserts"},
    {"endm", " Directive : ENDM:  Ends a MACRO or REPT"},
    {"local", " Directive : LOCAL <label>, ...:  Labels new in each expansion of a macro"},
    {"exitm", " Directive : EXITM:  Ends the expansion of a macro here"},
    {"rept", " Directive : REPT <count> ... ENDM:  Repeat the lines count times"},
    {"include",
     " Directive : INCLUDE \"file\":  Assemble the lines of a file, found beside this one"},
    {"cpu", " Header : CPU \"name\":  Written for other assemblers; accepted and ignored"},
    {"hof", " Header : HOF \"format\":  Written for other assemblers; accepted and ignored"},
    {"title", " Header : TITLE 'text':  Written for other assemblers; accepted and ignored"},
    {"page", " Header : PAGE <lines>:  Written for other assemblers; accepted and ignored"},
    {"name", " Header : NAME <module>:  Written for other assemblers; accepted and ignored"},
};

constexpr KeywordEntry registerEntries[] = {
    {"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}, {"e", ""},
    {"h", ""}, {"l", ""}, {"m", ""}, {"sp", ""}, {"psw", ""},
};

// ASCII only: bytes above 127 are neither letters nor digits in an 8-bit
// source, whatever the host locale says.
bool IsAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

} // namespace

const KeywordTable& InstructionKeywords() {
    static const KeywordTable table(instructionEntries, KeywordKind::Mnemonic,
                                    KeywordColour::Mnemonic);
    return table;
}

const KeywordTable& DirectiveKeywords() {
    static const KeywordTable table(directiveEntries, KeywordKind::Directive,
                                    KeywordColour::Directive);
    return table;
}

const KeywordTable& UndottedDirectiveKeywords() {
    static const KeywordTable table(undottedDirectiveEntries, KeywordKind::Directive,
                                    KeywordColour::Directive);
    return table;
}

const KeywordTable& RegisterKeywords() {
    static const KeywordTable table(registerEntries, KeywordKind::Register,
                                    KeywordColour::Register);
    return table;
}

KeywordMatch MatchKeyword(const KeywordTable& table, std::string_view line, std::size_t pos) {
    if (pos > line.size()) return {};
    const std::string_view rest = line.substr(pos);
    for (const KeywordEntry& entry : table.Entries()) {
        const std::string_view key = entry.key;
        if (key.empty() || key.size() > rest.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < key.size() && same; ++i) same = Lower(rest[i]) == key[i];
        if (!same) continue;
        if (key.size() < rest.size() && IsAlnum(rest[key.size()])) continue;
        return {&entry, key.size(), table.GetTokenKind(), table.GetColour()};
    }
    return {};
}

namespace {

bool IsWordStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Whether text is one name: a letter or '_', then letters, digits and '_'.
bool IsName(std::string_view text) {
    if (text.empty() || !IsWordStart(text[0])) return false;
    for (char c : text)
        if (!IsAlnum(c) && c != '_') return false;
    return true;
}

// An undotted directive word at pos where a statement starts: first on the
// line or after a label, and EQU also after a bare name. Followed by a colon
// the word is a label itself.
const KeywordEntry* MatchUndottedDirective(std::string_view text, std::size_t pos) {
    const KeywordMatch m = MatchKeyword(UndottedDirectiveKeywords(), text, pos);
    if (!m.entry) return nullptr;
    const std::size_t after = pos + m.length;
    if (after < text.size() && (text[after] == '_' || text[after] == ':')) return nullptr;
    std::string_view before = text.substr(0, pos);
    while (!before.empty() && IsBlank(before.front()))
        before.remove_prefix(1);
    while (!before.empty() && IsBlank(before.back()))
        before.remove_suffix(1);
    if (before.empty()) return m.entry;
    if (before.back() == ':' && IsName(before.substr(0, before.size() - 1))) return m.entry;
    if (m.entry->key == "equ" && IsName(before)) return m.entry;
    // name SET value, name MACRO params; after a mnemonic the word is an operand.
    if ((m.entry->key == "set" || m.entry->key == "macro") && IsName(before) &&
        !MatchKeyword(InstructionKeywords(), before, 0).entry)
        return m.entry;
    return nullptr;
}

} // namespace

TokenClass ClassifyToken(std::string_view text, std::size_t from) {
    const std::size_t n = text.size();
    std::size_t s = from < n ? from : n;
    while (s < n && IsBlank(text[s])) ++s;

    TokenClass r;
    r.start = s;
    if (s < n && (text[s] == ';' || (text[s] == '/' && s + 1 < n && text[s + 1] == '/'))) {
        r.length = n - s;
        r.continues = false;
        r.kind = KeywordKind::Comment;
        r.colour = KeywordColour::Comment;
        return r;
    }
    if (s < n && text[s] == '.') {
        const KeywordMatch m = MatchKeyword(DirectiveKeywords(), text, s);
        r.length = n - s;
        r.continues = false;
        r.entry = m.entry;
        r.kind = m.entry ? KeywordKind::Directive : KeywordKind::EndOfLine;
        r.colour = m.entry ? KeywordColour::Directive : KeywordColour::UnknownDirective;
        return r;
    }
    if (const KeywordEntry* entry = MatchUndottedDirective(text, s)) {
        // Coloured like a dotted directive: to the end of the line.
        r.length = n - s;
        r.continues = false;
        r.entry = entry;
        r.kind = KeywordKind::Directive;
        r.colour = KeywordColour::Directive;
        return r;
    }
    for (const KeywordTable* table : {&InstructionKeywords(), &RegisterKeywords()}) {
        const KeywordMatch m = MatchKeyword(*table, text, s);
        if (m.entry) {
            r.entry = m.entry;
            r.length = m.length;
            r.kind = m.tokenKind;
            r.colour = m.colour;
            return r;
        }
    }
    std::size_t e = s;
    while (e < n && (IsAlnum(text[e]) || text[e] == '_')) ++e;
    r.length = e - s;
    return r;
}

std::optional<std::string_view> KeywordHelpText(std::string_view line, bool interrupts) {
    const auto help = KeywordHelpText(line);
    if (!interrupts || !help) return help;
    const TokenClass r = ClassifyToken(line, 0);
    if (r.entry && r.entry->key == "rim")
        return "  RIM  : Read interrupt mask into accumulator  :  bit 7 SID, 6-4 pending "
               "I7.5 I6.5 I5.5, 3 IE, 2-0 masks M7.5 M6.5 M5.5";
    if (r.entry && r.entry->key == "sim")
        return "  SIM  :  Set interrupt mask from accumulator :  bit 7 SOD, 6 SOE, 4 reset "
               "RST 7.5, 3 MSE, 2-0 masks M7.5 M6.5 M5.5";
    return help;
}

std::optional<std::string_view> KeywordHelpText(std::string_view line) {
    if (line.empty()) return std::nullopt;
    const TokenClass r = ClassifyToken(line, 0);
    if (r.entry) return r.entry->help;
    // name EQU value: the name belongs to the statement, so EQU is its word.
    if (r.length == 0) return std::nullopt;
    std::size_t next = r.start + r.length;
    if (next < line.size() && line[next] == ':') ++next;
    const TokenClass second = ClassifyToken(line, next);
    if (second.entry &&
        (second.entry->key == "equ" || second.entry->key == "set" || second.entry->key == "macro"))
        return second.entry->help;
    return std::nullopt;
}
