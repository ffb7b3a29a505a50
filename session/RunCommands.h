#pragma once

#include <optional>

// Where a document's program stands, as the run commands see it.
enum class RunState {
    NotBuilt, // no simulator window: the start commands build first
    Stopped,  // the window is open and nothing runs (also after HLT or a stop)
    Running,  // a run, an animation or a step is under way
};

namespace RunCommands {
// Whether a button of the simulator window's toolbar can be given, or
// nullopt for an id that is no such button.
std::optional<bool> SimulatorButtonEnabled(int id, bool running);
// Whether a run command of the main window (Debug menu, Debug toolbar, the
// editor's keys) can be given. Those that stand for a simulator button follow
// that button's rule once the window is open, so both windows agree; nullopt
// for an id that is no run command.
std::optional<bool> DebugCommandEnabled(int id, RunState state);
// The simulator button a main-window run command stands for, or 0.
int SimulatorButtonOf(int id);
} // namespace RunCommands
