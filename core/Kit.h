#pragma once

#include "core/Chip8155.h"
#include "core/Chip8253.h"
#include "core/Chip8255.h"
#include "core/Chip8279.h"
#include "core/KitBoard.h"
#include "core/PortBus.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Machine;

// What a chip pin is wired to on the board or the processor.
enum class KitWire : std::uint8_t {
    None,
    Leds,      // the eight LEDs (bit 0 the rightmost)
    UpperLeds, // the four more LEDs
    Switches,  // the eight toggle switches (an input)
    Beeper,    // a timer output: a mode-3 square wave sounds at its frequency
    TimerLed,  // a timer output: the board's timer LED
    Trap,      // rising edges
    Rst75,     // rising edges
    Rst65,     // level
    Rst55,     // level
};

// "none", "leds", "upperLeds", "switches", "beeper", "led", "trap", "rst7.5",
// "rst6.5", "rst5.5".
const char* KitWireName(KitWire wire);

// The chips a profile places and their wires.
struct KitLayout {
    std::uint64_t cpuHz = 3072000; // the kit clock: T-states a second
    struct Ppi {
        bool present = false;
        std::uint8_t base = 0; // A, B, C, control
        KitWire portA = KitWire::None, portB = KitWire::None;
        KitWire portCUpper = KitWire::None, portCLower = KitWire::None;
    } ppi;
    struct Pit {
        bool present = false;
        std::uint8_t base = 0; // counters 0, 1, 2, control
        std::array<std::uint64_t, 3> clockHz{};
        std::array<bool, 3> gate{true, true, true};
        std::array<KitWire, 3> out{};
    } pit;
    struct Kdc {
        bool present = false;
        std::uint8_t data = 0, command = 0;
        KitWire irq = KitWire::None;
        // The display pattern bit (core/LedSegments.h) of each display RAM bit.
        std::array<std::uint8_t, 8> segment{};
    } kdc;
    struct Riot {
        bool present = false;
        std::uint8_t base = 0; // command/status, A, B, C, timer low, timer high
        std::uint64_t timerHz = 0;
        KitWire timerOut = KitWire::None;
        KitWire portA = KitWire::None, portB = KitWire::None, portC = KitWire::None;
        std::optional<std::uint16_t> ram; // where its RAM is (in the machine's memory)
    } riot;
};

// A kit profile: which chips sit on which ports and how their pins are wired
// to the board. "none" is the kit without chips (ports are plain bytes).
struct KitProfile {
    std::string name = "none"; // "none", "teaching", or the file it came from
    std::string text;          // the JSON as read ("" for "none")
    KitLayout layout;          // what text says
    bool HasChips() const { return name != "none"; }
};

// The built-in profiles "none" and "teaching", or a profile file. A bad file
// raises a Diagnostic "FILE:LINE: what is wrong"; an unknown name that is no
// readable file raises one too.
KitProfile LoadKitProfile(const std::string& nameOrPath);
// A profile from its JSON text; source names it in messages ("FILE:LINE: ...").
KitProfile ParseKitProfile(const std::string& source, const std::string& text);
// The JSON text of the built-in profile "teaching".
const std::string& TeachingProfileText();

// The lab kit of one machine: the board the window shows and the chips of the
// profile in use on the machine's ports. The machine must outlive the kit.
class Kit final : public PortBus {
public:
    explicit Kit(Machine& machine);
    ~Kit();
    Kit(const Kit&) = delete;
    Kit& operator=(const Kit&) = delete;

    KitBoard& Board() { return board_; }
    const KitProfile& Profile() const { return profile_; }
    // Installs the profile's chips (reset) on the machine's ports. Only while
    // no run thread uses the machine. A profile given by name and text only
    // is read here: bad text raises the Diagnostic of ParseKitProfile and the
    // kit keeps the profile it had.
    void Use(const KitProfile& profile);
    // Puts every chip back in its reset state (a new build, Restart).
    void Reset();

    // PortBus, on the executing thread.
    void Out(std::uint8_t port, std::uint8_t value, std::uint64_t tstates) override;
    std::uint8_t In(std::uint8_t port, std::uint64_t tstates) override;
    std::uint64_t Sync(std::uint64_t tstates) override;
    void AttachGoFlag(std::atomic<bool>* go) override;
    void DetachGoFlag(std::atomic<bool>* go) override;

    // Key presses on the board at given T-state counts (the command line's
    // schedule); a run's timer deadlines include them, so a HLT meets them.
    struct TimedPress {
        std::uint64_t tstates = 0;
        std::uint8_t key = 0;
    };
    void SchedulePresses(std::vector<TimedPress> presses);

    // What a port is on the kit ("8255 port A"), "" when no chip maps it.
    std::string PortName(std::uint8_t port) const;
    // The chips of the profile, for tests and the command line's report.
    const Chip8255* Ppi() const { return ppi_.get(); }
    const Chip8253* Pit() const { return pit_.get(); }
    const Chip8279* Kdc() const { return kdc_.get(); }
    const Chip8155* Riot() const { return riot_.get(); }
    Chip8253* Pit() { return pit_.get(); }

private:
    enum class Chip : std::uint8_t { None, Ppi, Pit, Kdc, Riot };
    struct Route {
        Chip chip = Chip::None;
        std::uint8_t reg = 0;
    };
    void Map(std::uint8_t port, Chip chip, std::uint8_t reg);
    std::uint8_t InputPins(KitWire wire) const;
    void DriveOutputs();
    void DriveTimer(KitTimer& timer, KitWire wire, bool beeper, int line);
    void SetLevelLine(int index, KitWire wire, bool high);
    void ShowDisplay();
    void Poke(); // a new timer deadline: the loop's owner looks at it

    Machine& machine_;
    KitBoard board_;
    KitProfile profile_;
    std::unique_ptr<Chip8255> ppi_;
    std::unique_ptr<Chip8253> pit_;
    std::unique_ptr<Chip8279> kdc_;
    std::unique_ptr<Chip8155> riot_;
    std::array<Route, 256> routes_{};
    std::uint64_t shownDisplay_ = ~0ull;
    // Levels the kit drives on RST 6.5 / 5.5 (index: timer 0-2, 8155 timer 3, 8279 4).
    std::array<bool, 5> levels_{};
    std::array<std::uint64_t, 4> seenRises_{}; // per timer, as levels_

    std::atomic<std::atomic<bool>*> go_{nullptr};
    std::vector<TimedPress> presses_; // by time, latest first
};
