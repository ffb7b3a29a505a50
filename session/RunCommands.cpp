#include "session/RunCommands.h"

#include "res/Commands.h"

namespace RunCommands {

std::optional<bool> SimulatorButtonEnabled(int id, bool running) {
    switch (id) {
    case ID_SIM_RUN:
    case ID_STEP_INTO:
    case ID_SIM_STEP_OVER:
    case ID_SIM_STEP_OUT:
    case ID_SIM_RUN_TO_CURSOR:
    case ID_SIM_CLOSE:
    case ID_SIM_ANIMATE:
    case ID_SIM_TOGGLE_BREAKPOINT:
    case ID_SIM_ENABLE_BREAKPOINT:
    case ID_SIM_STEP_BACK:
    case ID_SIM_REVERSE_RUN:
        return !running;
    case ID_SIM_STOP:
        return running;
    case ID_SIM_REFRESH:
    case ID_SIM_TOGGLE_LED:
        return true;
    default:
        return std::nullopt;
    }
}

int SimulatorButtonOf(int id) {
    switch (id) {
    case ID_RUN_F5:
    case ID_DEBUG_RUN:
        return ID_SIM_RUN;
    case ID_STEP_INTO:
    case ID_DEBUG_STEP_INTO:
        return ID_STEP_INTO;
    case ID_STEP_OVER_F10:
    case ID_DEBUG_STEP_OVER:
        return ID_SIM_STEP_OVER;
    case ID_RUN_TO_CURSOR_F10:
        return ID_SIM_RUN_TO_CURSOR;
    case ID_DEBUG_ANIMATE:
        return ID_SIM_ANIMATE;
    case ID_DEBUG_STEP_BACK:
        return ID_SIM_STEP_BACK;
    case ID_DEBUG_REVERSE_RUN:
        return ID_SIM_REVERSE_RUN;
    default:
        return 0;
    }
}

std::optional<bool> DebugCommandEnabled(int id, RunState state) {
    const bool open = state != RunState::NotBuilt;
    switch (id) {
    case ID_BUILD:
    case ID_BUILD_F7:
    case ID_DEBUG_COMPILE:
        return !open;
    // Shift+F5 stops and closes the window, whatever it does.
    case ID_STOP_DEBUGGING:
    // The panel raises interrupts during a run too.
    case ID_DEBUG_INTERRUPTS:
    case ID_DEBUG_KIT_BOARD:
        return open;
    // Restart and Step Out act on a program the window holds: never before
    // it opens, then as the window's Run and Step Out buttons.
    case ID_DEBUG_RESTART:
        return open && *SimulatorButtonEnabled(ID_SIM_RUN, state == RunState::Running);
    case ID_DEBUG_STEP_OUT:
        return open && *SimulatorButtonEnabled(ID_SIM_STEP_OUT, state == RunState::Running);
    // Nothing to undo before the window opens.
    case ID_DEBUG_STEP_BACK:
    case ID_DEBUG_REVERSE_RUN:
        return open && state != RunState::Running;
    default:
        break;
    }
    const int button = SimulatorButtonOf(id);
    if (!button) return std::nullopt;
    // Before the window opens the command builds first.
    if (!open) return true;
    return SimulatorButtonEnabled(button, state == RunState::Running);
}

} // namespace RunCommands
