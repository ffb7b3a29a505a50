// The yardstick of the run benchmarks: an 8085 interpreter written the way
// the fast plain-C emulators are: the state in one struct with the memory
// inside it, memory access through small inline functions, one switch with a
// case per opcode, no indirect call, and the cycles counted from a table with
// the extra cycles of a taken conditional branch added in its case. Flags
// follow the same rules as the machine (bits 5, 3 and 1 keep what was
// written there; AC of the additions from the low nibbles). Of the kit's
// system call (CALL 0005h) it has, inline, the services that never wait and
// a delay as --no-delay makes it (hex and ASCII, bytes on the LEDs, the
// subtraction); the other services, HLT, the breakpoint trap and the
// undefined opcodes stop it: they are not what it measures.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace reference {

using u8 = std::uint8_t;
using u16 = std::uint16_t;

// T-states of every opcode, conditional branches not taken (Intel's table).
constexpr std::array<u8, 256> MakeCycles() {
    // Each opcode starts at 4 and is refined by its fields: hi is bits 7-6, mid bits 5-3, lo bits
    // 2-0. For example, 7Eh has hi 1 and lo 6, so it gets 7.
    std::array<u8, 256> t{};
    for (int op = 0; op < 256; ++op) {
        const int hi = op >> 6, mid = (op >> 3) & 7, lo = op & 7;
        u8 v = 4;
        if (hi == 1)
            v = (mid == 6 || lo == 6) ? 7 : 4; // MOV
        else if (hi == 2)
            v = lo == 6 ? 7 : 4; // ALU r
        else if (hi == 0) {
            switch (lo) {
            case 1:
                v = 10;
                break; // LXI, DAD
            case 2:
                // SHLD (22h) and LHLD (2Ah) take 16, STA (32h) and LDA (3Ah) take 13, and STAX and
                // LDAX take 7.
                v = (op == 0x22 || op == 0x2A) ? 16 : (op == 0x32 || op == 0x3A) ? 13 : 7;
                break;
            case 3:
                v = 6;
                break; // INX, DCX
            case 4:
            case 5:
                // mid 6 is the memory operand M, which costs more: 34h (INR M) gets 10 and 3Ch
                // (INR A) gets 4.
                v = mid == 6 ? 10 : 4;
                break; // INR, DCR
            case 6:
                v = mid == 6 ? 10 : 7;
                break; // MVI
            default:
                v = 4;
            }
        } else {
            switch (lo) {
            case 0:
                v = 6;
                break; // Rcc
            case 1:
                // PCHL (E9h) and SPHL (F9h) take 6; POP and RET take 10.
                v = (op == 0xE9 || op == 0xF9) ? 6 : 10;
                break; // POP RET PCHL SPHL
            case 2:
                v = 7;
                break; // Jcc
            case 3:
                // XTHL (E3h) takes 16; XCHG, DI and EI take 4; JMP, OUT and IN take 10.
                v = op == 0xE3 ? 16 : (op == 0xEB || op == 0xF3 || op == 0xFB) ? 4 : 10;
                break;
            case 4:
                v = 9;
                break; // Ccc
            case 5:
                // CALL (CDh) takes 18, the PUSH forms 12.
                v = op == 0xCD ? 18 : 12;
                break; // PUSH, CALL
            case 6:
                v = 7;
                break; // immediate ALU
            case 7:
                v = 12;
                break; // RST
            }
        }
        t[op] = v;
    }
    return t;
}
inline constexpr std::array<u8, 256> kCycles = MakeCycles();

constexpr std::array<u8, 256> MakeSzp() {
    std::array<u8, 256> t{};
    for (int v = 0; v < 256; ++v) {
        int ones = 0;
        for (int b = 0; b < 8; ++b)
            ones += (v >> b) & 1;
        // Sign is copied from bit 7, zero is 40h, and parity is 04h when the number of one bits is
        // even: 03h has two ones, so it gets 04h.
        t[v] = static_cast<u8>((v & 0x80) | (v == 0 ? 0x40 : 0) | (ones % 2 == 0 ? 0x04 : 0));
    }
    return t;
}
inline constexpr std::array<u8, 256> kSzp = MakeSzp();

// Everything a run touches lives in one object: the registers, the flags byte f, the cycle count,
// the 64 KiB memory, one byte per port written by OUT and read by IN, and the LED digits written
// by the system call.
struct Cpu {
    u8 a = 0, b = 0, c = 0, d = 0, e = 0, h = 0, l = 0, f = 0xA0;
    u16 sp = 0xFFEE, pc = 0;
    std::uint64_t cycles = 0;
    u8 mem[65536] = {};
    u8 ports[256] = {};
    u8 led[8] = {}; // segments of the kit's digits
};

inline u8 Rb(const Cpu* c, u16 addr) {
    return c->mem[addr];
}
inline void Wb(Cpu* c, u16 addr, u8 v) {
    c->mem[addr] = v;
}
// Little-endian: the low byte is at addr and the high byte at addr + 1, wrapping past FFFFh
// through the u16 cast.
inline u16 Rw(const Cpu* c, u16 addr) {
    return static_cast<u16>(Rb(c, addr) | Rb(c, static_cast<u16>(addr + 1)) << 8);
}
// Fetches at PC and advances it, wrapping at FFFFh through the u16 post-increment.
inline u8 Next8(Cpu* c) {
    return Rb(c, c->pc++);
}
inline u16 Next16(Cpu* c) {
    const u16 v = Rw(c, c->pc);
    c->pc = static_cast<u16>(c->pc + 2);
    return v;
}
inline u16 Bc(const Cpu* c) {
    return static_cast<u16>(c->b << 8 | c->c);
}
inline u16 De(const Cpu* c) {
    return static_cast<u16>(c->d << 8 | c->e);
}
inline u16 Hl(const Cpu* c) {
    return static_cast<u16>(c->h << 8 | c->l);
}
inline void SetBc(Cpu* c, u16 v) {
    c->b = static_cast<u8>(v >> 8), c->c = static_cast<u8>(v);
}
inline void SetDe(Cpu* c, u16 v) {
    c->d = static_cast<u8>(v >> 8), c->e = static_cast<u8>(v);
}
inline void SetHl(Cpu* c, u16 v) {
    c->h = static_cast<u8>(v >> 8), c->l = static_cast<u8>(v);
}
// The high byte goes to SP-1 and the low byte to SP-2, so Pop reads them back with Rw in the same
// order.
inline void Push(Cpu* c, u16 v) {
    c->sp = static_cast<u16>(c->sp - 1);
    Wb(c, c->sp, static_cast<u8>(v >> 8));
    c->sp = static_cast<u16>(c->sp - 1);
    Wb(c, c->sp, static_cast<u8>(v));
}
inline u16 Pop(Cpu* c) {
    const u16 v = Rw(c, c->sp);
    c->sp = static_cast<u16>(c->sp + 2);
    return v;
}

// b may be 256 (an operand FFh plus a carry).
inline u8 Add(Cpu* c, u8 a, unsigned b, bool setCarry) {
    // Serves ADD, ADC, INR and DCR. DCR passes FFh: 05h + FFh = 104h gives 04h, with AC set from 5
    // + Fh.
    const unsigned sum = a + b;
    const u8 r = static_cast<u8>(sum);
    // The kept mask is 2Ah (bits 5, 3, 1), or 2Bh to also keep carry when setCarry is false, which
    // is how INR and DCR leave CY alone.
    u8 f = static_cast<u8>((c->f & (setCarry ? 0x2A : 0x2B)) | kSzp[r]);
    if ((a & 0x0F) + (b & 0x0F) > 0x0F) f |= 0x10;
    if (setCarry && sum > 0xFF) f |= 0x01;
    c->f = f;
    return r;
}
inline u8 Sub(Cpu* c, unsigned n) {
    const u8 a = c->a;
    const u8 r = static_cast<u8>(a - n);
    u8 f = static_cast<u8>((c->f & 0x2A) | kSzp[r]);
    // The carry is the borrow, set when n exceeds A; n is 256 for SBB of FFh with carry in.
    if (n > a) f |= 0x01;
    // AC adds the low nibble of A to the low nibble of n's two's complement. A = 13h, n = 01h
    // gives 3 + Fh = 12h, so AC is set; A = 10h, n = 01h gives 0 + Fh, so AC is clear.
    if ((a & 0x0F) + ((16 - (n & 0x0F)) & 0x0F) > 0x0F) f |= 0x10;
    c->f = f;
    return r;
}
// Carry is always cleared because bit 0 is outside the kept mask; ac is 10h for AND and 0 for XOR
// and OR.
inline void Logic(Cpu* c, u8 r, u8 ac) {
    c->a = r;
    c->f = static_cast<u8>((c->f & 0x2A) | kSzp[r] | ac);
}
inline unsigned Cy(const Cpu* c) {
    return c->f & 1;
}

// cc is the condition field: 0 NZ, 1 Z, 2 NC, 3 C, 4 PO, 5 PE, 6 P, 7 M, testing Z (40h), CY
// (01h), P (04h) and S (80h).
inline bool Cond(const Cpu* c, int cc) {
    switch (cc) {
    case 0:
        return !(c->f & 0x40);
    case 1:
        return c->f & 0x40;
    case 2:
        return !(c->f & 0x01);
    case 3:
        return c->f & 0x01;
    case 4:
        return !(c->f & 0x04);
    case 5:
        return c->f & 0x04;
    case 6:
        return !(c->f & 0x80);
    default:
        return c->f & 0x80;
    }
}

// The case lists below are laid out as opcode tables, which the formatter
// would fold into one run-on line.
// clang-format off
// Register operand by field (6 is memory at HL); cases are written out per
// opcode below, so these fold to one register each.
#define REF_GET(r)                                                                                 \
    ((r) == 0 ? c->b : (r) == 1 ? c->c : (r) == 2 ? c->d : (r) == 3 ? c->e : (r) == 4 ? c->h       \
     : (r) == 5 ? c->l : (r) == 6 ? Rb(c, Hl(c)) : c->a)
// The value is evaluated once into v_ before the switch, so an operand such as Next8 fetches only
// one byte. Field 6 writes memory at HL.
#define REF_SET(r, v)                                                                              \
    do {                                                                                           \
        const u8 v_ = (v);                                                                         \
        switch (r) {                                                                               \
        case 0: c->b = v_; break;                                                                  \
        case 1: c->c = v_; break;                                                                  \
        case 2: c->d = v_; break;                                                                  \
        case 3: c->e = v_; break;                                                                  \
        case 4: c->h = v_; break;                                                                  \
        case 5: c->l = v_; break;                                                                  \
        case 6: Wb(c, Hl(c), v_); break;                                                           \
        default: c->a = v_; break;                                                                 \
        }                                                                                          \
    } while (0)

// The destination comes from bits 5-3 and the source from bits 2-0: 41h copies c into b.
#define REF_MOV(op)                                                                                \
    case op: REF_SET(((op) >> 3) & 7, REF_GET((op) & 7)); break;
#define REF_MOV8(op)                                                                               \
    REF_MOV(op) REF_MOV(op + 1) REF_MOV(op + 2) REF_MOV(op + 3) REF_MOV(op + 4) REF_MOV(op + 5)    \
        REF_MOV(op + 6) REF_MOV(op + 7)
// Bits 5-3 pick ADD, ADC, SUB, SBB, ANA, XRA, ORA or CMP. CMP calls Sub only for its flags and
// leaves A as it was; ADC and SBB may pass 256.
#define REF_ALU(op)                                                                                \
    case op: {                                                                                     \
        const u8 v = REF_GET((op) & 7);                                                            \
        switch (((op) >> 3) & 7) {                                                                 \
        case 0: c->a = Add(c, c->a, v, true); break;                                               \
        case 1: c->a = Add(c, c->a, v + Cy(c), true); break;                                       \
        case 2: c->a = Sub(c, v); break;                                                           \
        case 3: c->a = Sub(c, v + Cy(c)); break;                                                   \
        case 4: Logic(c, c->a & v, 0x10); break;                                                   \
        case 5: Logic(c, c->a ^ v, 0); break;                                                      \
        case 6: Logic(c, c->a | v, 0); break;                                                      \
        default: Sub(c, v); break;                                                                 \
        }                                                                                          \
        break;                                                                                     \
    }
#define REF_ALU8(op)                                                                               \
    REF_ALU(op) REF_ALU(op + 1) REF_ALU(op + 2) REF_ALU(op + 3) REF_ALU(op + 4) REF_ALU(op + 5)    \
        REF_ALU(op + 6) REF_ALU(op + 7)
// INR is Add of 1 without touching carry; DCR below is Add of FFh, also without touching carry.
#define REF_INR(op)                                                                                \
    case op: REF_SET(((op) >> 3) & 7, Add(c, REF_GET(((op) >> 3) & 7), 1, false)); break;
#define REF_DCR(op)                                                                                \
    case op: REF_SET(((op) >> 3) & 7, Add(c, REF_GET(((op) >> 3) & 7), 0xFF, false)); break;
#define REF_MVI(op)                                                                                \
    case op: REF_SET(((op) >> 3) & 7, Next8(c)); break;
// Next16 runs first, so PC moves past the operand whether or not the jump is taken. A taken jump
// adds 3 to the table's 7, giving 10.
#define REF_JCC(op)                                                                                \
    case op: {                                                                                     \
        const u16 to = Next16(c);                                                                  \
        if (Cond(c, ((op) >> 3) & 7)) c->pc = to, c->cycles += 3;                                  \
        break;                                                                                     \
    }
// A taken call pushes the address after its operand and adds 9 to the table's 9, giving 18.
#define REF_CCC(op)                                                                                \
    case op: {                                                                                     \
        const u16 to = Next16(c);                                                                  \
        if (Cond(c, ((op) >> 3) & 7)) Push(c, c->pc), c->pc = to, c->cycles += 9;                 \
        break;                                                                                     \
    }
// A taken return adds 6 to the table's 6, giving 12.
#define REF_RCC(op)                                                                                \
    case op:                                                                                       \
        if (Cond(c, ((op) >> 3) & 7)) c->pc = Pop(c), c->cycles += 6;                              \
        break;
// Pushes PC and jumps to op & 38h: C7h goes to 0000h and FFh to 0038h.
#define REF_RST(op)                                                                                \
    case op: Push(c, c->pc), c->pc = static_cast<u16>((op) & 0x38); break;

// Seven-segment patterns of the hex digits (a in bit 0 to g in bit 6).
inline constexpr u8 kHexSegments[16] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07,
                                        0x7F, 0x6F, 0x77, 0x7C, 0x39, 0x5E, 0x79, 0x71};

inline u8 HexAscii(unsigned digit) {
    // Only the low nibble is used, so 3Ch gives 'C'.
    return static_cast<u8>("0123456789ABCDEF"[digit & 0x0F]);
}
inline u8 AsciiDigit(u8 ch) {
    if (ch >= '0' && ch <= '9') return static_cast<u8>(ch - 0x30);
    const u8 upper = (ch >= 'a' && ch <= 'z') ? static_cast<u8>(ch - 0x20) : ch;
    // For 'b', upper is 'B', which passes this test; 62h - 37h = 2Bh, masked to 0Bh.
    if (upper > 'A') return static_cast<u8>(ch - 0x37) & 0x0F;
    return static_cast<u8>(ch - 0x57) & 0x0F;
}

// The services the yardstick has; false for the others (nothing changed).
inline bool SystemCall(Cpu* c) {
    // A selects the service and C its variant. With A = 6 and C = 0, L goes into D and E as two
    // hex characters (L = 3Ch gives '3' and 'C'). With C = 1, A is built from the characters in H
    // and L.
    switch (c->a) {
    case 6:
        if (c->c == 0) {
            c->d = HexAscii(c->l >> 4), c->e = HexAscii(c->l);
            return true;
        }
        if (c->c == 1) {
            c->a = static_cast<u8>(16 * AsciiDigit(c->h) + AsciiDigit(c->l));
            return true;
        }
        return false;
    case 7: {
        const u16 bc = Bc(c), hl = Hl(c);
        // DE = BC - HL, wrapping below zero. When BC < HL the LEDs are cleared and digits 2 to 4
        // are set.
        SetDe(c, static_cast<u16>(bc - hl));
        if (bc < hl) {
            for (u8& digit : c->led)
                digit = 0;
            c->led[2] = 0x79, c->led[3] = c->led[4] = 0x50; // "Err"
        }
        return true;
    }
    case 9: // a delay, skipped
        return true;
    case 11:
        // C picks the digits: 0 puts L on digits 0-1; 1 puts H on 2-3 and then L on 4-5 (at has
        // advanced by two); 2 puts L on 6-7.
        if (c->c > 2) return false;
        {
            u8* at = c->led + (c->c == 0 ? 0 : c->c == 1 ? 2 : 6);
            if (c->c == 1) *at++ = kHexSegments[c->h >> 4], *at++ = kHexSegments[c->h & 0x0F];
            at[0] = kHexSegments[c->l >> 4], at[1] = kHexSegments[c->l & 0x0F];
        }
        return true;
    default:
        return false;
    }
}

// Executes one instruction; false (nothing changed) at an instruction that
// stops it.
inline bool Step(Cpu* c) {
    const u8 op = Next8(c);
    // The table's cycles are added before the switch; the cases that stop take them back.
    c->cycles += kCycles[op];
    switch (op) {
    case 0x76: case 0x08: case 0x10: case 0x18: case 0x28: case 0x38:
    case 0xCB: case 0xD9: case 0xDD: case 0xED: case 0xFD:
        // Rewinds PC to the opcode and removes its cycles, so a stopped Step leaves the state as
        // it was and PC points at the instruction that stopped.
        c->pc = static_cast<u16>(c->pc - 1), c->cycles -= kCycles[op];
        return false;
    // These only fetch: NOP, 20h, 30h, DI and EI.
    case 0x00: case 0x20: case 0x30: case 0xF3: case 0xFB: break;
    case 0x01: SetBc(c, Next16(c)); break;
    case 0x11: SetDe(c, Next16(c)); break;
    case 0x21: SetHl(c, Next16(c)); break;
    case 0x31: c->sp = Next16(c); break;
    case 0x02: Wb(c, Bc(c), c->a); break;
    case 0x12: Wb(c, De(c), c->a); break;
    case 0x0A: c->a = Rb(c, Bc(c)); break;
    case 0x1A: c->a = Rb(c, De(c)); break;
    case 0x22: { const u16 a = Next16(c); Wb(c, a, c->l); Wb(c, static_cast<u16>(a + 1), c->h); break; }
    case 0x2A: { const u16 a = Next16(c); c->l = Rb(c, a); c->h = Rb(c, static_cast<u16>(a + 1)); break; }
    case 0x32: Wb(c, Next16(c), c->a); break;
    case 0x3A: c->a = Rb(c, Next16(c)); break;
    case 0x03: SetBc(c, static_cast<u16>(Bc(c) + 1)); break;
    case 0x13: SetDe(c, static_cast<u16>(De(c) + 1)); break;
    case 0x23: SetHl(c, static_cast<u16>(Hl(c) + 1)); break;
    case 0x33: c->sp = static_cast<u16>(c->sp + 1); break;
    case 0x0B: SetBc(c, static_cast<u16>(Bc(c) - 1)); break;
    case 0x1B: SetDe(c, static_cast<u16>(De(c) - 1)); break;
    case 0x2B: SetHl(c, static_cast<u16>(Hl(c) - 1)); break;
    case 0x3B: c->sp = static_cast<u16>(c->sp - 1); break;
    // Only carry changes, set when the 17-bit sum passes FFFFh: HL = 8000h plus BC = 8000h gives
    // 0000h with carry set.
    case 0x09: case 0x19: case 0x29: case 0x39: {
        const u16 v = op == 0x09 ? Bc(c) : op == 0x19 ? De(c) : op == 0x29 ? Hl(c) : c->sp;
        const unsigned sum = Hl(c) + v;
        SetHl(c, static_cast<u16>(sum));
        c->f = static_cast<u8>((c->f & ~1) | (sum > 0xFFFF ? 1 : 0));
        break;
    }
    REF_INR(0x04) REF_INR(0x0C) REF_INR(0x14) REF_INR(0x1C)
    REF_INR(0x24) REF_INR(0x2C) REF_INR(0x34) REF_INR(0x3C)
    REF_DCR(0x05) REF_DCR(0x0D) REF_DCR(0x15) REF_DCR(0x1D)
    REF_DCR(0x25) REF_DCR(0x2D) REF_DCR(0x35) REF_DCR(0x3D)
    REF_MVI(0x06) REF_MVI(0x0E) REF_MVI(0x16) REF_MVI(0x1E)
    REF_MVI(0x26) REF_MVI(0x2E) REF_MVI(0x36) REF_MVI(0x3E)
    case 0x07: { const u8 o = c->a >> 7; c->a = static_cast<u8>(c->a << 1 | o); c->f = static_cast<u8>((c->f & ~1) | o); break; }
    // Each rotate changes only CY. RLC and RRC copy the bit shifted out into both the other end
    // and CY; RAL and RAR shift the old CY in and the bit shifted out into CY.
    case 0x0F: { const u8 o = c->a & 1; c->a = static_cast<u8>(c->a >> 1 | o << 7); c->f = static_cast<u8>((c->f & ~1) | o); break; }
    case 0x17: { const u8 o = c->a >> 7; c->a = static_cast<u8>(c->a << 1 | Cy(c)); c->f = static_cast<u8>((c->f & ~1) | o); break; }
    case 0x1F: { const u8 o = c->a & 1; c->a = static_cast<u8>(c->a >> 1 | Cy(c) << 7); c->f = static_cast<u8>((c->f & ~1) | o); break; }
    case 0x27: {
        const u8 v = c->a;
        // Example: A = 0Fh with no flags set. The low nibble exceeds 9, so fix is 06h; A is not
        // above 99h and CY is clear, so no 60h is added. F + 6 sets AC, and A becomes 15h.
        unsigned fix = ((v & 0x0F) > 9 || (c->f & 0x10)) ? 0x06 : 0;
        u8 cy = 0;
        if (v > 0x99 || (c->f & 1)) fix += 0x60, cy = 1;
        const u8 ac = (v & 0x0F) + (fix & 0x0F) > 0x0F ? 0x10 : 0;
        c->a = static_cast<u8>(v + fix);
        c->f = static_cast<u8>((c->f & 0x2A) | kSzp[c->a] | ac | cy);
        break;
    }
    // CMA changes no flags; STC sets CY and CMC flips it.
    case 0x2F: c->a = static_cast<u8>(~c->a); break;
    case 0x37: c->f |= 1; break;
    case 0x3F: c->f ^= 1; break;
    // 76h is left out of the MOV cases because it is HLT, which stops above.
    REF_MOV8(0x40) REF_MOV8(0x48) REF_MOV8(0x50) REF_MOV8(0x58) REF_MOV8(0x60) REF_MOV8(0x68)
    REF_MOV(0x70) REF_MOV(0x71) REF_MOV(0x72) REF_MOV(0x73) REF_MOV(0x74) REF_MOV(0x75)
    REF_MOV(0x77) REF_MOV8(0x78)
    REF_ALU8(0x80) REF_ALU8(0x88) REF_ALU8(0x90) REF_ALU8(0x98)
    REF_ALU8(0xA0) REF_ALU8(0xA8) REF_ALU8(0xB0) REF_ALU8(0xB8)
    case 0xC6: c->a = Add(c, c->a, Next8(c), true); break;
    // In the immediate forms the operand byte follows the opcode; ACI and SBI may pass 256.
    case 0xCE: c->a = Add(c, c->a, Next8(c) + Cy(c), true); break;
    case 0xD6: c->a = Sub(c, Next8(c)); break;
    case 0xDE: c->a = Sub(c, Next8(c) + Cy(c)); break;
    case 0xE6: Logic(c, c->a & Next8(c), 0x10); break;
    case 0xEE: Logic(c, c->a ^ Next8(c), 0); break;
    case 0xF6: Logic(c, c->a | Next8(c), 0); break;
    // CPI sets the flags only.
    case 0xFE: Sub(c, Next8(c)); break;
    REF_RCC(0xC0) REF_RCC(0xC8) REF_RCC(0xD0) REF_RCC(0xD8)
    REF_RCC(0xE0) REF_RCC(0xE8) REF_RCC(0xF0) REF_RCC(0xF8)
    REF_JCC(0xC2) REF_JCC(0xCA) REF_JCC(0xD2) REF_JCC(0xDA)
    REF_JCC(0xE2) REF_JCC(0xEA) REF_JCC(0xF2) REF_JCC(0xFA)
    REF_CCC(0xC4) REF_CCC(0xCC) REF_CCC(0xD4) REF_CCC(0xDC)
    REF_CCC(0xE4) REF_CCC(0xEC) REF_CCC(0xF4) REF_CCC(0xFC)
    REF_RST(0xC7) REF_RST(0xCF) REF_RST(0xD7) REF_RST(0xDF)
    REF_RST(0xE7) REF_RST(0xEF) REF_RST(0xF7) REF_RST(0xFF)
    case 0xC9: c->pc = Pop(c); break;
    case 0xC3: c->pc = Next16(c); break;
    case 0xCD: {
        const u16 to = Next16(c);
        if (to == 0x0005) { // the kit's system call: counts as the call and its return
            if (!SystemCall(c)) {
                // A service it lacks rewinds over the three bytes of the CALL and takes back its
                // cycles, so the CALL looks unexecuted.
                c->pc = static_cast<u16>(c->pc - 3), c->cycles -= kCycles[op];
                return false;
            }
            // RET's 10 cycles are added to CALL's 18, so a service costs 28 without touching the
            // stack.
            c->cycles += kCycles[0xC9];
            break;
        }
        Push(c, c->pc);
        c->pc = to;
        break;
    }
    case 0xC1: SetBc(c, Pop(c)); break;
    case 0xD1: SetDe(c, Pop(c)); break;
    case 0xE1: SetHl(c, Pop(c)); break;
    // The low byte replaces all of f, including bits 5, 3 and 1.
    case 0xF1: { const u16 v = Pop(c); c->a = static_cast<u8>(v >> 8); c->f = static_cast<u8>(v); break; }
    case 0xC5: Push(c, Bc(c)); break;
    case 0xD5: Push(c, De(c)); break;
    case 0xE5: Push(c, Hl(c)); break;
    case 0xF5: Push(c, static_cast<u16>(c->a << 8 | c->f)); break;
    // OUT and IN only store to and read from ports; nothing else sees them.
    case 0xD3: c->ports[Next8(c)] = c->a; break;
    case 0xDB: c->a = c->ports[Next8(c)]; break;
    case 0xE3: {
        // Swaps L with the byte at SP and H with the byte at SP + 1; SP itself does not change.
        const u8 lo = Rb(c, c->sp), hi = Rb(c, static_cast<u16>(c->sp + 1));
        Wb(c, c->sp, c->l), Wb(c, static_cast<u16>(c->sp + 1), c->h);
        c->l = lo, c->h = hi;
        break;
    }
    case 0xE9: c->pc = Hl(c); break;
    case 0xEB: { const u8 d = c->d, e = c->e; c->d = c->h, c->e = c->l, c->h = d, c->l = e; break; }
    case 0xF9: c->sp = Hl(c); break;
    }
    return true;
}

// Instructions back to back while go is set (tested before each), up to
// limit; the number completed.
inline std::uint64_t Run(Cpu* c, const std::atomic<bool>& go, std::uint64_t limit) {
    std::uint64_t n = 0;
    // The limit is checked first, so a limit of 0 runs nothing. A Step that stops ends the loop
    // without counting that instruction.
    while (n < limit && go.load(std::memory_order_relaxed)) {
        if (!Step(c)) break;
        ++n;
    }
    return n;
}

#undef REF_GET
#undef REF_SET
#undef REF_MOV
#undef REF_MOV8
#undef REF_ALU
#undef REF_ALU8
#undef REF_INR
#undef REF_DCR
#undef REF_MVI
#undef REF_JCC
#undef REF_CCC
#undef REF_RCC
#undef REF_RST
// clang-format on

} // namespace reference
