#pragma once

// Command numbers: every menu item, toolbar button, key and test names a
// command by its number. Keep them stable. Texts, prompts, tooltips and keys
// live in session/CommandTable.cpp.
enum CommandId : int {
    // Editor view: build, run and debug.
    ID_BUILD = 32771,                // toolbar "Build (F7)"
    ID_BUILD_F7 = 32792,             // F7
    ID_DEBUG_COMPILE = 32821,        // Debug menu "&Compile (F7)"
    ID_RUN_F5 = 32815,               // F5
    ID_DEBUG_RUN = 32822,            // Debug menu "&Run (F5)"
    ID_STEP_INTO = 32782,            // F11, and the simulator toolbar's Step Into
    ID_DEBUG_STEP_INTO = 32823,      // Debug menu "&Step Into (F11)"
    ID_STEP_OVER_F10 = 32817,        // F10
    ID_DEBUG_STEP_OVER = 32824,      // Debug menu "Step &Over (F10)"
    ID_RUN_TO_CURSOR_F10 = 32816,    // Ctrl+F10
    ID_STOP_DEBUGGING = 32850,       // Shift+F5, and the simulator's Stop debugging
    ID_DISASSEMBLY = 32812,          // toolbar "Disassembly"
    ID_TOGGLE_BREAKPOINT_F9 = 32826, // F9
    ID_ENABLE_BREAKPOINT = 32780,    // Ctrl+F9, and the Instructions panel menu
    ID_DEBUG_BREAKPOINTS = 32825,    // Debug menu "&Breakpoints"
    ID_BREAKPOINTS_CTRL_B = 32880,   // Ctrl+B
    ID_EDIT_PREFERENCES = 32877,     // Edit menu "Pr&eferences"
    ID_PREFERENCES_TOOLBAR = 32879,  // toolbar "Edit Preferences"
    ID_EDIT_KIT_DEVICES = 32900,     // Edit menu "&Kit Devices..."
    ID_HELP_HTML = 32832,            // Help menu "&HTML Documentation"
    ID_HELP_F1 = 32833,              // F1

    // Editor context menu.
    ID_CONTEXT_UNDO = 32867,
    ID_CONTEXT_CUT = 32806,
    ID_CONTEXT_COPY = 32807,
    ID_CONTEXT_PASTE = 32808,
    ID_CONTEXT_DELETE = 32809,
    ID_CONTEXT_SELECT_ALL = 32810,

    // Simulator window toolbar and keys.
    ID_SIM_RUN = 32795,
    ID_SIM_STEP_OVER = 32783,
    ID_SIM_STEP_OUT = 32788,
    ID_SIM_RUN_TO_CURSOR = 32789,
    ID_SIM_STOP = 32791,
    ID_SIM_CLOSE = 32793,
    ID_SIM_ANIMATE = 32797,
    ID_SIM_REFRESH = 32799,
    ID_SIM_TOGGLE_LED = 32803,
    ID_SIM_TOGGLE_BREAKPOINT = 32844,
    ID_SIM_ENABLE_BREAKPOINT = 32842,

    // Instructions panel context menu.
    ID_PANEL_MODIFY = 32776,
    ID_PANEL_TOGGLE_BREAKPOINT = 32777,
    ID_PANEL_SHOW_SOURCE = 32804,
    ID_PANEL_HELP_ON = 32778,
    ID_PANEL_GO_TO_ADDRESS = 32805, // Memory and Stack panel menus

    // Framework commands.
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_CLOSE = 57602,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_PREVIEW = 57609,
    ID_FILE_MRU_FIRST = 57616, // recent files: 57616 .. 57631
    ID_FILE_MRU_LAST = 57631,
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_FIND = 57636,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_REPEAT = 57640, // find next
    ID_EDIT_REPLACE = 57641,
    ID_EDIT_UNDO = 57643,
    ID_EDIT_REDO = 57644,
    ID_EDIT_SELECT_ALL = 57642,
    ID_WINDOW_NEW = 57648,
    ID_WINDOW_ARRANGE = 57649,
    ID_WINDOW_CASCADE = 57650,
    ID_WINDOW_TILE = 57651,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_PREV_PANE = 57681,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
    ID_EDIT_FIND_PREVIOUS = 37126,
    ID_EDIT_TOGGLE_BOOKMARK = 37223,
    ID_EDIT_NEXT_BOOKMARK = 37224,
    ID_EDIT_PREV_BOOKMARK = 37225,
    ID_EDIT_CLEAR_ALL_BOOKMARKS = 37226,

    // Workspace: the Debug menu's further run commands, editor view options
    // and the colour theme.
    ID_DEBUG_STEP_OUT = 38000,     // Debug menu, Shift+F11
    ID_DEBUG_ANIMATE = 38001,      // Debug menu
    ID_DEBUG_RESTART = 38002,      // Debug menu
    ID_VIEW_LINE_NUMBERS = 38003,  // View menu, checkable
    ID_VIEW_DEBUG_TOOLBAR = 38004, // View menu, checkable
    ID_VIEW_THEME_SYSTEM = 38005,  // View > Theme, exclusive
    ID_VIEW_THEME_LIGHT = 38006,
    ID_VIEW_THEME_DARK = 38007,
    ID_EDIT_GOTO_LINE = 38008, // Edit menu "&Go to Line...", Ctrl+G

    // Exports of the active document and loading Intel HEX: 38050 .. 38099.
    ID_FILE_EXPORT_LISTING = 38050, // File menu "Export &Listing..."
    ID_FILE_EXPORT_HEX = 38051,     // File menu "Export Intel &HEX..."
    ID_FILE_EXPORT_BINARY = 38052,  // File menu "Export &Binary..."
    ID_SIM_LOAD_HEX = 38060,        // simulator toolbar and Memory panel menu

    // Run speed and the T-state count (38100 .. 38149).
    ID_SPEED_FULL = 38100,       // Debug > Speed "Full speed"
    ID_SPEED_KIT_CLOCK = 38101,  // Debug > Speed "Kit clock (3.072 MHz)"
    ID_SPEED_SET_CLOCK = 38102,  // Debug > Speed "Set kit clock..."
    ID_SIM_SPEED = 38103,        // simulator toolbar: the Speed menu
    ID_SIM_ZERO_TSTATES = 38104, // simulator window: T-state total to 0

    // Interrupts (38150 .. 38199).
    ID_DEBUG_INTERRUPTS = 38150, // Debug menu "&Interrupts..."

    // The lab kit (38200 .. 38249).
    ID_DEBUG_KIT_BOARD = 38200, // Debug menu "&Kit Board"
    // The Tests pane (38250 .. 38299).
    ID_VIEW_TESTS = 38250, // View menu "&Tests", checkable
    ID_TESTS_RUN = 38251,  // Ctrl+T and the Tests pane's Run button
    // Stepping back through the history (38300 .. 38319).
    ID_DEBUG_STEP_BACK = 38300,   // Debug menu, Ctrl+Shift+F11
    ID_DEBUG_REVERSE_RUN = 38301, // Debug menu, Ctrl+Shift+F5
    ID_SIM_STEP_BACK = 38302,     // simulator toolbar and keys
    ID_SIM_REVERSE_RUN = 38303,
    ID_SPEED_HISTORY = 38304, // Debug > Speed "History size..."
};

// Number of entries in the recent-file list.
constexpr int RecentFileCount = 8;
