#pragma once

#include "core/KitBoard.h"

#include <memory>
#include <string>

class Machine;

// A kit profile: which chips sit on which ports and how their pins are wired
// to the board. "none" is the kit without chips (ports are plain bytes).
struct KitProfile {
    std::string name = "none"; // "none", "teaching", or the file it came from
    std::string text;          // the JSON as read ("" for "none")
    bool HasChips() const { return name != "none"; }
};

// The built-in profiles "none" and "teaching", or a profile file. A bad file
// raises a Diagnostic "FILE:LINE: what is wrong"; an unknown name that is no
// readable file raises one too.
KitProfile LoadKitProfile(const std::string& nameOrPath);

// The lab kit of one machine: the board the window shows and the chips of the
// profile in use on the machine's ports. The machine must outlive the kit.
class Kit {
public:
    explicit Kit(Machine& machine);
    ~Kit();
    Kit(const Kit&) = delete;
    Kit& operator=(const Kit&) = delete;

    KitBoard& Board() { return board_; }
    const KitProfile& Profile() const { return profile_; }
    // Installs the profile's chips (reset) on the machine's ports. Only while
    // no run thread uses the machine.
    void Use(const KitProfile& profile);
    // Puts every chip back in its reset state (a new build, Restart).
    void Reset();

private:
    [[maybe_unused]] Machine& machine_;
    KitBoard board_;
    KitProfile profile_;
};
