// Step and the run loop: the executors (core/Executors.h) bound to the 256
// opcodes, with the lengths and T-states of the opcode table.

#include "core/Executors.h"

#include <atomic>

// The machine's registers as the run loop holds them: in locals. A byte
// store into memory may alias any object whose address is known outside, so
// with the registers in the machine the compiler would read them back after
// every store. Every member is inlined, so the object's address never leaves
// the loop and its fields stay in registers. Before anything that leaves the
// executors' own code (a system call, a stop) they are written back, and
// after a system call read again.
struct Executors::Local : Registers {
    explicit Local(Machine& machine)
        : machine_(machine), memory(machine.memory), ports(machine.ports) {
        Load();
    }

    [[gnu::always_inline]] void Load() {
        Assign(machine_);
        callDepth = machine_.callDepth;
        stepOutTarget = machine_.stepOutTarget;
        stepOutArmed = machine_.stepOutArmed;
    }
    [[gnu::always_inline]] void Store() const {
        machine_.Assign(*this);
        machine_.callDepth = callDepth;
        machine_.stepOutTarget = stepOutTarget;
    }

    // What the executors use of a machine besides the registers.
    // The T-states the loop has summed so far go to the machine first, so
    // that a service that waits (and publishes the state) shows the count of
    // the instructions before it.
    [[gnu::always_inline]] void SystemCall() {
        Store();
        machine_.tstates += tstates;
        tstates = 0;
        machine_.SystemCall();
        Load();
    }
    // IN or OUT on a kit chip's port: the loop ends before the instruction
    // (nothing of it done) and its owner executes it with Step. A call to the
    // chip from here, even with the registers written back, halved the
    // loop's speed for every program: the raise is a cold path.
    [[noreturn, gnu::always_inline]] void ChipPort() const {
        Store();
        throw Machine::ChipPort{};
    }
    [[gnu::always_inline]] void InterruptInstruction(U8 op) {
        Store();
        machine_.InterruptInstruction(op);
        Load();
    }
    // HLT in the run loop: the halt stop, or Machine::HaltWait when it waits
    // for an interrupt.
    [[noreturn, gnu::always_inline]] void Halt() const {
        Store();
        machine_.HaltInRunLoop();
    }
    [[noreturn, gnu::always_inline]] void Throw(int kind, int code, std::string_view text) const {
        Store();
        machine_.Throw(kind, code, text);
    }

    Machine& machine_;
    U8* const memory;
    U8* const ports;
    std::int64_t callDepth = 0;
    std::int64_t stepOutTarget = -1;
    std::uint32_t stepOutArmed = 0;
    // T-states of the loop's completed instructions not yet in the machine's
    // count (and of a Step Out's final return, added before it raises).
    std::uint64_t tstates = 0;
};

namespace {

constexpr unsigned LengthOf(unsigned op) {
    return kOpcodeTable[op].length;
}

// jumped: the executor set PC itself (a taken branch, call or return, or any
// JMP, CALL, RET, RST, PCHL); otherwise PC advanced by the length. CALL 0005h
// is the kit's system call, which advances PC: it counts as the CALL and the
// return that ends the service. The stops (HLT, the trap, the illegal
// opcodes) raise and are never counted; a HLT that waits sets no PC and
// counts as taken.
constexpr unsigned TStatesOf(unsigned op, bool jumped) {
    if (op == 0xCD && !jumped)
        return kOpcodeTable[0xCD].tstatesTaken + kOpcodeTable[0xC9].tstatesTaken;
    return jumped ? kOpcodeTable[op].tstatesTaken : kOpcodeTable[op].tstates;
}

// One opcode for the run loop, on its locals: the executor followed by the
// PC advance; returns the T-states, which the loop sums in a local.
template <unsigned Op> [[gnu::always_inline]] inline unsigned RunOpcode(Executors::Local& m) {
    constexpr unsigned length = LengthOf(Op);
    constexpr unsigned advanced = TStatesOf(Op, false), jumped = TStatesOf(Op, true);
    if (Executors::Execute<Op>(m)) {
        m.PC = static_cast<std::uint16_t>(m.PC + length);
        return advanced;
    }
    return jumped;
}

// Step for one opcode: the same, with the T-states added to the machine's.
template <unsigned Op> bool StepOpcode(Machine& m) {
    constexpr Executor execute = Executors::For<Op>();
    constexpr unsigned length = LengthOf(Op);
    constexpr unsigned advanced = TStatesOf(Op, false), jumped = TStatesOf(Op, true);
    if (execute(m)) {
        m.PC = static_cast<std::uint16_t>(m.PC + length);
        m.tstates += advanced;
        return true;
    }
    m.tstates += jumped;
    return false;
}

// With interrupts on, the run loop's owner looks at the boundary after these
// (EI's delay, a new mask, a HLT that waits).
// OUT and IN: on a kit chip's port the loop ends before them.
constexpr bool IsPortOp(unsigned op) {
    return op == 0xD3 || op == 0xDB;
}

// The opcodes whose executors can raise in the run loop: the loop keeps the
// opcode for the machine (currentOpcode) only where it leaves, so that it
// needs no register of its own.
constexpr bool MayRaise(unsigned op) {
    return op == 0x08 || op == 0x10 || op == 0x18 || op == 0x28 || op == 0x38 || op == 0xCB ||
           op == 0xD9 || op == 0xDD || op == 0xED || op == 0xFD || op == 0x76 || op == 0xCD ||
           op == 0xC9 || (op & 0xC7) == 0xC0 || IsPortOp(op) || op == 0x20 || op == 0x30 ||
           op == 0xF3 || op == 0xFB;
}

// Every loop of a program passes one of these (or runs through all of
// memory, which the chunk limit bounds): the go flag is tested after them.
constexpr bool TransfersControl(unsigned op) {
    return op == 0xC3 || op == 0xCD || op == 0xC9 || op == 0xE9 || (op & 0xC7) == 0xC2 ||
           (op & 0xC7) == 0xC4 || (op & 0xC7) == 0xC0 || (op & 0xC7) == 0xC7;
}

constexpr bool EndsChunk(unsigned op) {
    return op == 0x20 || op == 0x30 || op == 0x76 || op == 0xF3 || op == 0xFB;
}

template <std::size_t... Op>
constexpr std::array<Executor, 256> MakeStepTable(std::index_sequence<Op...>) {
    return {&StepOpcode<Op>...};
}

constexpr std::array<Executor, 256> kSteppers = MakeStepTable(std::make_index_sequence<256>{});

} // namespace

bool Machine::Step() {
    if (irq.on) {
        irq.last = {};
        if (InterruptBoundary()) return false;
        irq.halted = false; // a HLT executed again sets it again
        if (irq.ieDelay != 0) {
            // The instruction after EI: IE is set once it has completed.
            const std::uint8_t op = memory[PC];
            currentOpcode = op;
            const bool advanced = kSteppers[op](*this);
            if (irq.ieDelay != 0 && op != 0xFB) {
                irq.ieDelay = 0;
                irq.ie = true;
            }
            return advanced;
        }
    }
    const std::uint8_t op = memory[PC];
    currentOpcode = op;
    return kSteppers[op](*this);
}

// Threaded dispatch: every opcode's code ends in its own jump to the next
// opcode's, so the processor predicts each jump from the one opcode before it
// instead of from a single shared switch jump. Each label runs the executor
// template of its opcode inlined; the limit is tested after every instruction
// and the go flag after every jump, call, return, RST and PCHL.
#define ORVANTA_OP(hi, lo)                                                                         \
    op_##hi##lo : if constexpr (IsPortOp(0x##hi##lo)) {                                            \
        if (bus && bus->Maps(s.memory[static_cast<std::uint16_t>(s.PC + 1)])) [[unlikely]] {       \
            op = 0x##hi##lo;                                                                       \
            goto done;                                                                             \
        }                                                                                          \
    }                                                                                              \
    if constexpr (MayRaise(0x##hi##lo)) op = 0x##hi##lo;                                           \
    s.tstates += RunOpcode<0x##hi##lo>(s);                                                         \
    --left;                                                                                        \
    if constexpr (EndsChunk(0x##hi##lo)) {                                                         \
        if (interruptsOn) {                                                                        \
            op = 0x##hi##lo;                                                                       \
            goto done;                                                                             \
        }                                                                                          \
    }                                                                                              \
    ORVANTA_NEXT(0x##hi##lo);
// clang-format off
#define ORVANTA_ROW(hi)                                                                            \
    ORVANTA_OP(hi, 0) ORVANTA_OP(hi, 1) ORVANTA_OP(hi, 2) ORVANTA_OP(hi, 3)                        \
    ORVANTA_OP(hi, 4) ORVANTA_OP(hi, 5) ORVANTA_OP(hi, 6) ORVANTA_OP(hi, 7)                        \
    ORVANTA_OP(hi, 8) ORVANTA_OP(hi, 9) ORVANTA_OP(hi, A) ORVANTA_OP(hi, B)                        \
    ORVANTA_OP(hi, C) ORVANTA_OP(hi, D) ORVANTA_OP(hi, E) ORVANTA_OP(hi, F)
// clang-format on
#define ORVANTA_AT(hi, lo) &&op_##hi##lo
#define ORVANTA_ROW_AT(hi)                                                                         \
    ORVANTA_AT(hi, 0), ORVANTA_AT(hi, 1), ORVANTA_AT(hi, 2), ORVANTA_AT(hi, 3), ORVANTA_AT(hi, 4), \
        ORVANTA_AT(hi, 5), ORVANTA_AT(hi, 6), ORVANTA_AT(hi, 7), ORVANTA_AT(hi, 8),                \
        ORVANTA_AT(hi, 9), ORVANTA_AT(hi, A), ORVANTA_AT(hi, B), ORVANTA_AT(hi, C),                \
        ORVANTA_AT(hi, D), ORVANTA_AT(hi, E), ORVANTA_AT(hi, F)
#define ORVANTA_NEXT(current)                                                                      \
    do {                                                                                           \
        if (left == 0 || (TransfersControl(current) && !go.load(std::memory_order_relaxed))) {     \
            op = current;                                                                          \
            goto done;                                                                             \
        }                                                                                          \
        goto* kAt[s.memory[s.PC]];                                                                 \
    } while (false)

// Cache-line aligned, and each opcode's label on 16 bytes: where the code falls
// on the lines moved the speed by a quarter from one program to another, and
// a change of size in the cold paths alone (the stops' register stores) cost
// a tenth before the labels were aligned. GCC's default register colouring
// (Chaitin-Briggs) kept A, the most used register, on the stack: every ALU
// instruction then waited on a store and a reload. Chow's priority colouring
// keeps it in a processor register, and the loop runs 15 to 20 % faster on
// every benchmark program.
[[gnu::aligned(64), gnu::optimize("align-labels=16", "ira-algorithm=priority")]] void
Machine::RunLoop(const std::atomic<bool>& go, std::uint64_t limit, std::uint64_t& steps) {
    static const void* const kAt[256] = {
        ORVANTA_ROW_AT(0), ORVANTA_ROW_AT(1), ORVANTA_ROW_AT(2), ORVANTA_ROW_AT(3),
        ORVANTA_ROW_AT(4), ORVANTA_ROW_AT(5), ORVANTA_ROW_AT(6), ORVANTA_ROW_AT(7),
        ORVANTA_ROW_AT(8), ORVANTA_ROW_AT(9), ORVANTA_ROW_AT(A), ORVANTA_ROW_AT(B),
        ORVANTA_ROW_AT(C), ORVANTA_ROW_AT(D), ORVANTA_ROW_AT(E), ORVANTA_ROW_AT(F)};
    // The registers, the count, the T-states and the opcode live in locals
    // and are written back on every way out (a stop has written the
    // registers back before it raised).
    Executors::Local s(*this);
    // Counted down, and the limit kept in steps: one register for both.
    std::uint64_t left = limit;
    steps = limit;
    std::uint8_t op = currentOpcode;
    const bool interruptsOn = irq.on;
    // The kit's chips: an IN or OUT on one of their ports ends the loop before
    // it, and the owner steps it (Machine::ChipPortAt).
    const PortBus* const bus = portBus;
    try {
        if (left == 0 || !go.load(std::memory_order_relaxed)) goto done;
        goto* kAt[s.memory[s.PC]];
        // clang-format off
        ORVANTA_ROW(0) ORVANTA_ROW(1) ORVANTA_ROW(2) ORVANTA_ROW(3)
        ORVANTA_ROW(4) ORVANTA_ROW(5) ORVANTA_ROW(6) ORVANTA_ROW(7)
        ORVANTA_ROW(8) ORVANTA_ROW(9) ORVANTA_ROW(A) ORVANTA_ROW(B)
        ORVANTA_ROW(C) ORVANTA_ROW(D) ORVANTA_ROW(E) ORVANTA_ROW(F)
            // clang-format on
            done:;
    } catch (...) {
        steps -= left;
        tstates += s.tstates;
        currentOpcode = op;
        throw;
    }
    s.Store();
    steps -= left;
    tstates += s.tstates;
    currentOpcode = op;
}

#undef ORVANTA_NEXT
#undef ORVANTA_ROW_AT
#undef ORVANTA_AT
#undef ORVANTA_ROW
#undef ORVANTA_OP
