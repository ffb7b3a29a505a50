/*
 * Holds the keyword tables of instructions, directives and registers with their help texts, and
 * classifies the words of a source line for colouring and help. Each table is wrapped once in a
 * KeywordTable with a token kind and a colour. MatchKeyword finds an entry at a position, ignoring
 * letter case and requiring that no letter or digit follows the key. ClassifyToken tries a
 * comment, a dotted directive, an undotted directive in statement position, a mnemonic and a
 * register, in that order. KeywordHelpText builds on ClassifyToken, and FindDirective serves the
 * assembler with whole-word lookups.
 */
#include "isa/Keywords.h"

#include "diag/KeptTexts.h"
#include "isa/Ascii.h"

#include <array>
#include <span>

namespace {

// Help texts keep their leading blanks and their wording exactly.
constexpr KeywordEntry instructionEntries[] = {
    {"aci", KeptText::HelpAci},
    {"adc", "  ADC R/M : Add register to accumulator with carry  : All flags are modified to "
            "reflect the result of addition"},
    {"add", "  ADD R/M : Add reg/mem to accumulator : All flags are modified to reflect the result "
            "of addition"},
    {"adi", "  ADI <8 bit> : Add immediate to accumulator : All flags are modified to reflect the "
            "result of addition"},
    {"ana", "  ANA R/M : Logical And with accumulator : S,Z,P are modified to reflect the result "
            "of operation.  CY is reset and AC is set."},
    {"ani", "  ANI <8 bit > : Logical And immediate with accumulator : S,Z,P are modified to "
            "reflect the result of operation.  CY is reset and AC is set."},
    {"call", "  CALL <16 bit addr> : Branch to subroutine :  IP is pushed to stack before the "
             "call.  Note:- call 05 will make System Calls "},
    {"cc", "  CC <16 bit addr> : Call on carry :  IP is pushed to stack before the call.  Note:- "
           "call 05 will make System Calls "},
    {"cm", "  CM <16 bit addr>  :  Call on minus : When S=1 :  No flags are affected"},
    {"cma", "  CMA : Complement accumulator :  No flags are affected"},
    {"cmc", "  CMC : Complement carry :  No other flags are affected"},
    {"cmp", "  CMP R/M : Compare with accumulator"},
    {"cnc", KeptText::HelpCnc},
    {"cnz", KeptText::HelpCnz},
    {"cp", KeptText::HelpCp},
    {"cpe", KeptText::HelpCpe},
    {"cpi",
     "  CPI <8 bit data>  :  Compare immediate  :  S, P, Ac are modified in addition to Z and C"},
    {"cpo", KeptText::HelpCpo},
    {"cz", KeptText::HelpCz},
    {"daa", KeptText::HelpDaa},
    {"dad", "DAD Reg Pair(HL,SP) : Add register pair to H and L registers:  If result is > 16 "
            "bits, the CY flag is set. No other flags affected"},
    {"dcr", "  DCR R/M : Decrement reg/mem by 1:  S, Z, P, AC are modified.  CY is not modified"},
    {"dcx", "  DCX Reg Pair : Decrement register pair by 1:  No flags are affected"},
    {"di", "  DI  :  Disable interrupts :  All interrupts except TRAP are disabled."},
    {"ei", "  EI  :  Enable interrupts :  All interrupts are enabled."},
    {"hlt",
     "  HLT  :  Halt and enter wait state.  A message box is displayed and simulation halts"},
    {"in",
     "  IN <8 bit port addr >  :  Input data to accumulator from port:  No flags are affected"},
    {"inr", "  INR R/M :  Increment contents of reg/mem by 1:  S, Z, P, AC are modified.  CY is "
            "not modified"},
    {"inx", "  INX Reg Pair : Increment register pair by 1:  No flags are affected"},
    {"jc", KeptText::HelpJc},
    {"jm", KeptText::HelpJm},
    {"jmp", KeptText::HelpJmp},
    {"jnc", KeptText::HelpJnc},
    {"jnz", KeptText::HelpJnz},
    {"jp", KeptText::HelpJp},
    {"jpe", KeptText::HelpJpe},
    {"jpo", KeptText::HelpJpo},
    {"jz", KeptText::HelpJz},
    {"lda", "  LDA <16 bit address>  :  Load accumulator direct:  Load acc with contents of memory "
            "loc specified"},
    {"ldax", KeptText::HelpLdax},
    {"lhld", "  LHLD <16 bit address>  :  Load H and L registers direct"},
    {"lxi", "  LXI <16 bit data>  :  Load register pair immediate with the data specified"},
    {"mov", KeptText::HelpMov},
    {"mvi", "  MVI R/M, <8 bit data>  :  Move immediate 8-bit to the reg."},
    {"nop", "  NOP  :  No operation  : No flags are affected"},
    {"ora", "  ORA R/M : Logically OR with accumulator : S,Z,P are modified. AC and CY are reset."},
    {"ori", "  ORI <8 bit > : Logically OR immediate :  S,Z,P are modified. AC and CY are reset."},
    {"out", KeptText::HelpOut},
    {"pchl", "  PCHL : Load program counter with contents of HL."},
    {"pop", "  POP Reg-Pair : Pop off stack to register pair : POP H, POP SP, POP PSW are valid."},
    {"push",
     "  PUSH Reg-Pair : Push register pair onto stack :  PUSH H, PUSH SP, PUSH PSW are valid."},
    {"ral", "  RAL : Rotate acc left through carry :  CY is modified according to bit D7. S,Z,AC,P "
            "are unchanged."},
    {"rar", "  RAR : Rotate acc right through carry :  CY is modified according to bit D0. "
            "S,Z,AC,P are unchanged."},
    {"rc", "  RC  : Return on Carry."},
    {"ret", "  RET : Return from subroutine unconditionally."},
    {"rim", "  RIM  : Read interrupt Mask into accumulator  :  NOT IMPLEMENTED"},
    {"rlc", KeptText::HelpRlc},
    {"rm", "  RM  : Return on minus :  When S=1."},
    {"rnc", "  RNC : Return on no Carry."},
    {"rnz", "  RNZ : Return on no Zero."},
    {"rp", "  RP  : Return on Positive:  When S=0."},
    {"rpe", "  RPE : Return on Parity Even :  When P=1."},
    {"rpo", "  RPO : Return on Parity Odd :  When P=0."},
    {"rrc", KeptText::HelpRrc},
    {"rst", "  RST : Restart Instruction : RST 0 - 7 correspond to CALL instructions to "
            "0,8,10,18,20,28,30,38 addr loc."},
    {"rz", "  RZ  : Return on Zero :  When Z=1."},
    {"sbb", "  SBB R/M :  Subtract reg/mem from accumulator with borrow : All flags are modified "
            "to reflect the result of the operation"},
    {"sbi", "  SBI <8 bit> :  Subtract immediate with borrow : All flags are modified to reflect "
            "the result of the operation"},
    {"shld", "  SHLD <16 bit addr> : Store H, L direct :  Contents of L, H are stored in mem loc "
             "'addr' in that order.  L is stored first."},
    {"sim", "  SIM  :  Set interrupt mask :  NOT IMPLEMENTED"},
    {"sphl",
     "  SPHL :  Copy H and L reg to stack pointer.  H is copied to high order and L to low order."},
    {"sta", "  STA <16 bit addr> :  Store accumulator direct.  Contents of acc are copied to 16 "
            "bit addr."},
    {"stax", "  STAX B/D registers: Store accumulator indirect:  The contents of acc are copied to "
             "mem loc specified by the regs"},
    {"stc", "  STC  :  Set Carry :  No other flags are affected."},
    {"sub", "  SUB R/M :  Subtract reg/mem from accumulator : All flags are modified to reflect "
            "the result of the operation"},
    {"sui", "  SUI <8 bit> :  Subtract immediate from accumulator : All flags are modified to "
            "reflect the result of the operation"},
    {"xchg", "  XCHG :  Exchange H and L with D and E :  H is copied to D and L to E."},
    {"xra", KeptText::HelpXra},
    {"xri", KeptText::HelpXri},
    {"xthl", "  XTHL  :  Exchange H and L with top of stack :  L is exchanged with [SP] and H is "
             "exchanged with [SP+1]. SP itself is not changed."},
};
// Pins the table at 80 entries, so adding or dropping one stops the build. Keys must stay
// lower-case, because MatchKeyword compares lower-cased source text with them unchanged.
static_assert(std::size(instructionEntries) == 80);

// Every directive, in one table: the dotted ones first, then the same as
// other assemblers write them without the point, then the header words that
// only the assembler knows. The editor's two tables are the first two parts.
constexpr KeywordEntry directiveEntries[] = {
    {".dw", " Directive : .DW <addr>, <word>:  Assign the memory address with a value",
     DirectiveId::Dw},
    {".db", " Directive : .DB <addr>, <byte>:  Assign the memory address with a value",
     DirectiveId::Db},
    {".equ", " Directive : .equ <identifier>, <value>:  Assign a value to an identifier",
     DirectiveId::Equ},
    {".begin", " Directive : .begin <word>:  Set the IP to this address", DirectiveId::Begin},
    {".org", " Directive : .org <word>:  The next instruction is placed at this address",
     DirectiveId::Org},
    {".fill", " Directive : .fill <word>, <word>, <byte>:  Fill the memory range with this value",
     DirectiveId::Fill},
    {".end",
     " Directive: .end : logical end of file.  The assembler will stop parsing at this point.",
     DirectiveId::End},
    {"org", " Directive : ORG <word>:  The next instruction is placed at this address",
     DirectiveId::Org},
    {"equ", " Directive : <identifier> EQU <value>:  Assign a value to an identifier",
     DirectiveId::Equ},
    {"db", " Directive : DB <byte>, 'text', ...:  Store bytes and strings at the location counter",
     DirectiveId::Db},
    {"dw", " Directive : DW <word>, ...:  Store words at the location counter, low byte first",
     DirectiveId::Dw},
    {"ds", " Directive : DS <word>:  Reserve this many bytes at the location counter",
     DirectiveId::Ds},
    {"end",
     " Directive: END : logical end of file.  The assembler will stop parsing at this point.",
     DirectiveId::End},
    {"set", " Directive : <identifier> SET <value>:  Assign a value that a later SET may change",
     DirectiveId::Set},
    {"if",
     " Directive : IF <value> ... ELSE ... ENDIF:  Assemble the lines only when the value is "
     "not 0",
     DirectiveId::If},
    {"else", " Directive : ELSE:  The lines assembled when the IF value is 0", DirectiveId::Else},
    {"endif", " Directive : ENDIF:  Ends an IF", DirectiveId::Endif},
    {"macro",
     " Directive : <name> MACRO <param>, ...:  Define lines that <name> <operand>, ... inserts",
     DirectiveId::Macro},
    {"endm", " Directive : ENDM:  Ends a MACRO or REPT", DirectiveId::Endm},
    {"local", " Directive : LOCAL <label>, ...:  Labels new in each expansion of a macro",
     DirectiveId::Local},
    {"exitm", " Directive : EXITM:  Ends the expansion of a macro here", DirectiveId::Exitm},
    {"rept", " Directive : REPT <count> ... ENDM:  Repeat the lines count times",
     DirectiveId::Rept},
    {"include",
     " Directive : INCLUDE \"file\":  Assemble the lines of a file, found beside this one",
     DirectiveId::Include},
    {"cpu", " Header : CPU \"name\":  Written for other assemblers; accepted and ignored",
     DirectiveId::Header},
    {"hof", " Header : HOF \"format\":  Written for other assemblers; accepted and ignored",
     DirectiveId::Header},
    {"title", " Header : TITLE 'text':  Written for other assemblers; accepted and ignored",
     DirectiveId::Header},
    {"page", " Header : PAGE <lines>:  Written for other assemblers; accepted and ignored",
     DirectiveId::Header},
    {"name", " Header : NAME <module>:  Written for other assemblers; accepted and ignored",
     DirectiveId::Header},
    {"8085", "", DirectiveId::Header},
    {"8080", "", DirectiveId::Header},
    {"eject", "", DirectiveId::Header},
};
// The first 7 entries carry their point and form the dotted table.
constexpr std::size_t DottedCount = 7;
// The next 21 entries form the undotted table that colouring and help see: 16 directives and the
// five header words from cpu to name.
constexpr std::size_t ColouredCount = DottedCount + 21;
// The last 3 entries (8085, 8080, eject) have empty help texts and are reached only through
// FindDirective. The assert ties the array's size to these counts, so an entry added without
// moving them stops the build.
static_assert(std::size(directiveEntries) == ColouredCount + 3);
// The spans view slices of the one array, so an entry's place in directiveEntries decides which
// table holds it.
constexpr std::span<const KeywordEntry> dottedDirectives(directiveEntries, DottedCount);
constexpr std::span<const KeywordEntry> undottedDirectives(directiveEntries + DottedCount,
                                                           ColouredCount - DottedCount);
constexpr std::span<const KeywordEntry> assemblerOnlyDirectives(directiveEntries + ColouredCount,
                                                                std::size(directiveEntries) -
                                                                    ColouredCount);

// A register needs no letter or digit after it, so "b" does not match inside "bc", while "sp" and
// "psw" match as whole keys.
constexpr KeywordEntry registerEntries[] = {
    {"a", ""}, {"b", ""}, {"c", ""}, {"d", ""},  {"e", ""},
    {"h", ""}, {"l", ""}, {"m", ""}, {"sp", ""}, {"psw", ""},
};

using ascii::IsAlnum;
using ascii::IsBlank;
using ascii::IsWordStart;

} // namespace

// Built on first call and shared afterwards. It carries the token kind and colour that
// MatchKeyword hands back with each match.
const KeywordTable& InstructionKeywords() {
    static const KeywordTable table(instructionEntries, TK_MNEMONIC, KeywordColour::Mnemonic);
    return table;
}

const KeywordTable& DirectiveKeywords() {
    // Keys here keep their '.', so they match only where the source writes the point.
    static const KeywordTable table(dottedDirectives, TK_DIRECTIVE, KeywordColour::Directive);
    return table;
}

const KeywordTable& UndottedDirectiveKeywords() {
    // 8085, 8080 and eject are outside this span, so ClassifyToken neither colours them as
    // directives nor gives them help.
    static const KeywordTable table(undottedDirectives, TK_DIRECTIVE, KeywordColour::Directive);
    return table;
}

const KeywordTable& RegisterKeywords() {
    static const KeywordTable table(registerEntries, TK_REGISTER, KeywordColour::Register);
    return table;
}

// With dotted the word comes without its point and is compared with each key minus its first
// character: FindDirective("ORG", true) matches ".org". Without dotted only the undotted and
// assembler-only entries are searched, so "org" and ".org" reach Org through different entries.
// Only the word's case is ignored, and DirectiveId::None comes back when nothing matches.
DirectiveId FindDirective(std::string_view word, bool dotted) {
    if (dotted) {
        for (const KeywordEntry& entry : dottedDirectives)
            if (ascii::EqualsLower(word, entry.key.substr(1))) return entry.directive;
        return DirectiveId::None;
    }
    // The undotted part is searched before the assembler-only part; FindDirective("EJECT", false)
    // finds the Header entry in the second part.
    for (const auto& part : {undottedDirectives, assemblerOnlyDirectives})
        for (const KeywordEntry& entry : part)
            if (ascii::EqualsLower(word, entry.key)) return entry.directive;
    return DirectiveId::None;
}

KeywordMatch MatchKeyword(const KeywordTable& table, std::string_view line, std::size_t pos) {
    // A pos past the end gives no match. A pos at the end gives an empty rest, which every key
    // then skips.
    if (pos > line.size()) return {};
    const std::string_view rest = line.substr(pos);
    // The first entry in table order that matches wins; "cm" fails on "CMA" because 'A' follows
    // it, so "cma" then matches with length 3.
    for (const KeywordEntry& entry : table.Entries()) {
        const std::string_view key = entry.key;
        if (key.empty() || key.size() > rest.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < key.size() && same; ++i)
            same = ascii::ToLower(rest[i]) == key[i];
        if (!same) continue;
        // Only a letter or digit after the key rejects it; '_' and other characters are left to
        // callers such as MatchUndottedDirective.
        if (key.size() < rest.size() && IsAlnum(rest[key.size()])) continue;
        return {&entry, key.size(), table.GetTokenKind(), table.GetColour()};
    }
    return {};
}

namespace {

// Whether text is one name: a letter or '_', then letters, digits and '_'.
bool IsName(std::string_view text) {
    // The first character is tested as a word start and then again with the rest; any character
    // other than a letter, digit or '_' rejects the name.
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
    // "end:" is a label and "org_1" a name, so neither is taken as a directive.
    if (after < text.size() && (text[after] == '_' || text[after] == ':')) return nullptr;
    // The text before the word is trimmed at both ends; nothing left means the word begins the
    // statement, as in "  ORG 100h".
    std::string_view before = text.substr(0, pos);
    while (!before.empty() && IsBlank(before.front()))
        before.remove_prefix(1);
    while (!before.empty() && IsBlank(before.back()))
        before.remove_suffix(1);
    if (before.empty()) return m.entry;
    // After "LOOP:" any undotted directive counts, as in "LOOP: DB 1".
    if (before.back() == ':' && IsName(before.substr(0, before.size() - 1))) return m.entry;
    // "COUNT EQU 5" gives EQU, since the text before it is the single name COUNT.
    if (m.entry->key == "equ" && IsName(before)) return m.entry;
    // name SET value, name MACRO params; after a mnemonic the word is an operand.
    if ((m.entry->key == "set" || m.entry->key == "macro") && IsName(before) &&
        !MatchKeyword(InstructionKeywords(), before, 0).entry)
        return m.entry;
    // Any other text before the word makes it an operand: in "MVI A, ORG" the text "MVI A," is not
    // one name.
    return nullptr;
}

} // namespace

TokenClass ClassifyToken(std::string_view text, std::size_t from) {
    const std::size_t n = text.size();
    // A start past the end is clamped to the end; r.start is the first non-blank character at or
    // after from.
    std::size_t s = from < n ? from : n;
    while (s < n && IsBlank(text[s]))
        ++s;

    TokenClass r;
    r.start = s;
    // ';' or "//" starts a comment running to the line's end; a lone '/' does not.
    if (s < n && (text[s] == ';' || (text[s] == '/' && s + 1 < n && text[s + 1] == '/'))) {
        r.length = n - s;
        r.continues = false;
        r.kind = TK_COMMENT;
        r.colour = KeywordColour::Comment;
        return r;
    }
    // A word starting with '.' takes the rest of the line whether it is known or not; an unknown
    // one gets the UnknownDirective colour and kind TK_EOL.
    if (s < n && text[s] == '.') {
        const KeywordMatch m = MatchKeyword(DirectiveKeywords(), text, s);
        r.length = n - s;
        r.continues = false;
        r.entry = m.entry;
        r.kind = m.entry ? TK_DIRECTIVE : TK_EOL;
        r.colour = m.entry ? KeywordColour::Directive : KeywordColour::UnknownDirective;
        return r;
    }
    // Tried before mnemonics and registers; a directive word in operand position fails here and
    // falls through to the plain word below.
    if (const KeywordEntry* entry = MatchUndottedDirective(text, s)) {
        // Coloured like a dotted directive: to the end of the line.
        r.length = n - s;
        r.continues = false;
        r.entry = entry;
        r.kind = TK_DIRECTIVE;
        r.colour = KeywordColour::Directive;
        return r;
    }
    // Instructions are searched before registers, and the length covers only the keyword, so a
    // caller resumes right after it.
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
    // Otherwise the token is a run of letters, digits and '_'; at punctuation or the line's end
    // the length is 0 and no entry is set here.
    std::size_t e = s;
    while (e < n && (IsAlnum(text[e]) || text[e] == '_'))
        ++e;
    r.length = e - s;
    return r;
}

std::optional<std::string_view> KeywordHelpText(std::string_view line, bool interrupts) {
    const auto help = KeywordHelpText(line);
    // Without interrupts, or with no help at all, the plain text is returned unchanged.
    if (!interrupts || !help) return help;
    // Only the first token is looked at. rim and sim have non-empty table texts, so help is
    // present when they get here, and these two texts replace them.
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
    // The first token's entry answers: a mnemonic, or a directive at statement start. A register's
    // empty help gives an empty text rather than nullopt.
    if (r.entry) return r.entry->help;
    // name EQU value: the name belongs to the statement, so EQU is its word.
    if (r.length == 0) return std::nullopt;
    std::size_t next = r.start + r.length;
    // One ':' right after the first word is skipped, so "X: EQU 5" reaches EQU, which
    // MatchUndottedDirective accepts after a label.
    if (next < line.size() && line[next] == ':') ++next;
    // For "COUNT EQU 5", the first token COUNT has no entry and length 5. Classifying from 5 skips
    // the blank, and MatchUndottedDirective accepts EQU because the text before it is the single
    // name COUNT.
    const TokenClass second = ClassifyToken(line, next);
    // Only EQU, SET and MACRO give help through the second word; "LOOP: MOV A,B" or "LOOP: ORG
    // 100h" gives none.
    if (second.entry &&
        (second.entry->key == "equ" || second.entry->key == "set" || second.entry->key == "macro"))
        return second.entry->help;
    return std::nullopt;
}
