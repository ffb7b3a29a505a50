/*
 * Runs single instructions on a Machine and checks exactly what each one changes. A table of cases
 * gives each instruction's bytes at 0x1000, all eight byte registers before and after, and
 * optionally one memory cell at 0x3000. A fresh Machine runs each case, with checks on PC, SP and
 * currentOpcode as well. Separate tests cover the register field of ADD, address wrap at FFFF, a
 * port written and read back, and calling one executor directly.
 */
#include "MachineTestSupport.h"

#include "core/Executors.h"

#include <vector>

namespace {

// Register values for one side of a case, held as ints and compared with the Machine's byte
// registers; F is the whole flag byte.
struct Regs {
    int A, B, C, D, E, H, L, F;
};

struct AluCase {
    const char* name;
    // Stored from 0x1000 on; the test expects PC to move forward by exactly code.size().
    std::vector<int> code; // at 0x1000
    Regs in;
    Regs out;
    // 0x3000 is the one memory cell the cases use, reached through HL, BC, DE or an address
    // operand; -1 leaves it unset and, for memOut, unchecked.
    int memIn = -1;  // memory[0x3000] before, when HL points there
    int memOut = -1; // memory[0x3000] after
};

// The comma operator sets all eight registers in one statement.
void SetRegs(Machine& m, const Regs& r) {
    m.A = r.A, m.B = r.B, m.C = r.C, m.D = r.D, m.E = r.E, m.H = r.H, m.L = r.L, m.F = r.F;
}

// F: S 80, Z 40, AC 10, P 04, CY 01; 2A are the bits without meaning.
const AluCase kCases[] = {
    // additions
    {"ADD B carry out, zero",
     {0x80},
     {0x3A, 0xC6, 0, 0, 0, 0, 0, 0x00},
     {0x00, 0xC6, 0, 0, 0, 0, 0, 0x55}},
    {"ADD B keeps bits 5 3 1",
     {0x80},
     {0x01, 0x01, 0, 0, 0, 0, 0, 0xFF},
     {0x02, 0x01, 0, 0, 0, 0, 0, 0x2A}},
    {"ADC B operand FF plus carry is 256",
     {0x88},
     {0x10, 0xFF, 0, 0, 0, 0, 0, 0x01},
     {0x10, 0xFF, 0, 0, 0, 0, 0, 0x01}},
    {"ADC B half carry from x + CY",
     {0x88},
     {0x0E, 0x01, 0, 0, 0, 0, 0, 0x01},
     {0x10, 0x01, 0, 0, 0, 0, 0, 0x10}},
    {"ADD M reads memory",
     {0x86},
     {0x01, 0, 0, 0, 0, 0x30, 0x00, 0x00},
     {0x11, 0, 0, 0, 0, 0x30, 0x00, 0x04},
     0x10,
     0x10},
    {"ADD A doubles", {0x87}, {0x88, 0, 0, 0, 0, 0, 0, 0x00}, {0x10, 0, 0, 0, 0, 0, 0, 0x11}},
    {"ACI 00 with carry",
     {0xCE, 0x00},
     {0x41, 0, 0, 0, 0, 0, 0, 0x01},
     {0x42, 0, 0, 0, 0, 0, 0, 0x04}},
    {"ADI sign", {0xC6, 0x70}, {0x10, 0, 0, 0, 0, 0, 0, 0x00}, {0x80, 0, 0, 0, 0, 0, 0, 0x80}},
    // subtractions and comparisons
    {"SUB B borrow", {0x90}, {0x05, 0x07, 0, 0, 0, 0, 0, 0x00}, {0xFE, 0x07, 0, 0, 0, 0, 0, 0x81}},
    {"SUB A", {0x97}, {0x42, 0, 0, 0, 0, 0, 0, 0x00}, {0x00, 0, 0, 0, 0, 0, 0, 0x54}},
    {"SUB C low digit not above A's",
     {0x91},
     {0x15, 0, 0x03, 0, 0, 0, 0, 0x2A},
     {0x12, 0, 0x03, 0, 0, 0, 0, 0x3E}},
    {"SUI 00", {0xD6, 0x00}, {0x42, 0, 0, 0, 0, 0, 0, 0x11}, {0x42, 0, 0, 0, 0, 0, 0, 0x04}},
    {"SBB B operand FF plus carry",
     {0x98},
     {0x05, 0xFF, 0, 0, 0, 0, 0, 0x01},
     {0x05, 0xFF, 0, 0, 0, 0, 0, 0x05}},
    {"SBB D carry makes low digit 0",
     {0x9A},
     {0x20, 0, 0, 0x0F, 0, 0, 0, 0x01},
     {0x10, 0, 0, 0x0F, 0, 0, 0, 0x00}},
    {"SBI with carry",
     {0xDE, 0x01},
     {0x03, 0, 0, 0, 0, 0, 0, 0x01},
     {0x01, 0, 0, 0, 0, 0, 0, 0x10}},
    {"SUB M",
     {0x96},
     {0x20, 0, 0, 0, 0, 0x30, 0x00, 0x00},
     {0x1F, 0, 0, 0, 0, 0x30, 0x00, 0x00},
     0x01,
     0x01},
    {"CMP B below", {0xB8}, {0x10, 0x20, 0, 0, 0, 0, 0, 0x00}, {0x10, 0x20, 0, 0, 0, 0, 0, 0x85}},
    {"CPI equal", {0xFE, 0x10}, {0x10, 0, 0, 0, 0, 0, 0, 0x01}, {0x10, 0, 0, 0, 0, 0, 0, 0x44}},
    // logic
    {"ANI to zero", {0xE6, 0x0F}, {0xF0, 0, 0, 0, 0, 0, 0, 0x81}, {0x00, 0, 0, 0, 0, 0, 0, 0x54}},
    {"ANA E", {0xA3}, {0xFF, 0, 0, 0, 0x81, 0, 0, 0x01}, {0x81, 0, 0, 0, 0x81, 0, 0, 0x94}},
    {"ORA B zero", {0xB0}, {0x00, 0x00, 0, 0, 0, 0, 0, 0x11}, {0x00, 0, 0, 0, 0, 0, 0, 0x44}},
    {"ORI", {0xF6, 0x80}, {0x01, 0, 0, 0, 0, 0, 0, 0x00}, {0x81, 0, 0, 0, 0, 0, 0, 0x84}},
    {"XRA A", {0xAF}, {0x5C, 0, 0, 0, 0, 0, 0, 0xFF}, {0x00, 0, 0, 0, 0, 0, 0, 0x6E}},
    {"XRI", {0xEE, 0xFF}, {0x0F, 0, 0, 0, 0, 0, 0, 0x11}, {0xF0, 0, 0, 0, 0, 0, 0, 0x84}},
    {"XRA M",
     {0xAE},
     {0x0F, 0, 0, 0, 0, 0x30, 0x00, 0x00},
     {0x0E, 0, 0, 0, 0, 0x30, 0x00, 0x00},
     0x01,
     0x01},
    // decimal adjust
    {"DAA after 99 + 01", {0x27}, {0x9A, 0, 0, 0, 0, 0, 0, 0x00}, {0x00, 0, 0, 0, 0, 0, 0, 0x55}},
    {"DAA low digit above 9",
     {0x27},
     {0x7D, 0, 0, 0, 0, 0, 0, 0x00},
     {0x83, 0, 0, 0, 0, 0, 0, 0x90}},
    {"DAA with AC", {0x27}, {0x12, 0, 0, 0, 0, 0, 0, 0x10}, {0x18, 0, 0, 0, 0, 0, 0, 0x04}},
    {"DAA with CY", {0x27}, {0x12, 0, 0, 0, 0, 0, 0, 0x01}, {0x72, 0, 0, 0, 0, 0, 0, 0x05}},
    // increments and decrements
    {"INR B half carry, CY kept",
     {0x04},
     {0, 0x0F, 0, 0, 0, 0, 0, 0x01},
     {0, 0x10, 0, 0, 0, 0, 0, 0x11}},
    {"DCR B to zero", {0x05}, {0, 0x01, 0, 0, 0, 0, 0, 0x00}, {0, 0x00, 0, 0, 0, 0, 0, 0x54}},
    {"DCR C from zero", {0x0D}, {0, 0, 0x00, 0, 0, 0, 0, 0x01}, {0, 0, 0xFF, 0, 0, 0, 0, 0x85}},
    {"INR M wraps, CY kept",
     {0x34},
     {0, 0, 0, 0, 0, 0x30, 0x00, 0x01},
     {0, 0, 0, 0, 0, 0x30, 0x00, 0x55},
     0xFF,
     0x00},
    {"DCR M no half carry",
     {0x35},
     {0, 0, 0, 0, 0, 0x30, 0x00, 0x00},
     {0, 0, 0, 0, 0, 0x30, 0x00, 0x04},
     0x10,
     0x0F},
    {"INR A", {0x3C}, {0x7F, 0, 0, 0, 0, 0, 0, 0x00}, {0x80, 0, 0, 0, 0, 0, 0, 0x90}},
    {"INR L", {0x2C}, {0, 0, 0, 0, 0, 0, 0x01, 0x00}, {0, 0, 0, 0, 0, 0, 0x02, 0x00}},
    // rotates and carry
    {"RLC", {0x07}, {0x81, 0, 0, 0, 0, 0, 0, 0xD4}, {0x03, 0, 0, 0, 0, 0, 0, 0xD5}},
    {"RRC", {0x0F}, {0x01, 0, 0, 0, 0, 0, 0, 0x00}, {0x80, 0, 0, 0, 0, 0, 0, 0x01}},
    {"RAL", {0x17}, {0x80, 0, 0, 0, 0, 0, 0, 0x00}, {0x00, 0, 0, 0, 0, 0, 0, 0x01}},
    {"RAL carry in", {0x17}, {0x40, 0, 0, 0, 0, 0, 0, 0x01}, {0x81, 0, 0, 0, 0, 0, 0, 0x00}},
    {"RAR", {0x1F}, {0x01, 0, 0, 0, 0, 0, 0, 0x01}, {0x80, 0, 0, 0, 0, 0, 0, 0x01}},
    {"CMA", {0x2F}, {0x55, 0, 0, 0, 0, 0, 0, 0x44}, {0xAA, 0, 0, 0, 0, 0, 0, 0x44}},
    {"STC", {0x37}, {0, 0, 0, 0, 0, 0, 0, 0x00}, {0, 0, 0, 0, 0, 0, 0, 0x01}},
    {"CMC", {0x3F}, {0, 0, 0, 0, 0, 0, 0, 0xFF}, {0, 0, 0, 0, 0, 0, 0, 0xFE}},
    // 16-bit
    {"DAD B carry",
     {0x09},
     {0, 0x00, 0x01, 0, 0, 0xFF, 0xFF, 0x00},
     {0, 0x00, 0x01, 0, 0, 0x00, 0x00, 0x01}},
    {"DAD D clears carry",
     {0x19},
     {0, 0, 0, 0x00, 0x01, 0x10, 0x00, 0xD5},
     {0, 0, 0, 0x00, 0x01, 0x10, 0x01, 0xD4}},
    {"DAD H", {0x29}, {0, 0, 0, 0, 0, 0x81, 0x00, 0x00}, {0, 0, 0, 0, 0, 0x02, 0x00, 0x01}},
    {"INX B wraps", {0x03}, {0, 0xFF, 0xFF, 0, 0, 0, 0, 0x00}, {0, 0, 0, 0, 0, 0, 0, 0x00}},
    {"DCX D wraps", {0x1B}, {0, 0, 0, 0, 0, 0, 0, 0x40}, {0, 0, 0, 0xFF, 0xFF, 0, 0, 0x40}},
    {"INX H carries into H",
     {0x23},
     {0, 0, 0, 0, 0, 0x12, 0xFF, 0x00},
     {0, 0, 0, 0, 0, 0x13, 0x00, 0x00}},
    // transfers
    {"MOV B,C", {0x41}, {0, 0, 0x77, 0, 0, 0, 0, 0x00}, {0, 0x77, 0x77, 0, 0, 0, 0, 0x00}},
    {"MOV M,A",
     {0x77},
     {0x99, 0, 0, 0, 0, 0x30, 0x00, 0x00},
     {0x99, 0, 0, 0, 0, 0x30, 0x00, 0x00},
     0x00,
     0x99},
    {"MOV E,M",
     {0x5E},
     {0, 0, 0, 0, 0, 0x30, 0x00, 0x00},
     {0, 0, 0, 0, 0x42, 0x30, 0x00, 0x00},
     0x42,
     0x42},
    {"MOV L,H", {0x6C}, {0, 0, 0, 0, 0, 0x12, 0x34, 0x00}, {0, 0, 0, 0, 0, 0x12, 0x12, 0x00}},
    {"MVI M",
     {0x36, 0xAB},
     {0, 0, 0, 0, 0, 0x30, 0x00, 0x00},
     {0, 0, 0, 0, 0, 0x30, 0x00, 0x00},
     0x00,
     0xAB},
    {"MVI D", {0x16, 0xAB}, {0, 0, 0, 0, 0, 0, 0, 0x00}, {0, 0, 0, 0xAB, 0, 0, 0, 0x00}},
    {"LXI H", {0x21, 0x34, 0x12}, {0, 0, 0, 0, 0, 0, 0, 0x00}, {0, 0, 0, 0, 0, 0x12, 0x34, 0x00}},
    {"LXI B", {0x01, 0x34, 0x12}, {0, 0, 0, 0, 0, 0, 0, 0x00}, {0, 0x12, 0x34, 0, 0, 0, 0, 0x00}},
    {"XCHG",
     {0xEB},
     {0, 0, 0, 0x12, 0x34, 0x56, 0x78, 0x00},
     {0, 0, 0, 0x56, 0x78, 0x12, 0x34, 0x00}},
    {"LDAX D",
     {0x1A},
     {0, 0, 0, 0x30, 0x00, 0, 0, 0x00},
     {0x66, 0, 0, 0x30, 0x00, 0, 0, 0x00},
     0x66,
     0x66},
    {"STAX B",
     {0x02},
     {0x55, 0x30, 0x00, 0, 0, 0, 0, 0x00},
     {0x55, 0x30, 0x00, 0, 0, 0, 0, 0x00},
     0x00,
     0x55},
    {"LDA",
     {0x3A, 0x00, 0x30},
     {0, 0, 0, 0, 0, 0, 0, 0x00},
     {0x5A, 0, 0, 0, 0, 0, 0, 0x00},
     0x5A,
     0x5A},
    {"STA",
     {0x32, 0x00, 0x30},
     {0xA5, 0, 0, 0, 0, 0, 0, 0x00},
     {0xA5, 0, 0, 0, 0, 0, 0, 0x00},
     0x00,
     0xA5},
    // no operation
    {"NOP", {0x00}, {1, 2, 3, 4, 5, 6, 7, 0xFF}, {1, 2, 3, 4, 5, 6, 7, 0xFF}},
    {"RIM", {0x20}, {1, 2, 3, 4, 5, 6, 7, 0xD7}, {1, 2, 3, 4, 5, 6, 7, 0xD7}},
    {"SIM", {0x30}, {1, 2, 3, 4, 5, 6, 7, 0x00}, {1, 2, 3, 4, 5, 6, 7, 0x00}},
    {"DI", {0xF3}, {1, 2, 3, 4, 5, 6, 7, 0x55}, {1, 2, 3, 4, 5, 6, 7, 0x55}},
    {"EI", {0xFB}, {1, 2, 3, 4, 5, 6, 7, 0xAA}, {1, 2, 3, 4, 5, 6, 7, 0xAA}},
};

// Example, "ADD B carry out, zero": 3A + C6 = 100, so A becomes 00 and F becomes 55, that is Z 40,
// AC 10 (A + 6 in the low digits carries), P 04 and CY 01, while bits 5, 3 and 1 stay 0 as they
// came in.
TEST(Executor, RegisterAndFlagEffects) {
    for (const AluCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // A fresh Machine per case keeps one case's registers, memory and flags from reaching the
        // next.
        Machine m;
        m.PC = 0x1000;
        for (std::size_t i = 0; i < c.code.size(); ++i)
            m.memory[0x1000 + i] = static_cast<std::uint8_t>(c.code[i]);
        SetRegs(m, c.in);
        if (c.memIn >= 0) m.memory[0x3000] = static_cast<std::uint8_t>(c.memIn);
        // The table never sets SP; its starting value is kept to prove that no case touches the
        // stack.
        const std::uint16_t sp = m.SP;

        EXPECT_TRUE(m.Step());

        // The instructions here are 1, 2 or 3 bytes long, and PC must land just past them.
        EXPECT_EQ(m.PC, 0x1000 + c.code.size());
        EXPECT_EQ(m.A, c.out.A);
        EXPECT_EQ(m.B, c.out.B);
        EXPECT_EQ(m.C, c.out.C);
        EXPECT_EQ(m.D, c.out.D);
        EXPECT_EQ(m.E, c.out.E);
        EXPECT_EQ(m.H, c.out.H);
        EXPECT_EQ(m.L, c.out.L);
        EXPECT_EQ(m.F, c.out.F) << std::hex << "F = " << int(m.F);
        EXPECT_EQ(m.SP, sp);
        if (c.memOut >= 0) {
            EXPECT_EQ(m.memory[0x3000], c.memOut);
        }
        // currentOpcode must hold the first byte of the instruction just stepped.
        EXPECT_EQ(m.currentOpcode, c.code[0]);
    }
}

// Every register field of the ALU group reaches the right register.
TEST(Executor, AluRegisterFields) {
    // sss fills bits 0 to 2 of ADD r (80 to 87): 0 to 5 take B, C, D, E, H and L, 6 takes memory
    // at HL and 7 takes A. Example: sss 6 reads memory[3006] = 7, giving 47; sss 7 doubles 40 to
    // 80.
    for (int sss = 0; sss < 8; ++sss) {
        SCOPED_TRACE(sss);
        Machine m;
        m.PC = 0x1000;
        m.memory[0x1000] = static_cast<std::uint8_t>(0x80 | sss); // ADD r
        // H and L are operands and also form the address 3006, so the operand for codes 4 and 5 is
        // 30 and 06.
        m.B = 1, m.C = 2, m.D = 3, m.E = 4, m.H = 0x30, m.L = 0x06, m.A = 0x40;
        m.memory[0x3006] = 7;
        m.Step();
        const int operand[8] = {1, 2, 3, 4, 0x30, 0x06, 7, 0x40};
        EXPECT_EQ(m.A, 0x40 + operand[sss]);
    }
}

TEST(Executor, MemoryOperandsWrap) {
    Machine m;
    // LHLD FFFF reads FFFF and 0000; SHLD writes them.
    m.PC = 0x1000;
    // LHLD FFFF followed by SHLD FFFF, three bytes each, stepped in turn.
    test::Load(m, 0x1000, {0x2A, 0xFF, 0xFF, 0x22, 0xFF, 0xFF});
    m.memory[0xFFFF] = 0x34;
    m.memory[0x0000] = 0x12;
    m.Step();
    // L comes from FFFF and H from the address after it, which wraps to 0000.
    EXPECT_EQ(m.HL(), 0x1234);
    m.SetHL(0xBEEF);
    m.Step();
    // SHLD writes L to FFFF and H to the wrapped address 0000.
    EXPECT_EQ(m.memory[0xFFFF], 0xEF);
    EXPECT_EQ(m.memory[0x0000], 0xBE);

    // An instruction at FFFF takes its operand from 0000 and PC wraps.
    m.PC = 0xFFFF;
    m.memory[0xFFFF] = 0x3E; // MVI A
    // Replaces the BE that SHLD left at 0000 with the MVI operand.
    m.memory[0x0000] = 0x77;
    EXPECT_TRUE(m.Step());
    EXPECT_EQ(m.A, 0x77);
    // PC = FFFF + 2 wraps to 0001.
    EXPECT_EQ(m.PC, 0x0001);
}

TEST(Executor, PortsAreReadBack) {
    Machine m;
    m.PC = 0x1000;
    // OUT 10, MVI A,00 and IN 10, two bytes each, so PC ends at 1006.
    test::Load(m, 0x1000, {0xD3, 0x10, 0x3E, 0x00, 0xDB, 0x10});
    m.A = 0x5A;
    m.Step();
    EXPECT_EQ(m.ports[0x10], 0x5A);
    m.Step();
    // A is cleared so that the 5A seen after IN can only have come from the port.
    EXPECT_EQ(m.A, 0);
    m.Step();
    EXPECT_EQ(m.A, 0x5A);
    EXPECT_EQ(m.PC, 0x1006);
}

TEST(Executor, ExecuteDispatchesWithoutAdvancing) {
    Machine m;
    m.PC = 0x1000;
    m.memory[0x1000] = 0x3C;
    m.memory[0x1001] = 0x44;
    // The executor is chosen by the template argument, not by the 3C at PC. It takes its operand
    // from PC+1 (44), returns true and leaves PC at 1000, so advancing PC is left to Step.
    EXPECT_TRUE(Executors::For<0x06>()(m)); // MVI B with operand at PC+1
    EXPECT_EQ(m.B, 0x44);
    EXPECT_EQ(m.PC, 0x1000);
}

} // namespace
