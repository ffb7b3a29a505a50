#include "isa/InstructionSet.h"

#include "diag/Diagnostic.h"
#include "core/Machine.h"

#include <atomic>
#include <cctype>

// Indexed by opcode. Register fields: b 0, c 1, d 2, e 3, h 4, l 5, m 6, a 7;
// pairs: b 0, d 1, h 2, sp 3 (psw for push and pop). The display text has no
// immediate operand; Disassemble appends it.
const OpcodeEntry InstructionSet::table_[InstructionSet::EntryCount] = {
    // 0_
    {"nop", "nop", M_NOP, 1, 0x00, OperandKind::None},
    {"lxi", "lxi  b,", M_LXI, 3, 0x01, OperandKind::Word},
    {"stax", "stax b", M_STAX, 1, 0x02, OperandKind::None},
    {"inx", "inx  b", M_INX, 1, 0x03, OperandKind::None},
    {"inr", "inr  b", M_INR, 1, 0x04, OperandKind::None},
    {"dcr", "dcr  b", M_DCR, 1, 0x05, OperandKind::None},
    {"mvi", "mvi  b,", M_MVI, 2, 0x06, OperandKind::Byte},
    {"rlc", "rlc  ", M_RLC, 1, 0x07, OperandKind::None},
    {"", "invalid", M_INVALID, 1, 0x08, OperandKind::None},
    {"dad", "dad  b", M_DAD, 1, 0x09, OperandKind::None},
    {"ldax", "ldax b", M_LDAX, 1, 0x0A, OperandKind::None},
    {"dcx", "dcx  b", M_DCX, 1, 0x0B, OperandKind::None},
    {"inr", "inr  c", M_INR, 1, 0x0C, OperandKind::None},
    {"dcr", "dcr  c", M_DCR, 1, 0x0D, OperandKind::None},
    {"mvi", "mvi  c,", M_MVI, 2, 0x0E, OperandKind::Byte},
    {"rrc", "rrc", M_RRC, 1, 0x0F, OperandKind::None},
    // 1_
    {"", "invalid", M_INVALID, 1, 0x10, OperandKind::None},
    {"lxi", "lxi  d,", M_LXI, 3, 0x11, OperandKind::Word},
    {"stax", "stax d", M_STAX, 1, 0x12, OperandKind::None},
    {"inx", "inx  d", M_INX, 1, 0x13, OperandKind::None},
    {"inr", "inr  d", M_INR, 1, 0x14, OperandKind::None},
    {"dcr", "dcr  d", M_DCR, 1, 0x15, OperandKind::None},
    {"mvi", "mvi  d,", M_MVI, 2, 0x16, OperandKind::Byte},
    {"ral", "ral", M_RAL, 1, 0x17, OperandKind::None},
    {"", "invalid", M_INVALID, 1, 0x18, OperandKind::None},
    {"dad", "dad  d", M_DAD, 1, 0x19, OperandKind::None},
    {"ldax", "ldax d", M_LDAX, 1, 0x1A, OperandKind::None},
    {"dcx", "dcx  d", M_DCX, 1, 0x1B, OperandKind::None},
    {"inr", "inr  e", M_INR, 1, 0x1C, OperandKind::None},
    {"dcr", "dcr  e", M_DCR, 1, 0x1D, OperandKind::None},
    {"mvi", "mvi  e,", M_MVI, 2, 0x1E, OperandKind::Byte},
    {"rar", "rar", M_RAR, 1, 0x1F, OperandKind::None},
    // 2_
    {"rim", "rim", M_RIM, 1, 0x20, OperandKind::None},
    {"lxi", "lxi  h,", M_LXI, 3, 0x21, OperandKind::Word},
    {"shld", "shld ", M_SHLD, 3, 0x22, OperandKind::Word},
    {"inx", "inx  h", M_INX, 1, 0x23, OperandKind::None},
    {"inr", "inr  h", M_INR, 1, 0x24, OperandKind::None},
    {"dcr", "dcr  h", M_DCR, 1, 0x25, OperandKind::None},
    {"mvi", "mvi  h,", M_MVI, 2, 0x26, OperandKind::Byte},
    {"daa", "daa", M_DAA, 1, 0x27, OperandKind::None},
    {"", "invalid", M_INVALID, 1, 0x28, OperandKind::None},
    {"dad", "dad  h", M_DAD, 1, 0x29, OperandKind::None},
    {"lhld", "lhld ", M_LHLD, 3, 0x2A, OperandKind::Word},
    {"dcx", "dcx  h", M_DCX, 1, 0x2B, OperandKind::None},
    {"inr", "inr  l", M_INR, 1, 0x2C, OperandKind::None},
    {"dcr", "dcr  l", M_DCR, 1, 0x2D, OperandKind::None},
    {"mvi", "mvi  l,", M_MVI, 2, 0x2E, OperandKind::Byte},
    {"cma", "cma", M_CMA, 1, 0x2F, OperandKind::None},
    // 3_
    {"sim", "sim", M_SIM, 1, 0x30, OperandKind::None},
    {"lxi", "lxi  sp,", M_LXI, 3, 0x31, OperandKind::Word},
    {"sta", "sta  ", M_STA, 3, 0x32, OperandKind::Word},
    {"inx", "inx  sp", M_INX, 1, 0x33, OperandKind::None},
    {"inr", "inr  m", M_INR, 1, 0x34, OperandKind::None},
    {"dcr", "dcr  m", M_DCR, 1, 0x35, OperandKind::None},
    {"mvi", "mvi  m,", M_MVI, 2, 0x36, OperandKind::Byte},
    {"stc", "stc", M_STC, 1, 0x37, OperandKind::None},
    {"", "invalid", M_INVALID, 1, 0x38, OperandKind::None},
    {"dad", "dad  sp", M_DAD, 1, 0x39, OperandKind::None},
    {"lda", "lda  ", M_LDA, 3, 0x3A, OperandKind::Word},
    {"dcx", "dcx  sp", M_DCX, 1, 0x3B, OperandKind::None},
    {"inr", "inr  a", M_INR, 1, 0x3C, OperandKind::None},
    {"dcr", "dcr  a", M_DCR, 1, 0x3D, OperandKind::None},
    {"mvi", "mvi  a,", M_MVI, 2, 0x3E, OperandKind::Byte},
    {"cmc", "cmc", M_CMC, 1, 0x3F, OperandKind::None},
    // 4_
    {"mov", "mov  b,b", M_MOV, 1, 0x40, OperandKind::None},
    {"mov", "mov  b,c", M_MOV, 1, 0x41, OperandKind::None},
    {"mov", "mov  b,d", M_MOV, 1, 0x42, OperandKind::None},
    {"mov", "mov  b,e", M_MOV, 1, 0x43, OperandKind::None},
    {"mov", "mov  b,h", M_MOV, 1, 0x44, OperandKind::None},
    {"mov", "mov  b,l", M_MOV, 1, 0x45, OperandKind::None},
    {"mov", "mov  b,m", M_MOV, 1, 0x46, OperandKind::None},
    {"mov", "mov  b,a", M_MOV, 1, 0x47, OperandKind::None},
    {"mov", "mov  c,b", M_MOV, 1, 0x48, OperandKind::None},
    {"mov", "mov  c,c", M_MOV, 1, 0x49, OperandKind::None},
    {"mov", "mov  c,d", M_MOV, 1, 0x4A, OperandKind::None},
    {"mov", "mov  c,e", M_MOV, 1, 0x4B, OperandKind::None},
    {"mov", "mov  c,h", M_MOV, 1, 0x4C, OperandKind::None},
    {"mov", "mov  c,l", M_MOV, 1, 0x4D, OperandKind::None},
    {"mov", "mov  c,m", M_MOV, 1, 0x4E, OperandKind::None},
    {"mov", "mov  c,a", M_MOV, 1, 0x4F, OperandKind::None},
    // 5_
    {"mov", "mov  d,b", M_MOV, 1, 0x50, OperandKind::None},
    {"mov", "mov  d,c", M_MOV, 1, 0x51, OperandKind::None},
    {"mov", "mov  d,d", M_MOV, 1, 0x52, OperandKind::None},
    {"mov", "mov  d,e", M_MOV, 1, 0x53, OperandKind::None},
    {"mov", "mov  d,h", M_MOV, 1, 0x54, OperandKind::None},
    {"mov", "mov  d,l", M_MOV, 1, 0x55, OperandKind::None},
    {"mov", "mov  d,m", M_MOV, 1, 0x56, OperandKind::None},
    {"mov", "mov  d,a", M_MOV, 1, 0x57, OperandKind::None},
    {"mov", "mov  e,b", M_MOV, 1, 0x58, OperandKind::None},
    {"mov", "mov  e,c", M_MOV, 1, 0x59, OperandKind::None},
    {"mov", "mov  e,d", M_MOV, 1, 0x5A, OperandKind::None},
    {"mov", "mov  e,e", M_MOV, 1, 0x5B, OperandKind::None},
    {"mov", "mov  e,h", M_MOV, 1, 0x5C, OperandKind::None},
    {"mov", "mov  e,l", M_MOV, 1, 0x5D, OperandKind::None},
    {"mov", "mov  e,m", M_MOV, 1, 0x5E, OperandKind::None},
    {"mov", "mov  e,a", M_MOV, 1, 0x5F, OperandKind::None},
    // 6_
    {"mov", "mov  h,b", M_MOV, 1, 0x60, OperandKind::None},
    {"mov", "mov  h,c", M_MOV, 1, 0x61, OperandKind::None},
    {"mov", "mov  h,d", M_MOV, 1, 0x62, OperandKind::None},
    {"mov", "mov  h,e", M_MOV, 1, 0x63, OperandKind::None},
    {"mov", "mov  h,h", M_MOV, 1, 0x64, OperandKind::None},
    {"mov", "mov  h,l", M_MOV, 1, 0x65, OperandKind::None},
    {"mov", "mov  h,m", M_MOV, 1, 0x66, OperandKind::None},
    {"mov", "mov  h,a", M_MOV, 1, 0x67, OperandKind::None},
    {"mov", "mov  l,b", M_MOV, 1, 0x68, OperandKind::None},
    {"mov", "mov  l,c", M_MOV, 1, 0x69, OperandKind::None},
    {"mov", "mov  l,d", M_MOV, 1, 0x6A, OperandKind::None},
    {"mov", "mov  l,e", M_MOV, 1, 0x6B, OperandKind::None},
    {"mov", "mov  l,h", M_MOV, 1, 0x6C, OperandKind::None},
    {"mov", "mov  l,l", M_MOV, 1, 0x6D, OperandKind::None},
    {"mov", "mov  l,m", M_MOV, 1, 0x6E, OperandKind::None},
    {"mov", "mov  l,a", M_MOV, 1, 0x6F, OperandKind::None},
    // 7_
    {"mov", "mov  m,b", M_MOV, 1, 0x70, OperandKind::None},
    {"mov", "mov  m,c", M_MOV, 1, 0x71, OperandKind::None},
    {"mov", "mov  m,d", M_MOV, 1, 0x72, OperandKind::None},
    {"mov", "mov  m,e", M_MOV, 1, 0x73, OperandKind::None},
    {"mov", "mov  m,h", M_MOV, 1, 0x74, OperandKind::None},
    {"mov", "mov  m,l", M_MOV, 1, 0x75, OperandKind::None},
    {"hlt", "hlt", M_HLT, 1, 0x76, OperandKind::None},
    {"mov", "mov  m,a", M_MOV, 1, 0x77, OperandKind::None},
    {"mov", "mov  a,b", M_MOV, 1, 0x78, OperandKind::None},
    {"mov", "mov  a,c", M_MOV, 1, 0x79, OperandKind::None},
    {"mov", "mov  a,d", M_MOV, 1, 0x7A, OperandKind::None},
    {"mov", "mov  a,e", M_MOV, 1, 0x7B, OperandKind::None},
    {"mov", "mov  a,h", M_MOV, 1, 0x7C, OperandKind::None},
    {"mov", "mov  a,l", M_MOV, 1, 0x7D, OperandKind::None},
    {"mov", "mov  a,m", M_MOV, 1, 0x7E, OperandKind::None},
    {"mov", "mov  a,a", M_MOV, 1, 0x7F, OperandKind::None},
    // 8_
    {"add", "add  b", M_ADD, 1, 0x80, OperandKind::None},
    {"add", "add  c", M_ADD, 1, 0x81, OperandKind::None},
    {"add", "add  d", M_ADD, 1, 0x82, OperandKind::None},
    {"add", "add  e", M_ADD, 1, 0x83, OperandKind::None},
    {"add", "add  h", M_ADD, 1, 0x84, OperandKind::None},
    {"add", "add  l", M_ADD, 1, 0x85, OperandKind::None},
    {"add", "add  m", M_ADD, 1, 0x86, OperandKind::None},
    {"add", "add  a", M_ADD, 1, 0x87, OperandKind::None},
    {"adc", "adc  b", M_ADC, 1, 0x88, OperandKind::None},
    {"adc", "adc  c", M_ADC, 1, 0x89, OperandKind::None},
    {"adc", "adc  d", M_ADC, 1, 0x8A, OperandKind::None},
    {"adc", "adc  e", M_ADC, 1, 0x8B, OperandKind::None},
    {"adc", "adc  h", M_ADC, 1, 0x8C, OperandKind::None},
    {"adc", "adc  l", M_ADC, 1, 0x8D, OperandKind::None},
    {"adc", "adc  m", M_ADC, 1, 0x8E, OperandKind::None},
    {"adc", "adc  a", M_ADC, 1, 0x8F, OperandKind::None},
    // 9_
    {"sub", "sub  b", M_SUB, 1, 0x90, OperandKind::None},
    {"sub", "sub  c", M_SUB, 1, 0x91, OperandKind::None},
    {"sub", "sub  d", M_SUB, 1, 0x92, OperandKind::None},
    {"sub", "sub  e", M_SUB, 1, 0x93, OperandKind::None},
    {"sub", "sub  h", M_SUB, 1, 0x94, OperandKind::None},
    {"sub", "sub  l", M_SUB, 1, 0x95, OperandKind::None},
    {"sub", "sub  m", M_SUB, 1, 0x96, OperandKind::None},
    {"sub", "sub  a", M_SUB, 1, 0x97, OperandKind::None},
    {"sbb", "sbb  b", M_SBB, 1, 0x98, OperandKind::None},
    {"sbb", "sbb  c", M_SBB, 1, 0x99, OperandKind::None},
    {"sbb", "sbb  d", M_SBB, 1, 0x9A, OperandKind::None},
    {"sbb", "sbb  e", M_SBB, 1, 0x9B, OperandKind::None},
    {"sbb", "sbb  h", M_SBB, 1, 0x9C, OperandKind::None},
    {"sbb", "sbb  l", M_SBB, 1, 0x9D, OperandKind::None},
    {"sbb", "sbb  m", M_SBB, 1, 0x9E, OperandKind::None},
    {"sbb", "sbb  a", M_SBB, 1, 0x9F, OperandKind::None},
    // A_
    {"ana", "ana  b", M_ANA, 1, 0xA0, OperandKind::None},
    {"ana", "ana  c", M_ANA, 1, 0xA1, OperandKind::None},
    {"ana", "ana  d", M_ANA, 1, 0xA2, OperandKind::None},
    {"ana", "ana  e", M_ANA, 1, 0xA3, OperandKind::None},
    {"ana", "ana  h", M_ANA, 1, 0xA4, OperandKind::None},
    {"ana", "ana  l", M_ANA, 1, 0xA5, OperandKind::None},
    {"ana", "ana  m", M_ANA, 1, 0xA6, OperandKind::None},
    {"ana", "ana  a", M_ANA, 1, 0xA7, OperandKind::None},
    {"xra", "xra  b", M_XRA, 1, 0xA8, OperandKind::None},
    {"xra", "xra  c", M_XRA, 1, 0xA9, OperandKind::None},
    {"xra", "xra  d", M_XRA, 1, 0xAA, OperandKind::None},
    {"xra", "xra  e", M_XRA, 1, 0xAB, OperandKind::None},
    {"xra", "xra  h", M_XRA, 1, 0xAC, OperandKind::None},
    {"xra", "xra  l", M_XRA, 1, 0xAD, OperandKind::None},
    {"xra", "xra  m", M_XRA, 1, 0xAE, OperandKind::None},
    {"xra", "xra  a", M_XRA, 1, 0xAF, OperandKind::None},
    // B_
    {"ora", "ora  b", M_ORA, 1, 0xB0, OperandKind::None},
    {"ora", "ora  c", M_ORA, 1, 0xB1, OperandKind::None},
    {"ora", "ora  d", M_ORA, 1, 0xB2, OperandKind::None},
    {"ora", "ora  e", M_ORA, 1, 0xB3, OperandKind::None},
    {"ora", "ora  h", M_ORA, 1, 0xB4, OperandKind::None},
    {"ora", "ora  l", M_ORA, 1, 0xB5, OperandKind::None},
    {"ora", "ora  m", M_ORA, 1, 0xB6, OperandKind::None},
    {"ora", "ora  a", M_ORA, 1, 0xB7, OperandKind::None},
    {"cmp", "cmp  b", M_CMP, 1, 0xB8, OperandKind::None},
    {"cmp", "cmp  c", M_CMP, 1, 0xB9, OperandKind::None},
    {"cmp", "cmp  d", M_CMP, 1, 0xBA, OperandKind::None},
    {"cmp", "cmp  e", M_CMP, 1, 0xBB, OperandKind::None},
    {"cmp", "cmp  h", M_CMP, 1, 0xBC, OperandKind::None},
    {"cmp", "cmp  l", M_CMP, 1, 0xBD, OperandKind::None},
    {"cmp", "cmp  m", M_CMP, 1, 0xBE, OperandKind::None},
    {"cmp", "cmp  a", M_CMP, 1, 0xBF, OperandKind::None},
    // C_
    {"rnz", "rnz", M_RNZ, 1, 0xC0, OperandKind::None},
    {"pop", "pop  b", M_POP, 1, 0xC1, OperandKind::None},
    {"jnz", "jnz  ", M_JNZ, 3, 0xC2, OperandKind::Word},
    {"jmp", "jmp  ", M_JMP, 3, 0xC3, OperandKind::Word},
    {"cnz", "cnz  ", M_CNZ, 3, 0xC4, OperandKind::Word},
    {"push", "push b", M_PUSH, 1, 0xC5, OperandKind::None},
    {"adi", "adi  ", M_ADI, 2, 0xC6, OperandKind::Byte},
    {"rst", "rst  0", M_RST, 1, 0xC7, OperandKind::None},
    {"rz", "rz", M_RZ, 1, 0xC8, OperandKind::None},
    {"ret", "ret", M_RET, 1, 0xC9, OperandKind::None},
    {"jz", "jz ", M_JZ, 3, 0xCA, OperandKind::Word},
    {"", "invalid", M_INVALID, 1, 0xCB, OperandKind::None},
    {"cz", "cz   ", M_CZ, 3, 0xCC, OperandKind::Word},
    {"call", "call ", M_CALL, 3, 0xCD, OperandKind::Word},
    {"aci", "aci  ", M_ACI, 2, 0xCE, OperandKind::Byte},
    {"rst", "rst  1", M_RST, 1, 0xCF, OperandKind::None},
    // D_
    {"rnc", "rnc", M_RNC, 1, 0xD0, OperandKind::None},
    {"pop", "pop  d", M_POP, 1, 0xD1, OperandKind::None},
    {"jnc", "jnc  ", M_JNC, 3, 0xD2, OperandKind::Word},
    {"out", "out  ", M_OUT, 2, 0xD3, OperandKind::Byte},
    {"cnc", "cnc  ", M_CNC, 3, 0xD4, OperandKind::Word},
    {"push", "push d", M_PUSH, 1, 0xD5, OperandKind::None},
    {"sui", "sui  ", M_SUI, 2, 0xD6, OperandKind::Byte},
    {"rst", "rst  2", M_RST, 1, 0xD7, OperandKind::None},
    {"rc", "rc", M_RC, 1, 0xD8, OperandKind::None},
    {"", "invalid", M_INVALID, 1, 0xD9, OperandKind::None},
    {"jc", "jc   ", M_JC, 3, 0xDA, OperandKind::Word},
    {"in", "in   ", M_IN, 2, 0xDB, OperandKind::Byte},
    {"cc", "cc   ", M_CC, 3, 0xDC, OperandKind::Word},
    {"", "invalid", M_INVALID, 1, 0xDD, OperandKind::None},
    {"sbi", "sbi  ", M_SBI, 2, 0xDE, OperandKind::Byte},
    {"rst", "rst  3", M_RST, 1, 0xDF, OperandKind::None},
    // E_
    {"rpo", "rpo", M_RPO, 1, 0xE0, OperandKind::None},
    {"pop", "pop  h", M_POP, 1, 0xE1, OperandKind::None},
    {"jpo", "jpo  ", M_JPO, 3, 0xE2, OperandKind::Word},
    {"xthl", "xthl", M_XTHL, 1, 0xE3, OperandKind::None},
    {"cpo", "cpo  ", M_CPO, 3, 0xE4, OperandKind::Word},
    {"push", "push h", M_PUSH, 1, 0xE5, OperandKind::None},
    {"ani", "ani  ", M_ANI, 2, 0xE6, OperandKind::Byte},
    {"rst", "rst  4", M_RST, 1, 0xE7, OperandKind::None},
    {"rpe", "rpe", M_RPE, 1, 0xE8, OperandKind::None},
    {"pchl", "pchl", M_PCHL, 1, 0xE9, OperandKind::None},
    {"jpe", "jpe ", M_JPE, 3, 0xEA, OperandKind::Word},
    {"xchg", "xchg", M_XCHG, 1, 0xEB, OperandKind::None},
    {"cpe", "cpe  ", M_CPE, 3, 0xEC, OperandKind::Word},
    {"", "invalid", M_INVALID, 1, 0xED, OperandKind::None},
    {"xri", "xri  ", M_XRI, 2, 0xEE, OperandKind::Byte},
    {"rst", "rst  5", M_RST, 1, 0xEF, OperandKind::None},
    // F_
    {"rp", "rp ", M_RP, 1, 0xF0, OperandKind::None},
    {"pop", "pop psw", M_POP, 1, 0xF1, OperandKind::None},
    {"jp", "jp ", M_JP, 3, 0xF2, OperandKind::Word},
    {"di", "di", M_DI, 1, 0xF3, OperandKind::None},
    {"cp", "cp   ", M_CP, 3, 0xF4, OperandKind::Word},
    {"push", "push psw ", M_PUSH, 1, 0xF5, OperandKind::None},
    {"ori", "ori  ", M_ORI, 2, 0xF6, OperandKind::Byte},
    {"rst", "rst  6", M_RST, 1, 0xF7, OperandKind::None},
    {"rm", "rm ", M_RM, 1, 0xF8, OperandKind::None},
    {"sphl", "sphl", M_SPHL, 1, 0xF9, OperandKind::None},
    {"jm", "jm ", M_JM, 3, 0xFA, OperandKind::Word},
    {"ei", "ei", M_EI, 1, 0xFB, OperandKind::None},
    {"cm", "cm  ", M_CM, 3, 0xFC, OperandKind::Word},
    {"", "invalid", M_INVALID, 1, 0xFD, OperandKind::None},
    {"cpi", "cpi  ", M_CPI, 2, 0xFE, OperandKind::Byte},
    {"rst", "rst  7", M_RST, 1, 0xFF, OperandKind::None},

};

namespace {

// Set when the first InstructionSet is constructed; lookups find nothing before.
std::atomic<int> gEntryCount{0};

// The machine's executors once one has been constructed.
std::atomic<const Executor*> gBound{nullptr};

} // namespace

InstructionSet::InstructionSet() { gEntryCount.store(EntryCount, std::memory_order_relaxed); }

int InstructionSet::Lookup(std::string_view word) {
    if (word.empty()) return -1;
    const int count = gEntryCount.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i) {
        const char* m = table_[i].mnemonic;
        std::size_t k = 0;
        while (k < word.size() && m[k] != '\0' &&
               std::tolower(static_cast<unsigned char>(word[k])) == m[k])
            ++k;
        if (k == word.size() && m[k] == '\0') {
            current_ = &table_[i];
            currentIndex_ = i;
            return i;
        }
    }
    return -1;
}

void InstructionSet::Throw(int kind, int code, std::string_view text) const {
    std::string message = ErrorContext();
    message.append(text);
    throw Diagnostic(kind, code, std::move(message));
}

void InstructionSet::BindExecutors(const Executor* table) {
    gBound.store(table, std::memory_order_release);
}

bool InstructionSet::Execute(Machine& machine, std::uint8_t opcode) {
    const Executor* table = gBound.load(std::memory_order_acquire);
    if (table == nullptr)
        machine.Throw(Diagnostic::KindError, ErrCode::IllegalInstruction,
                      "Illegal Insruction caught at runtime");
    return table[opcode](machine);
}
