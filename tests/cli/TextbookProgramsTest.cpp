// Whole programs written as 8085 textbooks print them (ORG, EQU, DB, DW, DS
// and END without the point) assembled and run by orvanta-cli.
#include "CliTestSupport.h"

#include <map>
#include <string>
#include <vector>

namespace {

using clitest::JsonNumber;
using TextbookPrograms = clitest::CliTest;

struct Program {
    const char* name;
    std::string text; // the source; empty: the example of that name
    long start;       // PC after the build
    std::map<std::string, long> registers;
    std::map<unsigned, std::vector<unsigned>> memory;
};

// BCD to binary, data after the code: LDA and STA may name later labels.
const char* kBcdToBinary = R"(; packed BCD at bcd to binary at bin
        org 2000h
        lda bcd
        mov b, a
        ani 0fh
        mov c, a        ; units
        mov a, b
        ani 0f0h
        rrc
        rrc
        rrc
        rrc             ; tens
        mov d, a
        rlc
        rlc
        rlc             ; tens * 8
        add d
        add d           ; tens * 10
        add c
        sta bin
        hlt
bcd:    db 23h
bin:    ds 1
        end
)";

// A table of bytes after the code, summed into a 16-bit word reserved right
// after the table.
const char* kTableSum = R"(N       EQU 5
        ORG 2000H
        LXI H, TABLE
        MVI C, N
        LXI D, 0
LOOP:   MOV A, E
        ADD M
        MOV E, A
        MOV A, D
        ACI 0
        MOV D, A
        INX H
        DCR C
        JNZ LOOP
        XCHG
        SHLD SUM
        HLT
TABLE:  DB 200, 100, 50, 0FFH, 1
SUM:    DS 2
        END
        this line is never read
)";

// A jump table of DW words naming routines further down, indexed by a
// constant: the entry for 2 is taken.
const char* kJumpTable = R"(SEL     EQU 2
        ORG 2100H
TABLE:  DW ZERO, ONE, TWO
        ORG 2000H
        LXI H, TABLE
        MVI A, SEL
        ADD A
        MOV E, A
        MVI D, 0
        DAD D
        MOV E, M
        INX H
        MOV D, M
        XCHG
        PCHL
ZERO:   MVI A, 10H
        HLT
ONE:    MVI A, 11H
        HLT
TWO:    MVI A, 12H
        HLT
)";

const Program kPrograms[] = {
    {"bcd.85", kBcdToBinary, 0x2000, {{"A", 23}}, {{0x2019, {0x23, 23}}}},
    {"sum.85",
     kTableSum,
     0x2000,
     {{"H", 0x02}, {"L", 0x5E}},
     {{0x2019, {200, 100, 50, 0xFF, 1, 0x5E, 0x02}}}},
    {"jump.85",
     kJumpTable,
     0x2000,
     {{"A", 0x12}},
     {{0x2100, {0x0F, 0x20, 0x12, 0x20, 0x15, 0x20}}}},
    {"string_copy.85",
     "",
     0x2000,
     {{"A", 11}, {"B", 11}},
     {{0x2026, {11, 'H', 'E', 'L', 'L', 'O', ',', ' ', '8', '0', '8', '5', '$', 0}}}},
};

TEST_F(TextbookPrograms, BuildAtTheirOrgAndHaltWithTheirResults) {
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.name);
        const std::string src = (dir / p.name).string();
        if (p.text.empty())
            clitest::fs::copy_file(clitest::fs::path(ORVANTA_SOURCE_DIR) / "examples" / p.name,
                                   src);
        else
            Source(p.name, p.text);

        // No step run: PC stands at the start address the build gave.
        auto r = Cli({"run", src, "--max-steps", "0", "--json"});
        EXPECT_EQ(JsonNumber(r.out, "PC"), p.start) << r.out << r.err;

        const std::string mem = (dir / "mem.bin").string();
        r = Cli({"run", src, "--max-steps", "100000", "--memory-out", mem, "--json"});
        ASSERT_EQ(r.status, 0) << r.err << r.out;
        EXPECT_EQ(JsonNumber(r.out, "code"), 28) << r.out; // halt
        for (const auto& [name, value] : p.registers)
            EXPECT_EQ(JsonNumber(r.out, name), value) << name;
        const std::string image = clitest::ReadFile(mem);
        ASSERT_EQ(image.size(), 65536u);
        for (const auto& [address, bytes] : p.memory)
            for (std::size_t k = 0; k < bytes.size(); ++k)
                EXPECT_EQ(static_cast<unsigned char>(image[address + k]), bytes[k])
                    << std::hex << address + k;
    }
}

// A bad item fails the build with the place of the item, as orvanta-cli
// reports any assembly error.
TEST_F(TextbookPrograms, ABadItemNamesItsLineAndColumn) {
    const std::string src =
        Source("bad.85", "        ORG 2000H\nMSG:    DB 'HELLO, 0\n        HLT\n");
    const auto r = Cli({"run", src, "--json"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find(R"("message": "Line - 2 Column - 12 NextToken : Syntax Error")"),
              std::string::npos)
        << r.out << r.err;
}

} // namespace
