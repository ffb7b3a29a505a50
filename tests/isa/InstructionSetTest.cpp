/*
 * Tests the 8085 opcode table behind InstructionSet and its mnemonic lookup. Each of the
 * EntryCount entries must agree on opcode, length, operand kind and mnemonic kind, and the display
 * texts are pinned. Lookup must map a word, in any letter case, to the lowest opcode with that
 * mnemonic, and must change the current entry only when it finds one.
 */
#include "isa/InstructionSet.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>

namespace {

TEST(OpcodeTable, EveryEntryIsConsistent) {
    // These ten opcodes have no instruction; their entries carry an empty mnemonic, the text
    // "invalid" and M_INVALID.
    const std::set<int> invalid = {0x08, 0x10, 0x18, 0x28, 0x38, 0xCB, 0xD9, 0xDD, 0xED, 0xFD};
    for (int op = 0; op < InstructionSet::EntryCount; ++op) {
        SCOPED_TRACE(op);
        const OpcodeEntry& e = InstructionSet::Entry(static_cast<std::uint8_t>(op));
        EXPECT_EQ(e.opcode, op);
        // Length follows from the operand kind: no operand gives 1 byte, a byte operand 2, and
        // anything else 3.
        const unsigned expected = e.operandKind == OperandKind::None   ? 1u
                                  : e.operandKind == OperandKind::Byte ? 2u
                                                                       : 3u;
        EXPECT_EQ(e.length, expected);
        if (invalid.count(op)) {
            EXPECT_STREQ(e.mnemonic, "");
            EXPECT_STREQ(e.displayText, "invalid");
            EXPECT_EQ(e.kind, M_INVALID);
            EXPECT_EQ(e.operandKind, OperandKind::None);
        } else {
            EXPECT_STRNE(e.mnemonic, "");
            EXPECT_NE(e.kind, M_INVALID);
        }
    }
}

// The usual form pads the mnemonic with spaces to five characters and then adds any fixed operand,
// as in "mov  b,c" and "push b". An immediate or address leaves the padding open, as in "adi  ". A
// mnemonic without operands gets no padding, as in "nop".
TEST(OpcodeTable, DisplayTexts) {
    struct Case {
        int op;
        const char* text;
    };
    // clang-format off
    const Case cases[] = {
        // the rule
        {0x00, "nop"}, {0x41, "mov  b,c"}, {0x3E, "mvi  a,"}, {0x31, "lxi  sp,"}, {0x33, "inx  sp"},
        {0xC5, "push b"}, {0x12, "stax d"}, {0xDF, "rst  3"}, {0xC6, "adi  "}, {0xCD, "call "},
        {0x32, "sta  "}, {0xC3, "jmp  "}, {0xEB, "xchg"}, {0xDB, "in   "}, {0xD3, "out  "},
        {0xC1, "pop  b"}, {0x76, "hlt"}, {0x0F, "rrc"}, {0xD2, "jnc  "},
        // the ten rows that differ from it
        {0x07, "rlc  "}, {0xCA, "jz "}, {0xEA, "jpe "}, {0xF0, "rp "}, {0xF1, "pop psw"},
        {0xF2, "jp "}, {0xF5, "push psw "}, {0xF8, "rm "}, {0xFA, "jm "}, {0xFC, "cm  "},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_STREQ(InstructionSet::Entry(static_cast<std::uint8_t>(c.op)).displayText, c.text)
            << std::hex << c.op;
}

TEST(OpcodeTable, KindsOfMnemonics) {
    EXPECT_EQ(InstructionSet::Entry(0xCE).kind, M_ACI);
    EXPECT_EQ(InstructionSet::Entry(0x2A).kind, M_LHLD);
    EXPECT_EQ(InstructionSet::Entry(0xC4).kind, M_CNZ);
    EXPECT_EQ(InstructionSet::Entry(0x76).kind, M_HLT);
}

// The mnemonic of each MnemonicId, indexed by its value ("" for M_INVALID):
// checks the numbering and the kind of every entry at once.
const char* const kMnemonicOfKind[] = {
    "aci",  "adc", "add",  "adi",  "ana",  "ani", "cpi",  "cmp",  "call", "cma", "cmc", "daa",
    "in",   "ori", "out",  "sbi",  "sui",  "xri", "rst",  "ora",  "sbb",  "sub", "xra", "pop",
    "push", "jmp", "shld", "sta",  "di",   "ei",  "hlt",  "pchl", "ral",  "rar", "rrc", "ret",
    "rim",  "sim", "sphl", "xchg", "xthl", "nop", "lxi",  "stax", "inx",  "inr", "dcr", "mvi",
    "rlc",  "",    "dad",  "ldax", "dcx",  "mov", "lhld", "lda",  "stc",  "jc",  "jnc", "jp",
    "jm",   "jpe", "jpo",  "jz",   "jnz",  "rc",  "rnc",  "rp",   "rm",   "rpe", "rpo", "rz",
    "rnz",  "cc",  "cnc",  "cp",   "cm",   "cpe", "cpo",  "cz",   "cnz",
};

TEST(OpcodeTable, EveryEntrysKindNamesItsMnemonic) {
    // One name per id from 0 to M_CNZ, so indexing by any valid kind stays inside the array; the
    // "" at index 49 belongs to M_INVALID.
    ASSERT_EQ(std::size(kMnemonicOfKind), std::size_t{M_CNZ} + 1);
    EXPECT_STREQ(kMnemonicOfKind[M_INVALID], "");
    EXPECT_STREQ(kMnemonicOfKind[M_ACI], "aci");
    for (int op = 0; op < InstructionSet::EntryCount; ++op) {
        const OpcodeEntry& e = InstructionSet::Entry(static_cast<std::uint8_t>(op));
        // An ASSERT rather than an EXPECT, so an out-of-range kind stops the loop before it
        // indexes past the array.
        ASSERT_LE(e.kind, M_CNZ) << std::hex << op;
        EXPECT_STREQ(kMnemonicOfKind[e.kind], e.mnemonic) << std::hex << op;
    }
}

TEST(Lookup, FindsLowestOpcodeIgnoringCase) {
    InstructionSet set;
    struct Case {
        const char* word;
        int index;
    };
    // "mov" gives 40h, the lowest of its opcodes. "mo" and "movx" both fail, so only whole words
    // match, and the empty word fails.
    const Case cases[] = {{"nop", 0},     {"NOP", 0},      {"Nop", 0},     {"mov", 0x40},
                          {"rst", 0xC7},  {"mvi", 0x06},   {"lxi", 0x01},  {"inr", 0x04},
                          {"push", 0xC5}, {"add", 0x80},   {"CALL", 0xCD}, {"pop", 0xC1},
                          {"", -1},       {"invalid", -1}, {"movx", -1},   {"mo", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(set.Lookup(c.word), c.index) << c.word;
}

// Before any lookup there is no current entry and the index is 0.
TEST(Lookup, SetsCurrentEntryOnlyOnSuccess) {
    InstructionSet set;
    EXPECT_EQ(set.CurrentEntry(), nullptr);
    EXPECT_EQ(set.CurrentIndex(), 0);
    ASSERT_EQ(set.Lookup("sbi"), 0xDE);
    EXPECT_EQ(set.CurrentEntry(), &InstructionSet::Entry(0xDE));
    EXPECT_EQ(set.CurrentIndex(), 0xDE);
    // A failed lookup returns -1 and leaves the entry and index from the earlier success.
    EXPECT_EQ(set.Lookup("bogus"), -1);
    EXPECT_EQ(set.CurrentEntry(), &InstructionSet::Entry(0xDE));
    EXPECT_EQ(set.CurrentIndex(), 0xDE);
}

} // namespace
