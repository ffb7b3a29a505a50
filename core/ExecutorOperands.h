#pragma once

// What the executors (core/Executors.h) build on: operand fetches, register
// and pair fields, the stack, conditions and the flag arithmetic.

#include "core/Machine.h"

#include <array>
#include <cstdint>

namespace executor_flags {

using U8 = std::uint8_t;
using U16 = std::uint16_t;

// Bits 5, 3 and 1 of F have no meaning and keep what was last written there.
constexpr U8 kKeep = 0x2A;
constexpr U8 kS = Machine::FlagS;
constexpr U8 kZ = Machine::FlagZ;
constexpr U8 kAC = Machine::FlagAC;
constexpr U8 kP = Machine::FlagP;
constexpr U8 kCY = Machine::FlagCY;

// S, Z and P of every result byte.
constexpr std::array<U8, 256> kSzp = [] {
    std::array<U8, 256> t{};
    for (int v = 0; v < 256; ++v) {
        int ones = 0;
        for (int b = 0; b < 8; ++b)
            ones += (v >> b) & 1;
        t[v] = static_cast<U8>((v & 0x80 ? kS : 0) | (v == 0 ? kZ : 0) | (ones % 2 == 0 ? kP : 0));
    }
    return t;
}();

// DAA of A with AC (index bit 8) and CY (bit 9): the new A in the low byte,
// S Z AC P CY in the high one.
constexpr std::array<std::uint16_t, 1024> kDaa = [] {
    std::array<std::uint16_t, 1024> t{};
    for (unsigned i = 0; i < 1024; ++i) {
        const unsigned v = i & 0xFF;
        const bool ac = (i & 0x100) != 0, cy = (i & 0x200) != 0;
        unsigned correction = ((v & 0x0F) > 9 || ac) ? 0x06 : 0;
        U8 carry = 0;
        if (v > 0x99 || cy) {
            correction += 0x60;
            carry = kCY;
        }
        const U8 halfCarry = (v & 0x0F) + (correction & 0x0F) > 0x0F ? kAC : 0;
        const U8 a = static_cast<U8>(v + correction);
        t[i] = static_cast<std::uint16_t>(a | (kSzp[a] | halfCarry | carry) << 8);
    }
    return t;
}();

} // namespace executor_flags

struct ExecutorOperands {
    using U8 = std::uint8_t;
    using U16 = std::uint16_t;
    static constexpr U8 kKeep = executor_flags::kKeep;
    static constexpr U8 kS = executor_flags::kS;
    static constexpr U8 kZ = executor_flags::kZ;
    static constexpr U8 kAC = executor_flags::kAC;
    static constexpr U8 kP = executor_flags::kP;
    static constexpr U8 kCY = executor_flags::kCY;
    static constexpr const std::array<U8, 256>& kSzp = executor_flags::kSzp;
    static constexpr const std::array<U16, 1024>& kDaa = executor_flags::kDaa;

    // ---- operand and memory helpers -------------------------------------

    template <class M> [[gnu::always_inline]] static U8 Imm8(const M& m) {
        return m.memory[static_cast<U16>(m.PC + 1)];
    }
    template <class M> [[gnu::always_inline]] static U16 Imm16(const M& m) {
        return static_cast<U16>(m.memory[static_cast<U16>(m.PC + 1)] |
                                m.memory[static_cast<U16>(m.PC + 2)] << 8);
    }

    // Register field: b 0, c 1, d 2, e 3, h 4, l 5, m 6 (memory[HL]), a 7.
    template <int R, class M> [[gnu::always_inline]] static U8& Reg(M& m) {
        static_assert(R >= 0 && R < 8);
        if constexpr (R == 0)
            return m.B;
        else if constexpr (R == 1)
            return m.C;
        else if constexpr (R == 2)
            return m.D;
        else if constexpr (R == 3)
            return m.E;
        else if constexpr (R == 4)
            return m.H;
        else if constexpr (R == 5)
            return m.L;
        else if constexpr (R == 6)
            return m.memory[m.HL()];
        else
            return m.A;
    }

    // Pair field: BC 0, DE 1, HL 2, SP 3.
    template <int P, class M> [[gnu::always_inline]] static U16 Pair(const M& m) {
        if constexpr (P == 0)
            return m.BC();
        else if constexpr (P == 1)
            return m.DE();
        else if constexpr (P == 2)
            return m.HL();
        else
            return m.SP;
    }
    template <int P, class M> [[gnu::always_inline]] static void SetPair(M& m, U16 v) {
        if constexpr (P == 0)
            m.SetBC(v);
        else if constexpr (P == 1)
            m.SetDE(v);
        else if constexpr (P == 2)
            m.SetHL(v);
        else
            m.SP = v;
    }

    template <class M> [[gnu::always_inline]] static void Push16(M& m, U16 v) {
        m.SP = static_cast<U16>(m.SP - 1);
        m.memory[m.SP] = static_cast<U8>(v >> 8);
        m.SP = static_cast<U16>(m.SP - 1);
        m.memory[m.SP] = static_cast<U8>(v);
    }
    template <class M> [[gnu::always_inline]] static U16 Pop16(M& m) {
        const U8 lo = m.memory[m.SP];
        const U8 hi = m.memory[static_cast<U16>(m.SP + 1)];
        m.SP = static_cast<U16>(m.SP + 2);
        return static_cast<U16>(lo | hi << 8);
    }

    // Condition field: NZ 0, Z 1, NC 2, C 3, PO 4, PE 5, P 6, M 7.
    template <int CC, class M> [[gnu::always_inline]] static bool Condition(const M& m) {
        constexpr U8 kFlag[4] = {kZ, kCY, kP, kS};
        const bool set = (m.F & kFlag[CC >> 1]) != 0;
        return (CC & 1) ? set : !set;
    }

    // ---- flag arithmetic --------------------------------------------------

    // The one 8-bit addition: b may be 256 (an operand 0xFF plus a carry).
    template <class M>
    [[gnu::always_inline]] static U8 AddCore(M& m, U8 a, unsigned b, bool setCarry) {
        const unsigned sum = a + b;
        const U8 r = static_cast<U8>(sum);
        U8 f = static_cast<U8>((m.F & (setCarry ? kKeep : kKeep | kCY)) | kSzp[r]);
        f |= (a ^ b ^ sum) & kAC; // the carry into bit 4
        if (setCarry && sum > 0xFF) f |= kCY;
        m.F = f;
        return r;
    }

    // A - n with the flags of the subtractions; n may be 256.
    template <class M> [[gnu::always_inline]] static U8 SubCore(M& m, unsigned n) {
        const U8 a = m.A;
        const U8 r = static_cast<U8>(a - n);
        U8 f = static_cast<U8>((m.F & kKeep) | kSzp[r]);
        if (n > a) f |= kCY;
        if ((a & 0x0F) + ((16 - (n & 0x0F)) & 0x0F) > 0x0F) f |= kAC;
        m.F = f;
        return r;
    }

    template <class M> [[gnu::always_inline]] static void Logic(M& m, U8 r, U8 ac) {
        m.A = r;
        m.F = static_cast<U8>((m.F & kKeep) | kSzp[r] | ac);
    }

    template <class M> [[gnu::always_inline]] static unsigned Carry(const M& m) {
        return m.F & kCY;
    }
};
