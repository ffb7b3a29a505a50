#pragma once

// The executors of the 256 opcodes, by instruction group, for Step and the
// run loop (core/Executors.cpp), which alone include this header.
//
// Each executor is instantiated per opcode, so the register or pair field of
// the opcode is decoded at compile time and the run loop dispatches with one
// table look-up. Executors never allocate; only stops (which raise) do.

#include "core/ExecutorOperands.h"
#include "core/Machine.h"
#include "diag/Diagnostic.h"
#include "isa/OpcodeTable.h"

#include <string_view>
#include <type_traits>
#include <utility>

struct Executors : ExecutorOperands {
    struct Local;

    // ---- executors ----------------------------------------------------------
    // Each returns true when PC is to advance by the instruction's length.

    // 00 NOP
    template <class M> [[gnu::always_inline]] static bool Nop(M&) { return true; }
    // 20 RIM, 30 SIM, F3 DI, FB EI: out of line, they are rare.
    template <unsigned Op, class M> [[gnu::always_inline]] static bool InterruptOp(M& m) {
        m.InterruptInstruction(static_cast<U8>(Op));
        return true;
    }

    // 00pp0001 LXI rp,d16
    template <int P, class M> [[gnu::always_inline]] static bool Lxi(M& m) {
        SetPair<P>(m, Imm16(m));
        return true;
    }
    // 000p0010 STAX, 000p1010 LDAX
    template <int P, class M> [[gnu::always_inline]] static bool Stax(M& m) {
        m.memory[Pair<P>(m)] = m.A;
        return true;
    }
    template <int P, class M> [[gnu::always_inline]] static bool Ldax(M& m) {
        m.A = m.memory[Pair<P>(m)];
        return true;
    }
    // 00pp0011 INX, 00pp1011 DCX: no flags
    template <int P, class M> [[gnu::always_inline]] static bool Inx(M& m) {
        SetPair<P>(m, static_cast<U16>(Pair<P>(m) + 1));
        return true;
    }
    template <int P, class M> [[gnu::always_inline]] static bool Dcx(M& m) {
        SetPair<P>(m, static_cast<U16>(Pair<P>(m) - 1));
        return true;
    }
    // 00ddd100 INR, 00ddd101 DCR: S Z AC P, CY unchanged
    template <int R, class M> [[gnu::always_inline]] static bool Inr(M& m) {
        U8& r = Reg<R>(m);
        r = AddCore(m, r, 1, false);
        return true;
    }
    template <int R, class M> [[gnu::always_inline]] static bool Dcr(M& m) {
        U8& r = Reg<R>(m);
        r = AddCore(m, r, 0xFF, false);
        return true;
    }
    // 00ddd110 MVI
    template <int R, class M> [[gnu::always_inline]] static bool Mvi(M& m) {
        Reg<R>(m) = Imm8(m);
        return true;
    }
    // 00pp1001 DAD: CY only
    template <int P, class M> [[gnu::always_inline]] static bool Dad(M& m) {
        const unsigned sum = m.HL() + Pair<P>(m);
        m.SetHL(static_cast<U16>(sum));
        m.F = static_cast<U8>((m.F & ~kCY) | (sum > 0xFFFF ? kCY : 0));
        return true;
    }

    // Rotates: CY only.
    template <class M> [[gnu::always_inline]] static bool Rlc(M& m) {
        const U8 out = m.A >> 7;
        m.A = static_cast<U8>(m.A << 1 | out);
        m.F = static_cast<U8>((m.F & ~kCY) | out);
        return true;
    }
    template <class M> [[gnu::always_inline]] static bool Rrc(M& m) {
        const U8 out = m.A & 1;
        m.A = static_cast<U8>(m.A >> 1 | out << 7);
        m.F = static_cast<U8>((m.F & ~kCY) | out);
        return true;
    }
    template <class M> [[gnu::always_inline]] static bool Ral(M& m) {
        const U8 out = m.A >> 7;
        m.A = static_cast<U8>(m.A << 1 | Carry(m));
        m.F = static_cast<U8>((m.F & ~kCY) | out);
        return true;
    }
    template <class M> [[gnu::always_inline]] static bool Rar(M& m) {
        const U8 out = m.A & 1;
        m.A = static_cast<U8>(m.A >> 1 | Carry(m) << 7);
        m.F = static_cast<U8>((m.F & ~kCY) | out);
        return true;
    }

    // Direct loads and stores.
    template <class M> [[gnu::always_inline]] static bool Shld(M& m) {
        const U16 a = Imm16(m);
        m.memory[a] = m.L;
        m.memory[static_cast<U16>(a + 1)] = m.H;
        return true;
    }
    template <class M> [[gnu::always_inline]] static bool Lhld(M& m) {
        const U16 a = Imm16(m);
        m.L = m.memory[a];
        m.H = m.memory[static_cast<U16>(a + 1)];
        return true;
    }
    template <class M> [[gnu::always_inline]] static bool Sta(M& m) {
        m.memory[Imm16(m)] = m.A;
        return true;
    }
    template <class M> [[gnu::always_inline]] static bool Lda(M& m) {
        m.A = m.memory[Imm16(m)];
        return true;
    }

    // Accumulator and carry.
    // One look-up: its branches depend on the data, and in a loop of decimal
    // arithmetic they were mispredicted often enough to cost a tenth of the
    // loop's time.
    template <class M> [[gnu::always_inline]] static bool Daa(M& m) {
        const U16 r = kDaa[m.A | ((m.F & kAC) ? 0x100 : 0) | ((m.F & kCY) ? 0x200 : 0)];
        m.A = static_cast<U8>(r);
        m.F = static_cast<U8>((m.F & kKeep) | r >> 8);
        return true;
    }
    template <class M> [[gnu::always_inline]] static bool Cma(M& m) {
        m.A = static_cast<U8>(~m.A);
        return true;
    }
    template <class M> [[gnu::always_inline]] static bool Stc(M& m) {
        m.F |= kCY;
        return true;
    }
    template <class M> [[gnu::always_inline]] static bool Cmc(M& m) {
        m.F ^= kCY;
        return true;
    }

    // 01dddsss MOV (76 is HLT)
    template <int Dst, int Src, class M> [[gnu::always_inline]] static bool Mov(M& m) {
        Reg<Dst>(m) = Reg<Src>(m);
        return true;
    }

    // 10000sss ADD, 10001sss ADC, 10010sss SUB, 10011sss SBB
    template <int R, class M> [[gnu::always_inline]] static bool Add(M& m) {
        m.A = AddCore(m, m.A, Reg<R>(m), true);
        return true;
    }
    template <int R, class M> [[gnu::always_inline]] static bool Adc(M& m) {
        m.A = AddCore(m, m.A, Reg<R>(m) + Carry(m), true);
        return true;
    }
    template <int R, class M> [[gnu::always_inline]] static bool Sub(M& m) {
        m.A = SubCore(m, Reg<R>(m));
        return true;
    }
    template <int R, class M> [[gnu::always_inline]] static bool Sbb(M& m) {
        m.A = SubCore(m, Reg<R>(m) + Carry(m));
        return true;
    }
    // 10100sss ANA, 10101sss XRA, 10110sss ORA, 10111sss CMP
    template <int R, class M> [[gnu::always_inline]] static bool Ana(M& m) {
        Logic(m, m.A & Reg<R>(m), kAC);
        return true;
    }
    template <int R, class M> [[gnu::always_inline]] static bool Xra(M& m) {
        Logic(m, m.A ^ Reg<R>(m), 0);
        return true;
    }
    template <int R, class M> [[gnu::always_inline]] static bool Ora(M& m) {
        Logic(m, m.A | Reg<R>(m), 0);
        return true;
    }
    template <int R, class M> [[gnu::always_inline]] static bool Cmp(M& m) {
        SubCore(m, Reg<R>(m));
        return true;
    }

    // Immediate arithmetic and logic.
    template <class M> [[gnu::always_inline]] static bool Adi(M& m) {
        m.A = AddCore(m, m.A, Imm8(m), true);
        return true;
    }
    template <class M> [[gnu::always_inline]] static bool Aci(M& m) {
        m.A = AddCore(m, m.A, Imm8(m) + Carry(m), true);
        return true;
    }
    template <class M> [[gnu::always_inline]] static bool Sui(M& m) {
        m.A = SubCore(m, Imm8(m));
        return true;
    }
    template <class M> [[gnu::always_inline]] static bool Sbi(M& m) {
        m.A = SubCore(m, Imm8(m) + Carry(m));
        return true;
    }
    template <class M> [[gnu::always_inline]] static bool Ani(M& m) {
        Logic(m, m.A & Imm8(m), kAC);
        return true;
    }
    template <class M> [[gnu::always_inline]] static bool Xri(M& m) {
        Logic(m, m.A ^ Imm8(m), 0);
        return true;
    }
    template <class M> [[gnu::always_inline]] static bool Ori(M& m) {
        Logic(m, m.A | Imm8(m), 0);
        return true;
    }
    template <class M> [[gnu::always_inline]] static bool Cpi(M& m) {
        SubCore(m, Imm8(m));
        return true;
    }

    // Returns end a Step Out when they leave the routine it was given in. The
    // return has completed then (PC moved), so its T-states count although
    // the stop raises: those of the return taken.
    template <unsigned TStates, class M> [[gnu::always_inline]] static bool Return(M& m) {
        m.PC = Pop16(m);
        if (m.stepOutArmed != 0 && m.callDepth > 0 && m.stepOutTarget == m.callDepth) {
            m.stepOutTarget = -1;
            --m.callDepth;
            m.tstates += TStates;
            m.Throw(Diagnostic::KindStop, ErrCode::StepOutDone, "  ");
        }
        --m.callDepth;
        return false;
    }
    template <class M> [[gnu::always_inline]] static bool Ret(M& m) {
        return Return<kOpcodeTable[0xC9].tstatesTaken>(m);
    }
    // 11ccc000 Rcc
    template <int CC, class M> [[gnu::always_inline]] static bool Rcc(M& m) {
        return Condition<CC>(m) ? Return<kOpcodeTable[0xC0 | CC << 3].tstatesTaken>(m) : true;
    }

    // 11ccc010 Jcc, C3 JMP
    template <class M> [[gnu::always_inline]] static bool Jmp(M& m) {
        m.PC = Imm16(m);
        return false;
    }
    template <int CC, class M> [[gnu::always_inline]] static bool Jcc(M& m) {
        return Condition<CC>(m) ? Jmp(m) : true;
    }

    template <class M> [[gnu::always_inline]] static bool CallTo(M& m, U16 target) {
        Push16(m, static_cast<U16>(m.PC + 3));
        ++m.callDepth;
        m.PC = target;
        return false;
    }
    // CD CALL; CALL 0005h is the kit's system call and not a call.
    template <class M> [[gnu::always_inline]] static bool Call(M& m) {
        const U16 target = Imm16(m);
        if (target == 0x0005) {
            m.SystemCall();
            return true;
        }
        return CallTo(m, target);
    }
    // 11ccc100 Ccc: an ordinary call even to 0005h
    template <int CC, class M> [[gnu::always_inline]] static bool Ccc(M& m) {
        return Condition<CC>(m) ? CallTo(m, Imm16(m)) : true;
    }
    // 11nnn111 RST n
    template <int N, class M> [[gnu::always_inline]] static bool Rst(M& m) {
        Push16(m, static_cast<U16>(m.PC + 1));
        ++m.callDepth;
        m.PC = static_cast<U16>(8 * N);
        return false;
    }

    // 11pp0001 POP, 11pp0101 PUSH; pair 3 is PSW (A high, F low).
    template <int P, class M> [[gnu::always_inline]] static bool Pop(M& m) {
        const U16 v = Pop16(m);
        if constexpr (P == 3) {
            m.A = static_cast<U8>(v >> 8);
            m.F = static_cast<U8>(v);
        } else {
            SetPair<P>(m, v);
        }
        return true;
    }
    template <int P, class M> [[gnu::always_inline]] static bool Push(M& m) {
        if constexpr (P == 3)
            Push16(m, static_cast<U16>(m.A << 8 | m.F));
        else
            Push16(m, Pair<P>(m));
        return true;
    }

    // Ports are plain bytes unless a kit chip maps them. The port array keeps
    // what was last written to a chip's port too, for the ports view.
    template <class M> static Machine& MachineOf(M& m) {
        if constexpr (std::is_same_v<M, Machine>)
            return m;
        else
            return m.machine_;
    }
    // In the run loop an IN or OUT on a chip's port ends the loop before it
    // (Local::ChipPort), and its owner steps it.
    template <class M> [[gnu::always_inline]] static bool Out(M& m) {
        const U8 port = Imm8(m);
        if (PortBus* bus = MachineOf(m).portBus; bus && bus->Maps(port)) [[unlikely]] {
            if constexpr (std::is_same_v<M, Machine>)
                bus->Out(port, m.A, m.tstates);
            else
                m.ChipPort();
        }
        m.ports[port] = m.A;
        return true;
    }
    template <class M> [[gnu::always_inline]] static bool In(M& m) {
        const U8 port = Imm8(m);
        if (PortBus* bus = MachineOf(m).portBus; bus && bus->Maps(port)) [[unlikely]] {
            if constexpr (std::is_same_v<M, Machine>)
                m.A = bus->In(port, m.tstates);
            else
                m.ChipPort();
        } else {
            m.A = m.ports[port];
        }
        return true;
    }

    // Exchanges and HL transfers.
    template <class M> [[gnu::always_inline]] static bool Xthl(M& m) {
        U8& lo = m.memory[m.SP];
        U8& hi = m.memory[static_cast<U16>(m.SP + 1)];
        std::swap(m.L, lo);
        std::swap(m.H, hi);
        return true;
    }
    template <class M> [[gnu::always_inline]] static bool Pchl(M& m) {
        m.PC = m.HL();
        return false;
    }
    template <class M> [[gnu::always_inline]] static bool Xchg(M& m) {
        std::swap(m.D, m.H);
        std::swap(m.E, m.L);
        return true;
    }
    template <class M> [[gnu::always_inline]] static bool Sphl(M& m) {
        m.SP = m.HL();
        return true;
    }

    // Stops: PC stays on the instruction.
    // With interrupts on and one able to come, HLT waits for it instead.
    // The run loop's HLT never returns: a HLT that waits leaves the loop by
    // HaltWait. Code after it would join the shared dispatch path, and GCC
    // then compiles the threaded loop at half its speed.
    template <class M>
    requires std::is_same_v<M, Machine>
    [[gnu::always_inline]] static bool Hlt(M& m) {
        if (!m.EnterHalt()) m.Throw(Diagnostic::KindStop, ErrCode::Halt, " Halt executed");
        return false;
    }
    template <class M>
    requires(!std::is_same_v<M, Machine>) [[noreturn, gnu::always_inline]] static bool Hlt(M& m) {
        m.Halt();
    }
    template <class M> [[noreturn, gnu::always_inline]] static bool Trap(M& m) {
        m.Throw(Diagnostic::KindStop, ErrCode::Breakpoint, "Breakpoint ");
    }
    template <class M> [[noreturn, gnu::always_inline]] static bool Illegal(M& m) {
        m.Throw(Diagnostic::KindError, ErrCode::IllegalInstruction, "Illegal Instruction ");
    }

    // ---- binding ------------------------------------------------------------

    // The executor of opcode Op on a machine or on the run loop's locals.
    template <unsigned Op, class M> [[gnu::always_inline]] static bool Execute(M& m) {
        constexpr int ddd = (Op >> 3) & 7; // destination register or condition
        constexpr int sss = Op & 7;        // source register
        constexpr int rp = (Op >> 4) & 3;  // register pair
        if constexpr (Op == 0x00)
            return Nop(m);
        else if constexpr (Op == 0x20 || Op == 0x30 || Op == 0xF3 || Op == 0xFB)
            return InterruptOp<Op>(m);
        else if constexpr (Op == 0x08)
            return Trap(m);
        else if constexpr (Op == 0x10 || Op == 0x18 || Op == 0x28 || Op == 0x38 || Op == 0xCB ||
                           Op == 0xD9 || Op == 0xDD || Op == 0xED || Op == 0xFD)
            return Illegal(m);
        else if constexpr (Op == 0x07)
            return Rlc(m);
        else if constexpr (Op == 0x0F)
            return Rrc(m);
        else if constexpr (Op == 0x17)
            return Ral(m);
        else if constexpr (Op == 0x1F)
            return Rar(m);
        else if constexpr (Op == 0x22)
            return Shld(m);
        else if constexpr (Op == 0x2A)
            return Lhld(m);
        else if constexpr (Op == 0x32)
            return Sta(m);
        else if constexpr (Op == 0x3A)
            return Lda(m);
        else if constexpr (Op == 0x27)
            return Daa(m);
        else if constexpr (Op == 0x2F)
            return Cma(m);
        else if constexpr (Op == 0x37)
            return Stc(m);
        else if constexpr (Op == 0x3F)
            return Cmc(m);
        else if constexpr ((Op & 0xCF) == 0x01)
            return Lxi<rp>(m);
        else if constexpr ((Op & 0xEF) == 0x02)
            return Stax<rp>(m);
        else if constexpr ((Op & 0xEF) == 0x0A)
            return Ldax<rp>(m);
        else if constexpr ((Op & 0xCF) == 0x03)
            return Inx<rp>(m);
        else if constexpr ((Op & 0xCF) == 0x0B)
            return Dcx<rp>(m);
        else if constexpr ((Op & 0xCF) == 0x09)
            return Dad<rp>(m);
        else if constexpr ((Op & 0xC7) == 0x04)
            return Inr<ddd>(m);
        else if constexpr ((Op & 0xC7) == 0x05)
            return Dcr<ddd>(m);
        else if constexpr ((Op & 0xC7) == 0x06)
            return Mvi<ddd>(m);
        else if constexpr (Op == 0x76)
            return Hlt(m);
        else if constexpr ((Op & 0xC0) == 0x40)
            return Mov<ddd, sss>(m);
        else if constexpr ((Op & 0xF8) == 0x80)
            return Add<sss>(m);
        else if constexpr ((Op & 0xF8) == 0x88)
            return Adc<sss>(m);
        else if constexpr ((Op & 0xF8) == 0x90)
            return Sub<sss>(m);
        else if constexpr ((Op & 0xF8) == 0x98)
            return Sbb<sss>(m);
        else if constexpr ((Op & 0xF8) == 0xA0)
            return Ana<sss>(m);
        else if constexpr ((Op & 0xF8) == 0xA8)
            return Xra<sss>(m);
        else if constexpr ((Op & 0xF8) == 0xB0)
            return Ora<sss>(m);
        else if constexpr ((Op & 0xF8) == 0xB8)
            return Cmp<sss>(m);
        else if constexpr (Op == 0xC6)
            return Adi(m);
        else if constexpr (Op == 0xCE)
            return Aci(m);
        else if constexpr (Op == 0xD6)
            return Sui(m);
        else if constexpr (Op == 0xDE)
            return Sbi(m);
        else if constexpr (Op == 0xE6)
            return Ani(m);
        else if constexpr (Op == 0xEE)
            return Xri(m);
        else if constexpr (Op == 0xF6)
            return Ori(m);
        else if constexpr (Op == 0xFE)
            return Cpi(m);
        else if constexpr (Op == 0xC9)
            return Ret(m);
        else if constexpr (Op == 0xC3)
            return Jmp(m);
        else if constexpr (Op == 0xCD)
            return Call(m);
        else if constexpr ((Op & 0xC7) == 0xC0)
            return Rcc<ddd>(m);
        else if constexpr ((Op & 0xC7) == 0xC2)
            return Jcc<ddd>(m);
        else if constexpr ((Op & 0xC7) == 0xC4)
            return Ccc<ddd>(m);
        else if constexpr ((Op & 0xC7) == 0xC7)
            return Rst<ddd>(m);
        else if constexpr ((Op & 0xCF) == 0xC1)
            return Pop<rp>(m);
        else if constexpr ((Op & 0xCF) == 0xC5)
            return Push<rp>(m);
        else if constexpr (Op == 0xD3)
            return Out(m);
        else if constexpr (Op == 0xDB)
            return In(m);
        else if constexpr (Op == 0xE3)
            return Xthl(m);
        else if constexpr (Op == 0xE9)
            return Pchl(m);
        else if constexpr (Op == 0xEB)
            return Xchg(m);
        else if constexpr (Op == 0xF9)
            return Sphl(m);
        else
            static_assert(Op > 0xFF, "opcode without executor");
    }

    template <unsigned Op> static constexpr Executor For() { return &Execute<Op, Machine>; }
};
