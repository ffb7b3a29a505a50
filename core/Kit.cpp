/*
 * Connects the machine's IN and OUT instructions to the peripheral chips a kit profile describes,
 * and the chips' outputs to the board's LEDs, beeper and the interrupt lines. Use builds the chips
 * and a table that routes each 8-bit port to one chip register, then registers the kit as the
 * machine's port bus. Out and In dispatch through that table, and Sync advances the timers and
 * scheduled key presses to a T-state. After each of these, DriveOutputs pushes the current outputs
 * out; it keeps levels_ and seenRises_ so that only changes reach the interrupt lines. Poke clears
 * the attached go flag so the run loop stops and its owner can call Sync again.
 */
#include "core/Kit.h"

#include "core/Machine.h"

#include <algorithm>
#include <cstdio>

Kit::Kit(Machine& machine) : machine_(machine) {}

Kit::~Kit() {
    // Unhooks itself only while it is still the machine's port bus.
    if (machine_.portBus == this) machine_.portBus = nullptr;
}

void Kit::Map(std::uint8_t port, Chip chip, std::uint8_t reg) {
    // The table is indexed by the full 8-bit port. A later Map of the same port replaces the
    // earlier route.
    routes_[port] = {chip, reg};
    mapped_[port] = true;
}

void Kit::Use(const KitProfile& profile) {
    // A profile built by hand (a name and its text) is read here.
    KitProfile p = profile;
    // A "teaching" profile with empty text is loaded by name; any other profile is kept as given.
    if (p.HasChips() && !p.text.empty() && p.name != "teaching")
        p = ParseKitProfile(profile.name, profile.text);
    else if (p.name == "teaching" && p.text.empty())
        p = LoadKitProfile("teaching");
    profile_ = p;
    // Every chip and route is dropped first, so a port used by the previous profile falls back to
    // the default case in In and Out.
    ppi_.reset();
    pit_.reset();
    kdc_.reset();
    riot_.reset();
    routes_.fill({});
    mapped_.fill(false);
    const KitLayout& k = profile_.layout;
    if (profile_.HasChips()) {
        if (k.ppi.present) {
            ppi_ = std::make_unique<Chip8255>();
            // Port numbers wrap in 8 bits: a base of FEh maps FEh, FFh, 00h and 01h.
            for (std::uint8_t i = 0; i < 4; ++i)
                Map(static_cast<std::uint8_t>(k.ppi.base + i), Chip::Ppi, i);
        }
        if (k.pit.present) {
            pit_ = std::make_unique<Chip8253>();
            pit_->Configure(k.cpuHz, k.pit.clockHz, k.pit.gate);
            for (std::uint8_t i = 0; i < 4; ++i)
                Map(static_cast<std::uint8_t>(k.pit.base + i), Chip::Pit, i);
        }
        if (k.kdc.present) {
            kdc_ = std::make_unique<Chip8279>();
            Map(k.kdc.data, Chip::Kdc, Chip8279::Data);
            Map(k.kdc.command, Chip::Kdc, Chip8279::Command);
        }
        if (k.riot.present) {
            riot_ = std::make_unique<Chip8155>();
            riot_->Configure(k.cpuHz, k.riot.timerHz);
            for (std::uint8_t i = 0; i < 6; ++i)
                Map(static_cast<std::uint8_t>(k.riot.base + i), Chip::Riot, i);
        }
    }
    // Without chips the machine gets no port bus, and In and Out are not routed through the kit.
    machine_.portBus = profile_.HasChips() ? this : nullptr;
    Reset();
}

void Kit::Reset() {
    // The timers restart counting from the machine's current T-state.
    const std::uint64_t now = machine_.tstates;
    if (ppi_) ppi_->Reset();
    if (pit_) pit_->Reset(now);
    if (kdc_) kdc_->Reset();
    if (riot_) riot_->Reset(now);
    // The lines the kit drove go low again.
    const KitWire wires[5] = {profile_.layout.pit.out[0], profile_.layout.pit.out[1],
                              profile_.layout.pit.out[2], profile_.layout.riot.timerOut,
                              profile_.layout.kdc.irq};
    // Only lines the kit holds high are released. Doing this through SetLevelLine sends the low
    // level to the interrupt lines.
    for (int i = 0; i < 5; ++i)
        if (levels_[i]) SetLevelLine(i, wires[i], false);
    levels_.fill(false);
    // Rises counted before the reset are marked as seen, so they raise no pulse afterwards.
    if (pit_)
        for (int i = 0; i < 3; ++i)
            seenRises_[static_cast<std::size_t>(i)] = pit_->Timer(i).Rises();
    if (riot_) seenRises_[3] = riot_->Timer().Rises();
    // No revision is taken to be shown yet, so the next ShowDisplay draws the digits.
    shownDisplay_ = ~0ull;
    if (!profile_.HasChips()) return;
    board_.SetLeds(0);
    board_.SetUpperLeds(0);
    board_.SetTimerLed(false);
    board_.SetBeeperHz(0);
    if (kdc_) board_.ClearKeys();
    // Discards the board changes these resets made, so Sync does not treat them as key input.
    board_.TakeChanged();
    DriveOutputs();
}

std::uint8_t Kit::InputPins(KitWire wire) const {
    // Pins nobody drives float high.
    return wire == KitWire::Switches ? board_.Switches() : 0xFF;
}

// A port with no route returns at once: nothing is driven and nothing is poked. Timer writes poke
// the run loop, because the next timer event may have moved.
void Kit::Out(std::uint8_t port, std::uint8_t value, std::uint64_t tstates) {
    const Route r = routes_[port];
    switch (r.chip) {
    case Chip::Ppi:
        ppi_->Write(r.reg, value);
        break;
    case Chip::Pit:
        pit_->Write(r.reg, value, tstates);
        Poke();
        break;
    case Chip::Kdc:
        kdc_->Write(r.reg, value);
        ShowDisplay();
        break;
    case Chip::Riot:
        riot_->Write(r.reg, value, tstates);
        Poke();
        break;
    default:
        return;
    }
    DriveOutputs();
}

std::uint8_t Kit::In(std::uint8_t port, std::uint64_t tstates) {
    const Route r = routes_[port];
    const KitLayout& k = profile_.layout;
    std::uint8_t v = 0xFF;
    switch (r.chip) {
    case Chip::Ppi: {
        // Port C's halves may be wired apart; each reads its own half.
        const std::uint8_t c = static_cast<std::uint8_t>((InputPins(k.ppi.portCUpper) & 0xF0) |
                                                         (InputPins(k.ppi.portCLower) & 0x0F));
        v = ppi_->Read(r.reg, InputPins(k.ppi.portA), InputPins(k.ppi.portB), c);
        break;
    }
    case Chip::Pit:
        v = pit_->Read(r.reg, tstates);
        break;
    case Chip::Kdc:
        v = kdc_->Read(r.reg);
        DriveOutputs(); // IRQ follows the FIFO
        break;
    case Chip::Riot:
        v = riot_->Read(r.reg, InputPins(k.riot.portA), InputPins(k.riot.portB),
                        InputPins(k.riot.portC), tstates);
        break;
    default:
        // An unrouted port reads the value held in the machine's port array.
        v = machine_.ports[port];
        break;
    }
    return v;
}

void Kit::SchedulePresses(std::vector<TimedPress> presses) {
    // Sorting in descending order puts the earliest press at the back, so Sync pops due presses
    // from the end.
    std::stable_sort(presses.begin(), presses.end(), [](const TimedPress& a, const TimedPress& b) {
        return a.tstates > b.tstates;
    });
    presses_ = std::move(presses);
}

std::uint64_t Kit::Sync(std::uint64_t tstates) {
    // Every press due at or before this T-state goes to the board.
    while (!presses_.empty() && presses_.back().tstates <= tstates) {
        board_.PressKey(presses_.back().key);
        presses_.pop_back();
    }
    // Keys reach the 8279 only when the board reports a change and the profile has one.
    if (board_.TakeChanged() && kdc_) {
        std::uint8_t key = 0;
        while (board_.TakeKey(key))
            kdc_->KeyPressed(key);
    }
    if (pit_)
        for (int i = 0; i < 3; ++i)
            pit_->Timer(i).SyncTo(tstates);
    if (riot_) riot_->Sync(tstates);
    DriveOutputs();

    // The next time a timer output on an interrupt line changes as it matters.
    // In a HLT only a line that would end it counts, so that time does not
    // run on for a request that cannot be taken.
    const InterruptState& irq = machine_.irq;
    auto ends = [&irq](KitWire wire) {
        // Example: halted, a timer wired to RST 6.5, IE on and masks 02h, so 6.5 is masked. That
        // timer is skipped, since its request could not end the HLT.
        if (!irq.halted || wire == KitWire::Trap) return true;
        const std::uint8_t mask = wire == KitWire::Rst75 ? 4 : wire == KitWire::Rst65 ? 2 : 1;
        return irq.ie && !(irq.masks & mask);
    };
    std::uint64_t next = NoEvent;
    auto consider = [&next, &ends](const KitTimer& t, KitWire wire) {
        if (!ends(wire)) return;
        // Edge lines matter at the next rise, level lines at any change. Beeper and LED wires
        // never bound the time.
        if (wire == KitWire::Trap || wire == KitWire::Rst75)
            next = std::min(next, t.NextRise());
        else if (wire == KitWire::Rst65 || wire == KitWire::Rst55)
            next = std::min(next, t.NextChange());
    };
    if (pit_)
        for (int i = 0; i < 3; ++i)
            consider(pit_->Timer(i), profile_.layout.pit.out[i]);
    if (riot_) consider(riot_->Timer(), profile_.layout.riot.timerOut);
    // With no timer or press ahead, NoEvent is returned.
    if (!presses_.empty()) next = std::min(next, presses_.back().tstates);
    return next;
}

void Kit::AttachGoFlag(std::atomic<bool>* go) {
    go_.store(go, std::memory_order_release);
    board_.AttachGoFlag(go);
}

void Kit::DetachGoFlag(std::atomic<bool>* go) {
    std::atomic<bool>* expected = go;
    // go_ is cleared only if it still holds this flag; the board is told to detach either way.
    go_.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    board_.DetachGoFlag(go);
}

void Kit::Poke() {
    if (std::atomic<bool>* go = go_.load(std::memory_order_acquire))
        go->store(false, std::memory_order_release);
}

void Kit::SetLevelLine(int index, KitWire wire, bool high) {
    // Repeats of the current level are dropped. Only RST 6.5 and 5.5 reach the interrupt lines;
    // other wires are only recorded.
    if (levels_[static_cast<std::size_t>(index)] == high) return;
    levels_[static_cast<std::size_t>(index)] = high;
    if (wire == KitWire::Rst65)
        machine_.interruptLines.SetLevel(InterruptLine::Rst65, high);
    else if (wire == KitWire::Rst55)
        machine_.interruptLines.SetLevel(InterruptLine::Rst55, high);
}

void Kit::DriveTimer(KitTimer& timer, KitWire wire, bool beeper, int index) {
    const KitCounter& c = timer.counter;
    switch (wire) {
    case KitWire::Beeper:
        // Sounds only for a PIT counter in mode 3 with its gate high that is counting or about to
        // load. Example: a 1 MHz clock with N = 1000 gives 1000 Hz.
        board_.SetBeeperHz(beeper && c.mode == KitCounter::Mode3 && (c.counting || c.loadPending) &&
                                   c.gate
                               ? static_cast<std::uint32_t>(timer.ClockHz() / c.N())
                               : 0);
        break;
    case KitWire::TimerLed:
        board_.SetTimerLed(c.out);
        break;
    case KitWire::Trap:
    case KitWire::Rst75:
        // Any number of rises since the last check gives a single pulse.
        if (timer.Rises() != seenRises_[static_cast<std::size_t>(index)]) {
            seenRises_[static_cast<std::size_t>(index)] = timer.Rises();
            machine_.interruptLines.Pulse(wire == KitWire::Trap ? InterruptLine::Trap
                                                                : InterruptLine::Rst75);
        }
        break;
    default:
        SetLevelLine(index, wire, c.out);
        break;
    }
}

void Kit::DriveOutputs() {
    const KitLayout& k = profile_.layout;
    // Only Leds and UpperLeds reach the board. A nibble on Leds is cut to its low four bits.
    auto drive = [this](KitWire wire, std::uint8_t bits, bool nibble) {
        if (wire == KitWire::Leds) board_.SetLeds(nibble ? bits & 0x0F : bits);
        if (wire == KitWire::UpperLeds) board_.SetUpperLeds(bits);
    };
    if (ppi_) {
        // An input port drives nothing: its LEDs are dark.
        drive(k.ppi.portA, ppi_->AIsInput() ? 0 : ppi_->LatchA(), false);
        drive(k.ppi.portB, ppi_->BIsInput() ? 0 : ppi_->LatchB(), false);
        // Port C's halves go out as nibbles: a latch of A5h gives 0Ah for the upper half and 05h
        // for the lower.
        drive(k.ppi.portCUpper, ppi_->CUpperIsInput() ? 0 : ppi_->LatchC() >> 4, true);
        drive(k.ppi.portCLower, ppi_->CLowerIsInput() ? 0 : ppi_->LatchC() & 0x0F, true);
    }
    if (riot_) {
        drive(k.riot.portA, riot_->AIsOutput() ? riot_->LatchA() : 0, false);
        drive(k.riot.portB, riot_->BIsOutput() ? riot_->LatchB() : 0, false);
        drive(k.riot.portC, riot_->CIsOutput() ? riot_->LatchC() : 0, false);
        // Level slots: PIT counters use 0..2, the 8155 timer uses 3, the 8279 IRQ uses 4.
        DriveTimer(riot_->Timer(), k.riot.timerOut, false, 3);
    }
    if (pit_)
        for (int i = 0; i < 3; ++i)
            DriveTimer(pit_->Timer(i), k.pit.out[static_cast<std::size_t>(i)], true, i);
    if (kdc_) {
        // TRAP and RST 7.5 take IRQ's rising edge, 6.5 and 5.5 its level.
        const bool irq = kdc_->Irq();
        // levels_[4] still holds the previous IRQ, so a pulse goes out only on a low-to-high
        // change.
        if ((k.kdc.irq == KitWire::Trap || k.kdc.irq == KitWire::Rst75) && irq && !levels_[4])
            machine_.interruptLines.Pulse(k.kdc.irq == KitWire::Trap ? InterruptLine::Trap
                                                                     : InterruptLine::Rst75);
        SetLevelLine(4, k.kdc.irq, irq);
    }
}

// The display RAM's first eight bytes on the eight LED digits, digit 0 the
// leftmost, each bit lighting the segment the profile names for it.
void Kit::ShowDisplay() {
    // Nothing is redrawn while the display RAM's revision is unchanged.
    if (!kdc_ || kdc_->DisplayRevision() == shownDisplay_) return;
    shownDisplay_ = kdc_->DisplayRevision();
    const auto& ram = kdc_->DisplayRam();
    for (int d = 0; d < 8; ++d) {
        std::uint32_t pattern = 0;
        // Example: a RAM byte of 03h lights segment[0] | segment[1].
        for (int bit = 0; bit < 8; ++bit)
            if (ram[static_cast<std::size_t>(d)] >> bit & 1)
                pattern |= profile_.layout.kdc.segment[static_cast<std::size_t>(bit)];
        machine_.ledDigits[d] = pattern;
    }
}

// The register index is cut to its table's size. A port with no route gives an empty name.
std::string Kit::PortName(std::uint8_t port) const {
    const Route r = routes_[port];
    static const char* const ppi[] = {"port A", "port B", "port C", "control"};
    static const char* const pit[] = {"counter 0", "counter 1", "counter 2", "control"};
    static const char* const kdc[] = {"data", "command/status"};
    static const char* const riot[] = {"command/status", "port A",    "port B",
                                       "port C",         "timer low", "timer high"};
    switch (r.chip) {
    case Chip::Ppi:
        return std::string("8255 ") + ppi[r.reg & 3];
    case Chip::Pit:
        return std::string("8253 ") + pit[r.reg & 3];
    case Chip::Kdc:
        return std::string("8279 ") + kdc[r.reg & 1];
    case Chip::Riot:
        return std::string("8155 ") + riot[r.reg % 6];
    default:
        return {};
    }
}
