#pragma once

// Texts kept byte for byte, mistakes included. Users know them, earlier
// versions wrote them, and stored files and their tests compare them
// exactly: error messages that the fixtures and exported error lists
// match, and help texts that users and teaching material quote. Class names
// of long ago ("CdebugData::", "CParse::"), the misleading text of a missing
// comma, the spelling slips ("addres", "flat", "contets", "modifed") and the
// leading and trailing blanks all stay as they are: correcting one breaks
// the files that hold it. A new message goes beside its raiser, not here.
namespace KeptText {

// ---------------------------------------------------------------- errors

// Debug information (code 21, 22).
inline constexpr char DebugEmptyFileName[] = "CdebugData::Empty file name";
// Followed by the path and ">".
inline constexpr char DebugCannotOpen[] = "CdebugData::Error could not open debug info file <";
inline constexpr char DebugCannotWrite[] = "CdebugData::Error could not write debug info file <";

// Assembler. A missing comma (code 19) says an identifier was expected, as
// a missing identifier (code 18) does; the codes tell them apart.
inline constexpr char ExpectingIdentifier[] = " Syntax Error: Expecting an identifier";
inline constexpr char DirectiveUnreachable[] = "Should never reach here CParse::ParseDirective";
inline constexpr char ParserUnknown[] = "Unknown error in Parser [ParseInstruction]";
inline constexpr char IllegalRegister[] = " Illegal register";
inline constexpr char IllegalRegisterSupplied[] = "Illegal register supplied";
inline constexpr char BothOperandsMemory[] = " Both operands cannot be memory location ";
inline constexpr char NextTokenSyntaxError[] = "NextToken : Syntax Error";
inline constexpr char ExpectingNumber[] = " Expecting number or constant symbol";
inline constexpr char ByteTooLarge[] = " Byte value exceeds 255";
inline constexpr char PseudoEndOfFile[] = "Pseudo end of File reached.";

// ---------------------------------------------------------------- help texts

// The editor's mini help of these instructions.
inline constexpr char HelpAci[] = "  ACI <8 bit> : Add immediate accumulator with carry :  The "
                                  "previous carry flat is cleared after addition";
inline constexpr char HelpCnc[] =
    "  CNC <16 bit addr>  :  Call on no carry : NOTE :- addres must be specified in reverse order";
inline constexpr char HelpCnz[] =
    "  CNZ <16 bit addr>  :  Call if not zero : NOTE :- addres must be specified in reverse order";
inline constexpr char HelpCp[] =
    "  CP <16 bit addr>  :  Call on plus : NOTE :- addres must be specified in reverse order";
inline constexpr char HelpCpe[] = "  CPE <16 bit addr>  :  Call on parity even : NOTE :- addres "
                                  "must be specified in reverse order";
inline constexpr char HelpCpo[] = "  CPO <16 bit addr>  :  Call on parity odd : NOTE :- addres "
                                  "must be specified in reverse order";
inline constexpr char HelpCz[] =
    "  CZ <16 bit addr>  :  Call on zero : NOTE :- addres must be specified in reverse order";
inline constexpr char HelpDaa[] = "  DAA :  Decimal adjust accumulator:  S, Z, Ac, P, Cy flats are "
                                  "altered to reflect the operation results";
inline constexpr char HelpJc[] =
    "  JC <16 bit addr>  :  Jump on carry : NOTE :- addres must be specified in reverse order";
inline constexpr char HelpJm[] = "  JM <16 bit addr>  :  Jump on minus : When S=1 : NOTE :- addres "
                                 "must be specified in reverse order";
inline constexpr char HelpJmp[] = "  JMP <16 bit addr>  :  Jump unconditionally : NOTE :- addres "
                                  "must be specified in reverse order";
inline constexpr char HelpJnc[] =
    "  JNC <16 bit addr>  :  Jump on no carry : NOTE :- addres must be specified in reverse order";
inline constexpr char HelpJnz[] =
    "  JNZ <16 bit addr>  :  Jump if not zero : NOTE :- addres must be specified in reverse order";
inline constexpr char HelpJp[] = "  JP <16 bit addr>  :  Jump on plus :  When S=0 :NOTE :- addres "
                                 "must be specified in reverse order";
inline constexpr char HelpJpe[] = "  JPE <16 bit addr>  :  Jump on parity even : NOTE :- addres "
                                  "must be specified in reverse order";
inline constexpr char HelpJpo[] = "  JPO <16 bit addr>  :  Jump on parity odd : NOTE :- addres "
                                  "must be specified in reverse order";
inline constexpr char HelpJz[] =
    "  JZ <16 bit addr>  :  Jump on zero : NOTE :- addres must be specified in reverse order";
inline constexpr char HelpLdax[] = "  LDAX B/D registers :  Load accumulator indirect :  Load acc "
                                   "with the contets of mem loca specified in reg";
inline constexpr char HelpMov[] = "  MOV R/M , R/M  :  Copy from source to destination : Note: one "
                                  "of the operands has to he a reg.";
inline constexpr char HelpOut[] =
    "  OUT <8 bit port address> : Output data from acc to a the port specified.";
inline constexpr char HelpRlc[] = "  RLC : Rotate accumulator left. Bit D7 is places in D0 and the "
                                  "carry flag. Other flags are unchanged.";
inline constexpr char HelpRrc[] = "  RRC : Rotate Accumulator right :  Bit D0 is places in D7 and "
                                  "the carry flag. Other flags are unchanged.";
inline constexpr char HelpXra[] =
    "  XRA  R/M :  Exclusive OR with acc :  Z, S, P are modifed.  AC and CY are reset.";
inline constexpr char HelpXri[] = "  XRI <8-bit data> :  Exclusive OR immediate with acc :  Z, S, "
                                  "P are modifed.  AC and CY are reset.";

} // namespace KeptText
