// The 8085's interrupt system as Intel's data sheet describes it: TRAP,
// RST 7.5/6.5/5.5 and INTR, EI/DI, SIM/RIM with SID and SOD.

#include "core/Interrupts.h"

#include "core/Machine.h"
#include "diag/Diagnostic.h"

#include <cstdio>

// Maps each line to its display name; None, and any value outside the enum, gives an empty string.
const char* InterruptLineName(InterruptLine line) {
    switch (line) {
    case InterruptLine::Trap:
        return "TRAP";
    case InterruptLine::Rst75:
        return "RST 7.5";
    case InterruptLine::Rst65:
        return "RST 6.5";
    case InterruptLine::Rst55:
        return "RST 5.5";
    case InterruptLine::Intr:
        return "INTR";
    case InterruptLine::None:
        break;
    }
    return "";
}

// The buffer holds 48 characters, which is room for the longest name and four hex digits. A vector
// of 0x003C prints as "003C".
std::string InterruptAcceptance::Text() const {
    char text[48];
    std::snprintf(text, sizeof text, "interrupt %s -> %04X", InterruptLineName(line),
                  static_cast<unsigned>(vector));
    return text;
}

// The three pending requests are packed into bits 2..0. For example, latch75 and level55 set, with
// level65 clear, give 4 | 1 = 5.
std::uint8_t InterruptState::Pending() const {
    return static_cast<std::uint8_t>((latch75 ? 4 : 0) | (level65 ? 2 : 0) | (level55 ? 1 : 0));
}

// Between a TRAP and the first RIM after it, the IE bit reports the flip-flop as it stood before
// the TRAP. Example: SID high, only 7.5 pending, IE on, masks 0x02 gives 0x80 | 0x40 | 0x08 | 0x02
// = 0xCA.
std::uint8_t InterruptState::RimByte() const {
    const bool ieBit = afterTrap ? ieBeforeTrap : ie;
    return static_cast<std::uint8_t>((sid ? 0x80 : 0) | Pending() << 4 | (ieBit ? 0x08 : 0) |
                                     (masks & MaskAll));
}

// TRAP ignores both IE and the masks. INTR has no mask bit, so IE alone gates it. The order of the
// tests is the priority order.
InterruptLine InterruptState::Next() const {
    if (trapPending) return InterruptLine::Trap;
    if (!ie) return InterruptLine::None;
    if (latch75 && !(masks & 4)) return InterruptLine::Rst75;
    if (level65 && !(masks & 2)) return InterruptLine::Rst65;
    if (level55 && !(masks & 1)) return InterruptLine::Rst55;
    if (intr) return InterruptLine::Intr;
    return InterruptLine::None;
}

// Leaves alone the setting, the sampled levels, SID, trapExpected and usedWhileOff.
void InterruptState::Reset() {
    ie = false;
    ieDelay = 0;
    masks = MaskAll;
    latch75 = false;
    trapPending = false;
    sod = false;
    afterTrap = false;
    ieBeforeTrap = false;
    halted = false;
    last = {};
}

// ---- the lines ----------------------------------------------------------------

void InterruptLines::Changed() {
    // The change is stored before go is cleared, so an owner woken by the cleared flag finds it
    // through TakeChanged.
    changed_.store(true, std::memory_order_release);
    if (std::atomic<bool>* go = go_.load(std::memory_order_acquire))
        go->store(false, std::memory_order_release);
}

void InterruptLines::Pulse(InterruptLine line) {
    // Only the two edge-triggered lines latch a pulse; any other line is ignored and does not
    // count as a change.
    if (line != InterruptLine::Trap && line != InterruptLine::Rst75) return;
    edges_.fetch_or(Bit(line), std::memory_order_acq_rel);
    Changed();
}

void InterruptLines::SetLevel(InterruptLine line, bool high, bool untilAccepted) {
    if (line != InterruptLine::Rst65 && line != InterruptLine::Rst55 && line != InterruptLine::Intr)
        return;
    // The drop-on-acceptance mark lives only while the line is high. Setting the line low, or high
    // without the option, removes it.
    if (untilAccepted && high)
        untilAccepted_.fetch_or(Bit(line), std::memory_order_acq_rel);
    else
        untilAccepted_.fetch_and(~Bit(line), std::memory_order_acq_rel);
    if (high)
        levels_.fetch_or(Bit(line), std::memory_order_acq_rel);
    else
        levels_.fetch_and(~Bit(line), std::memory_order_acq_rel);
    Changed();
}

void InterruptLines::SetSid(bool high) {
    sid_.store(high, std::memory_order_release);
    Changed();
}

bool InterruptLines::SetIntrInstruction(std::uint8_t opcode, std::uint16_t address) {
    // The test accepts any RST n, whose pattern is 11nnn111. A CALL also stores its address above
    // the opcode: CALL 1234h is stored as 0x1234CD, while RST 7 is stored as 0xFF.
    const bool rst = (opcode & 0xC7) == 0xC7;
    if (!rst && opcode != 0xCD) return false;
    intr_.store(static_cast<std::uint32_t>(opcode) | (rst ? 0u : std::uint32_t{address} << 8),
                std::memory_order_release);
    return true;
}

// SID and the INTR instruction are kept.
void InterruptLines::Clear() {
    edges_.store(0, std::memory_order_release);
    levels_.store(0, std::memory_order_release);
    untilAccepted_.store(0, std::memory_order_release);
    Changed();
}

bool InterruptLines::Level(InterruptLine line) const {
    return (levels_.load(std::memory_order_acquire) & Bit(line)) != 0;
}

bool InterruptLines::EdgeWaiting(InterruptLine line) const {
    return (edges_.load(std::memory_order_acquire) & Bit(line)) != 0;
}

void InterruptLines::Accepted(InterruptLine line) {
    const std::uint32_t bit = Bit(line);
    // fetch_and returns the old mask, so the level drops only if it was marked to end on
    // acceptance.
    if ((untilAccepted_.fetch_and(~bit, std::memory_order_acq_rel) & bit) != 0)
        levels_.fetch_and(~bit, std::memory_order_acq_rel);
}

// ---- the machine's side ----------------------------------------------------------

void Machine::SampleInterruptLines() {
    // Taking the edges zeroes them, so each pulse is latched once. Levels are read fresh, so a
    // line dropped outside clears its sampled copy.
    const std::uint32_t edges = interruptLines.TakeEdges();
    if (edges & InterruptLines::Bit(InterruptLine::Trap)) irq.trapPending = true;
    if (edges & InterruptLines::Bit(InterruptLine::Rst75)) irq.latch75 = true;
    const std::uint32_t levels = interruptLines.Levels();
    irq.level65 = (levels & InterruptLines::Bit(InterruptLine::Rst65)) != 0;
    irq.level55 = (levels & InterruptLines::Bit(InterruptLine::Rst55)) != 0;
    irq.intr = (levels & InterruptLines::Bit(InterruptLine::Intr)) != 0;
    irq.sid = interruptLines.Sid();
}

// A pending EI also reports due, even when no line requests anything.
bool Machine::InterruptDue() {
    if (!irq.on) return false;
    SampleInterruptLines();
    return irq.ieDelay != 0 || irq.Next() != InterruptLine::None;
}

bool Machine::InterruptBoundary() {
    SampleInterruptLines();
    const InterruptLine line = irq.Next();
    if (line == InterruptLine::None) return false;
    AcceptInterrupt(line);
    return true;
}

void Machine::AcceptInterrupt(InterruptLine line) {
    // Leaving a HLT returns to the instruction after it.
    const std::uint16_t back =
        irq.halted && memory[PC] == 0x76 ? static_cast<std::uint16_t>(PC + 1) : PC;
    irq.halted = false;
    // The IE saved here is what RIM reports until its first read after the TRAP.
    if (line == InterruptLine::Trap) {
        irq.ieBeforeTrap = irq.ie;
        irq.afterTrap = true;
        irq.trapPending = false;
    }
    if (line == InterruptLine::Rst75) irq.latch75 = false;
    // Accepting any interrupt disables further ones and cancels an EI whose delay had not run out.
    irq.ie = false;
    irq.ieDelay = 0;
    std::uint16_t vector = 0;
    // The default cost is 12 T-states; an INTR answered with CALL costs 18 instead.
    unsigned cost = 12;
    switch (line) {
    case InterruptLine::Trap:
        vector = 0x0024;
        break;
    case InterruptLine::Rst75:
        vector = 0x003C;
        break;
    case InterruptLine::Rst65:
        vector = 0x0034;
        break;
    case InterruptLine::Rst55:
        vector = 0x002C;
        break;
    case InterruptLine::Intr: {
        const std::uint8_t opcode = interruptLines.IntrOpcode();
        if (opcode == 0xCD) {
            vector = interruptLines.IntrAddress();
            cost = 18;
        } else {
            // An RST n jumps to n times 8. Example: RST 7 (FFh) & 38h gives 0038h.
            vector = static_cast<std::uint16_t>(opcode & 0x38);
        }
        break;
    }
    case InterruptLine::None:
        return;
    }
    // Acceptance may drop a line set until accepted, so the sampled copy is re-read and the
    // request is not taken twice.
    interruptLines.Accepted(line);
    if (line == InterruptLine::Rst65) irq.level65 = interruptLines.Level(line);
    if (line == InterruptLine::Rst55) irq.level55 = interruptLines.Level(line);
    if (line == InterruptLine::Intr) irq.intr = interruptLines.Level(line);
    // The high byte goes to SP-1 and the low byte to SP-2, as a CALL pushes them.
    SP = static_cast<std::uint16_t>(SP - 1);
    memory[SP] = static_cast<std::uint8_t>(back >> 8);
    SP = static_cast<std::uint16_t>(SP - 1);
    memory[SP] = static_cast<std::uint8_t>(back);
    ++callDepth;
    PC = vector;
    tstates += cost;
    irq.last = {line, vector};
}

void Machine::InterruptInstruction(std::uint8_t opcode) {
    if (!irq.on) {
        // With the setting off, the instruction changes nothing but is noted for the run.
        irq.usedWhileOff = true;
        return;
    }
    switch (opcode) {
    case 0xFB: // EI: IE once the instruction that follows has completed
        irq.ieDelay = 1;
        break;
    case 0xF3: // DI
        irq.ie = false;
        irq.ieDelay = 0;
        break;
    case 0x20: // RIM
        // RIM samples first so the pending bits are current. It ends the after-TRAP window, so
        // only the first RIM reads the old IE.
        SampleInterruptLines();
        A = irq.RimByte();
        irq.afterTrap = false;
        break;
    case 0x30: // SIM: bit 3 MSE loads the masks, bit 4 resets the 7.5 latch, bit 6 SOE loads SOD
        SampleInterruptLines();
        // Example: A = 1Dh has MSE set, so the masks become 5, and bit 4 set, so the 7.5 latch is
        // cleared; SOD is untouched because bit 6 is clear.
        if (A & 0x08) irq.masks = A & InterruptState::MaskAll;
        if (A & 0x10) irq.latch75 = false;
        if (A & 0x40) irq.sod = (A & 0x80) != 0;
        break;
    default:
        break;
    }
}

bool Machine::EnterHalt() {
    if (!irq.on) return false;
    SampleInterruptLines();
    // The HLT waits only if something could end it: IE on, an EI still pending, a latched TRAP or
    // a scheduled one. Otherwise it is a plain halt.
    if (!(irq.ie || irq.ieDelay != 0 || irq.trapPending || irq.trapExpected)) return false;
    irq.halted = true;
    return true;
}

void Machine::HaltInRunLoop() {
    // A HLT that can be ended throws HaltWait to the run loop; any other HLT stops the run with
    // the Halt diagnostic.
    if (EnterHalt()) throw HaltWait{};
    RaiseHalt();
}

void Machine::RaiseHalt() {
    Throw(Diagnostic::KindStop, ErrCode::Halt, " Halt executed");
}
