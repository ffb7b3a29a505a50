// Runs the arithmetic, logic, rotate, DAA and DAD instructions over all (or a
// wide spread of) inputs and compares the result and the whole F byte with a
// reference built from one-bit adders and subtractors, so a slip in a
// boundary of the word arithmetic in the executors cannot hide behind the
// hand-picked cases.

#include "MachineTestSupport.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr std::uint16_t kCode = 0x1000;
constexpr std::uint16_t kOperandAddress = 0x3000; // where HL points for the M forms
constexpr std::uint8_t kUnused = 0x2A; // F bits 5, 3 and 1: no instruction here writes them
constexpr int kMaxReports = 10;

constexpr std::uint8_t S = Machine::FlagS, Z = Machine::FlagZ, AC = Machine::FlagAC,
                       P = Machine::FlagP, CY = Machine::FlagCY;

// Result of a bit-serial addition or subtraction.
struct Ripple {
    unsigned value = 0;
    bool out3 = false; // carry (or borrow) out of bit 3
    bool out = false;  // carry (or borrow) out of the top bit
};

Ripple RippleAdd(unsigned a, unsigned b, int width) {
    Ripple r;
    bool carry = false;
    for (int i = 0; i < width; ++i) {
        const bool x = a >> i & 1, y = b >> i & 1;
        r.value |= unsigned{x != (y != carry)} << i;
        carry = (x && y) || (carry && x != y);
        if (i == 3) r.out3 = carry;
    }
    r.out = carry;
    return r;
}

Ripple RippleSubtract(unsigned a, unsigned b, int width) {
    Ripple r;
    bool borrow = false;
    for (int i = 0; i < width; ++i) {
        const bool x = a >> i & 1, y = b >> i & 1;
        r.value |= unsigned{x != (y != borrow)} << i;
        borrow = (!x && y) || (borrow && x == y);
        if (i == 3) r.out3 = borrow;
    }
    r.out = borrow;
    return r;
}

std::uint8_t SignZeroParity(unsigned r) {
    int ones = 0;
    for (int i = 0; i < 8; ++i)
        ones += r >> i & 1;
    return static_cast<std::uint8_t>((r & 0x80 ? S : 0) | (r == 0 ? Z : 0) |
                                     (ones % 2 == 0 ? P : 0));
}

std::uint8_t Bit(bool set, std::uint8_t flag) {
    return set ? flag : 0;
}

// Scrambled F bits for the inputs, so both values of every flag and of the
// unused bits go in across a sweep.
std::uint8_t Noise(unsigned a, unsigned b) {
    return static_cast<std::uint8_t>((a * 167 + b * 53 + 29) ^ (a >> 2) ^ (b << 3));
}

std::string Hex(unsigned v, int digits = 2) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%0*X", digits, v);
    return buf;
}

struct Result {
    unsigned value; // A, the register, or HL
    std::uint8_t f;
};

enum class Alu { Add, Adc, Sub, Sbb, Ana, Xra, Ora, Cmp };

// The expected A and F after an ALU instruction with accumulator a, operand x
// and flags f.
Result ReferenceAlu(Alu op, unsigned a, unsigned x, std::uint8_t f) {
    const bool carryIn = f & CY;
    const std::uint8_t kept = f & kUnused;
    switch (op) {
    case Alu::Add:
    case Alu::Adc: {
        // ADC adds x + CY as one operand of up to 256; AC and CY come from that sum.
        const unsigned n = RippleAdd(x, op == Alu::Adc && carryIn, 9).value;
        const Ripple sum = RippleAdd(a, n, 9);
        const unsigned r = sum.value & 0xFF;
        return {r, static_cast<std::uint8_t>(kept | SignZeroParity(r) | Bit(sum.out3, AC) |
                                             Bit(sum.value >> 8 & 1, CY))};
    }
    case Alu::Sub:
    case Alu::Sbb:
    case Alu::Cmp: {
        const unsigned n = RippleAdd(x, op == Alu::Sbb && carryIn, 9).value;
        const Ripple diff = RippleSubtract(a, n, 9);
        const unsigned r = diff.value & 0xFF;
        // AC: n has a non-zero low digit that A's low digit covers without a borrow.
        const bool ac = (n & 0x0F) != 0 && !diff.out3;
        const auto flags =
            static_cast<std::uint8_t>(kept | SignZeroParity(r) | Bit(ac, AC) | Bit(diff.out, CY));
        return {op == Alu::Cmp ? a : r, flags};
    }
    case Alu::Ana:
    case Alu::Xra:
    case Alu::Ora: {
        unsigned r = 0;
        for (int i = 0; i < 8; ++i) {
            const bool p = a >> i & 1, q = x >> i & 1;
            const bool bit = op == Alu::Ana ? p && q : op == Alu::Xra ? p != q : p || q;
            r |= unsigned{bit} << i;
        }
        return {r, static_cast<std::uint8_t>(kept | SignZeroParity(r) | Bit(op == Alu::Ana, AC))};
    }
    }
    return {};
}

struct AluOp {
    const char* name;
    std::uint8_t registerForm; // with source B
    const char* immediateName;
    std::uint8_t immediateForm;
    Alu op;
};

const AluOp kAluOps[] = {
    {"ADD", 0x80, "ADI", 0xC6, Alu::Add}, {"ADC", 0x88, "ACI", 0xCE, Alu::Adc},
    {"SUB", 0x90, "SUI", 0xD6, Alu::Sub}, {"SBB", 0x98, "SBI", 0xDE, Alu::Sbb},
    {"ANA", 0xA0, "ANI", 0xE6, Alu::Ana}, {"XRA", 0xA8, "XRI", 0xEE, Alu::Xra},
    {"ORA", 0xB0, "ORI", 0xF6, Alu::Ora}, {"CMP", 0xB8, "CPI", 0xFE, Alu::Cmp},
};

// One machine, reused for every case; reports the first mismatches only.
class AluExhaustive : public ::testing::Test {
protected:
    bool Done() const { return reports_ >= kMaxReports; }

    // Steps the instruction at kCode and checks PC moved past it.
    void StepAt(std::uint8_t opcode, unsigned length, const char* name) {
        m_.memory[kCode] = opcode;
        m_.PC = kCode;
        const bool advanced = m_.Step();
        if (!advanced || m_.PC != kCode + length) Report(std::string(name) + ": PC not advanced");
    }

    // Compares value and F with want; describe() names the inputs, built only
    // for a mismatch.
    template <typename Describe>
    void Compare(unsigned gotValue, std::uint8_t gotF, const Result& want, Describe&& describe,
                 int digits = 2) {
        if (gotValue == want.value && gotF == want.f) return;
        Report(describe() + ": got " + Hex(gotValue, digits) + " F=" + Hex(gotF) + ", want " +
               Hex(want.value, digits) + " F=" + Hex(want.f));
    }

    void Report(const std::string& line) {
        ADD_FAILURE() << line;
        ++reports_;
    }

    // Every A, every operand (B or the immediate byte) and both carries.
    void SweepAlu(const AluOp& op, bool immediate) {
        const char* const name = immediate ? op.immediateName : op.name;
        const std::uint8_t opcode = immediate ? op.immediateForm : op.registerForm;
        for (unsigned a = 0; a < 256; ++a) {
            for (unsigned x = 0; x < 256; ++x) {
                for (unsigned carryIn = 0; carryIn < 2; ++carryIn) {
                    if (Done()) return;
                    const auto f = static_cast<std::uint8_t>((Noise(a, x) & ~CY) | carryIn);
                    m_.A = static_cast<std::uint8_t>(a);
                    m_.F = f;
                    // The immediate forms must not read B: it holds a different value there.
                    const auto b = static_cast<std::uint8_t>(immediate ? ~x : x);
                    m_.B = b;
                    m_.memory[kCode + 1] = static_cast<std::uint8_t>(x);
                    StepAt(opcode, immediate ? 2 : 1, name);
                    if (m_.B != b) Report(std::string(name) + " changed B");
                    Compare(m_.A, m_.F, ReferenceAlu(op.op, a, x, f), [&] {
                        return std::string(name) + " A=" + Hex(a) + " x=" + Hex(x) + " F=" + Hex(f);
                    });
                }
            }
        }
    }

    Machine m_;

private:
    int reports_ = 0;
};

TEST_F(AluExhaustive, RegisterFormsOfArithmeticAndLogic) {
    for (const AluOp& op : kAluOps)
        SweepAlu(op, false);
}

TEST_F(AluExhaustive, ImmediateFormsOfArithmeticAndLogic) {
    for (const AluOp& op : kAluOps)
        SweepAlu(op, true);
}

// The operand of INR and DCR by register code: b c d e h l m a.
std::uint8_t& Operand(Machine& m, int code) {
    std::uint8_t* const regs[8] = {&m.B, &m.C, &m.D, &m.E, &m.H, &m.L, nullptr, &m.A};
    return code == 6 ? m.memory[m.HL()] : *regs[code];
}

TEST_F(AluExhaustive, IncrementAndDecrementEveryRegister) {
    const char* const names = "BCDEHLMA";
    for (int code = 0; code < 8; ++code) {
        for (bool decrement : {false, true}) {
            const auto opcode = static_cast<std::uint8_t>(code << 3 | (decrement ? 0x05 : 0x04));
            const std::string name = std::string(decrement ? "DCR " : "INR ") + names[code];
            const char* const cname = name.c_str();
            for (unsigned v = 0; v < 256; ++v) {
                for (unsigned carryIn = 0; carryIn < 2; ++carryIn) {
                    if (Done()) return;
                    m_.SetHL(kOperandAddress);
                    const auto f = static_cast<std::uint8_t>((Noise(v, code) & ~CY) | carryIn);
                    m_.F = f;
                    Operand(m_, code) = static_cast<std::uint8_t>(v);
                    StepAt(opcode, 1, cname);
                    // DCR borrows out of bit 3 exactly when INR-style addition of FF
                    // would not carry out of it; CY is never touched.
                    const Ripple r = decrement ? RippleSubtract(v, 1, 8) : RippleAdd(v, 1, 8);
                    const bool ac = decrement ? !r.out3 : r.out3;
                    const Result want{r.value, static_cast<std::uint8_t>((f & (kUnused | CY)) |
                                                                         SignZeroParity(r.value) |
                                                                         Bit(ac, AC))};
                    if (code == 6 && m_.HL() != kOperandAddress) Report(name + " moved HL");
                    Compare(Operand(m_, code), m_.F, want,
                            [&] { return name + " " + Hex(v) + " F=" + Hex(f); });
                }
            }
        }
    }
}

TEST_F(AluExhaustive, DecimalAdjustEveryAccumulatorAndCarryPair) {
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned carries = 0; carries < 4; ++carries) {
            if (Done()) return;
            const bool ac = carries & 1, cy = carries & 2;
            const auto f = static_cast<std::uint8_t>((Noise(a, carries) & ~(AC | CY)) |
                                                     Bit(ac, AC) | Bit(cy, CY));
            m_.A = static_cast<std::uint8_t>(a);
            m_.F = f;
            StepAt(0x27, 1, "DAA");
            // Decide per digit: the low digit needs 6 when it is no BCD digit or a
            // half carry came out of it; the high digit needs 6 when the byte is
            // above 99 or a carry came out.
            const unsigned hi = a >> 4, lo = a & 0x0F;
            const bool fixLow = lo >= 10 || ac;
            const bool fixHigh = hi >= 10 || (hi == 9 && lo >= 10) || cy;
            const Ripple sum = RippleAdd(a, (fixHigh ? 0x60 : 0) | (fixLow ? 0x06 : 0), 8);
            const Result want{sum.value,
                              static_cast<std::uint8_t>((f & kUnused) | SignZeroParity(sum.value) |
                                                        Bit(sum.out3, AC) | Bit(fixHigh, CY))};
            Compare(m_.A, m_.F, want, [&] { return "DAA A=" + Hex(a) + " F=" + Hex(f); });
        }
    }
}

TEST_F(AluExhaustive, RotatesEveryAccumulatorAndCarry) {
    struct Rotate {
        const char* name;
        std::uint8_t opcode;
        bool left;
        bool throughCarry;
    };
    const Rotate rotates[] = {
        {"RLC", 0x07, true, false},
        {"RRC", 0x0F, false, false},
        {"RAL", 0x17, true, true},
        {"RAR", 0x1F, false, true},
    };
    for (const Rotate& rot : rotates) {
        for (unsigned a = 0; a < 256; ++a) {
            for (unsigned carryIn = 0; carryIn < 2; ++carryIn) {
                if (Done()) return;
                const auto f = static_cast<std::uint8_t>((Noise(a, rot.opcode) & ~CY) | carryIn);
                m_.A = static_cast<std::uint8_t>(a);
                m_.F = f;
                StepAt(rot.opcode, 1, rot.name);
                // Through the carry the rotation is over 9 bits, CY being bit 8;
                // otherwise over 8 bits and CY receives the bit that wrapped.
                const int width = rot.throughCarry ? 9 : 8;
                const unsigned in = a | carryIn << 8;
                unsigned out = 0;
                for (int i = 0; i < width; ++i) {
                    const int to = rot.left ? (i + 1) % width : (i + width - 1) % width;
                    out |= (in >> i & 1) << to;
                }
                const bool carryOut =
                    rot.throughCarry ? out >> 8 & 1 : (rot.left ? out & 1 : out >> 7 & 1);
                const Result want{out & 0xFF,
                                  static_cast<std::uint8_t>((f & ~CY) | Bit(carryOut, CY))};
                Compare(m_.A, m_.F, want,
                        [&] { return std::string(rot.name) + " A=" + Hex(a) + " F=" + Hex(f); });
            }
        }
    }
}

// Register pair values: the edges, a stride through the range, and for each
// stride value the partners whose sums land exactly on FFFF and 10000.
std::vector<unsigned> PairValues() {
    std::vector<unsigned> values = {0x0000, 0x0001, 0x7FFF, 0x8000, 0xFFFF};
    for (unsigned v = 0x0123; v < 0x10000; v += 0x0F1D) {
        values.push_back(v);
        values.push_back(0xFFFF - v);
        values.push_back(0x10000 - v);
    }
    return values;
}

TEST_F(AluExhaustive, DoubleAddEveryPairOverASpreadOfValues) {
    enum Pair { BC, DE, HL, SP };
    const char* const names[] = {"DAD B", "DAD D", "DAD H", "DAD SP"};
    const std::vector<unsigned> values = PairValues();
    for (int pair = BC; pair <= SP; ++pair) {
        const auto opcode = static_cast<std::uint8_t>(0x09 | pair << 4);
        for (unsigned hl : values) {
            for (unsigned rp : values) {
                if (Done()) return;
                if (pair == HL && rp != hl) continue; // DAD H adds HL to itself
                const auto f = static_cast<std::uint8_t>(Noise(hl >> 3, rp >> 5));
                const unsigned bc = pair == BC ? rp : 0x1111, de = pair == DE ? rp : 0x2222,
                               sp = pair == SP ? rp : 0x3333;
                m_.F = f;
                m_.SetHL(static_cast<std::uint16_t>(hl));
                m_.SetBC(static_cast<std::uint16_t>(bc));
                m_.SetDE(static_cast<std::uint16_t>(de));
                m_.SP = static_cast<std::uint16_t>(sp);
                StepAt(opcode, 1, names[pair]);
                const Ripple sum = RippleAdd(hl, rp, 16);
                const Result want{sum.value,
                                  static_cast<std::uint8_t>((f & ~CY) | Bit(sum.out, CY))};
                Compare(
                    m_.HL(), m_.F, want,
                    [&] {
                        return std::string(names[pair]) + " HL=" + Hex(hl, 4) +
                               " rp=" + Hex(rp, 4) + " F=" + Hex(f);
                    },
                    4);
                if (m_.BC() != bc || m_.DE() != de || m_.SP != sp)
                    Report(std::string(names[pair]) + " changed another pair");
            }
        }
    }
}

} // namespace
