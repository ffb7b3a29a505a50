/*
 * Holds the menu text, status-bar prompt, tooltip, default keys and enabling rule of the commands
 * in one list, built once on first use, and turns rows into QActions. MakeTable lists the rows,
 * Row splits each prompt string, All keeps the list for the program's life, Find looks rows up by
 * number through a hash of pointers into that list, and MakeAction and IdOf go from a number to an
 * action and back. An action carries its number in its data, so a handler can learn which command
 * fired without keeping the action itself.
 */
#include "session/CommandTable.h"

#include <QAction>
#include <QHash>

namespace {
using K = QKeySequence;

// A command's string holds its status-bar prompt and, after a line break, its
// tooltip.
CommandInfo Row(int id, const char* text, const char* promptAndTip, QList<K> keys = {},
                EnableRule rule = EnableRule::Routed) {
    // The string of ID_FILE_NEW gives the prompt "Create a new document" and the tooltip "New"; a
    // string without a line break becomes the whole prompt with an empty tooltip, which MakeAction
    // later replaces by the menu text.
    const QString s = QString::fromUtf8(promptAndTip);
    const int nl = s.indexOf(QLatin1Char('\n'));
    // The braces fill CommandInfo in field order: number, menu text, prompt, tooltip, keys, rule;
    // keys is moved in because Row owns its copy.
    return {id,
            QString::fromUtf8(text),
            nl < 0 ? s : s.left(nl),
            nl < 0 ? QString() : s.mid(nl + 1),
            std::move(keys),
            rule};
}

// Texts follow Qt menu conventions: '&' marks the mnemonic letter, and Qt menus show the part
// after a tab as key text. That text binds nothing; only the row's keys list does. ID_EDIT_REDO
// shows Ctrl+Y but binds nothing, while ID_FILE_NEW both shows and binds Ctrl+N.
QList<CommandInfo> MakeTable() {
    // A marks rows with EnableRule::Always; every other row keeps Row's default,
    // EnableRule::Routed.
    const auto A = EnableRule::Always;
    // Several commands come in variants with their own numbers and the same texts, one per place
    // they appear: ID_BUILD for the toolbar, ID_BUILD_F7 for the key and ID_DEBUG_COMPILE for the
    // Debug menu. Only the key variant lists the key (F5 on ID_RUN_F5 but not on ID_DEBUG_RUN), so
    // a key such as F7 is bound to one action only; Qt treats a shortcut that two actions share in
    // one context as ambiguous and fires neither. The order of rows has no meaning for lookups,
    // which go by number.
    QList<CommandInfo> t{
        // File.
        Row(ID_FILE_NEW, "&New\tCtrl+N", "Create a new document\nNew", {K(Qt::CTRL | Qt::Key_N)},
            A),
        Row(ID_FILE_OPEN, "&Open...\tCtrl+O", "Open an existing document\nOpen",
            {K(Qt::CTRL | Qt::Key_O)}, A),
        Row(ID_FILE_CLOSE, "&Close", "Close the active document\nClose"),
        Row(ID_FILE_SAVE, "&Save\tCtrl+S", "Save the active document\nSave",
            {K(Qt::CTRL | Qt::Key_S)}),
        Row(ID_FILE_SAVE_AS, "Save &As...", "Save the active document with a new name\nSave As"),
        Row(ID_FILE_PRINT, "&Print...\tCtrl+P", "Print the active document\nPrint",
            {K(Qt::CTRL | Qt::Key_P)}),
        Row(ID_FILE_PRINT_PREVIEW, "Print Pre&view", "Display full pages\nPrint Preview"),
        Row(ID_FILE_PRINT_SETUP, "P&rint Setup...",
            "Change the printer and printing options\nPrint Setup", {}, A),
        Row(ID_APP_EXIT, "E&xit", "Quit the application; prompts to save documents\nExit", {}, A),

        // Edit.
        Row(ID_EDIT_UNDO, "&Undo\tCtrl+Z", "Undo the last action\nUndo",
            {K(Qt::CTRL | Qt::Key_Z), K(Qt::ALT | Qt::Key_Backspace)}),
        // The editor takes Ctrl+Y, Ctrl+A and F3 itself; the menu shows them.
        Row(ID_EDIT_REDO, "&Redo\tCtrl+Y", "Redo the previously undone action\nRedo"),
        Row(ID_EDIT_SELECT_ALL, "Select &All\tCtrl+A", "Select the entire document\nSelect All"),
        Row(ID_EDIT_CUT, "Cu&t\tCtrl+X", "Cut the selection and put it on the Clipboard\nCut",
            {K(Qt::CTRL | Qt::Key_X), K(Qt::SHIFT | Qt::Key_Delete)}),
        Row(ID_EDIT_COPY, "&Copy\tCtrl+C", "Copy the selection and put it on the Clipboard\nCopy",
            {K(Qt::CTRL | Qt::Key_Insert)}),
        Row(ID_EDIT_PASTE, "&Paste\tCtrl+V", "Insert Clipboard contents\nPaste",
            {K(Qt::CTRL | Qt::Key_V), K(Qt::SHIFT | Qt::Key_Insert)}),
        Row(ID_EDIT_FIND, "&Find\tCtrl+F", "Find the specified text\nFind",
            {K(Qt::CTRL | Qt::Key_F)}),
        Row(ID_EDIT_REPEAT, "Find &Next\tF3", "Repeat the last action\nRepeat"),
        Row(ID_EDIT_FIND_PREVIOUS, "Find Pre&vious",
            "Find the previous occurrence of the specified text\nFind Previous"),
        Row(ID_EDIT_REPLACE, "&Replace\tCtrl+R",
            "Replace specific text with different text\nReplace", {K(Qt::CTRL | Qt::Key_R)}),
        Row(ID_EDIT_GOTO_LINE, "&Go to Line...\tCtrl+G",
            "Move the caret to a line of the document\nGo to Line", {K(Qt::CTRL | Qt::Key_G)}),
        Row(ID_EDIT_PREFERENCES, "Pr&eferences", "Edit Preferences\nEdit Preferences"),
        Row(ID_PREFERENCES_TOOLBAR, "Edit Preferences", "Edit Preferences\nEdit Preferences"),
        Row(ID_EDIT_KIT_DEVICES, "&Kit Devices...",
            "Choose where COM1, COM2, LPT1 and the beeper of the kit go\nKit Devices", {}, A),
        Row(ID_EDIT_TOGGLE_BOOKMARK, "Toggle Bookmark", "Toggle Bookmark\nToggle Bookmark"),
        Row(ID_EDIT_NEXT_BOOKMARK, "Goto Next Bookmark", "Goto Next Bookmark\nGoto Next Bookmark"),
        Row(ID_EDIT_PREV_BOOKMARK, "Goto Previous Bookmark",
            "Goto Previous Bookmark\nGoto Previous Bookmark"),
        Row(ID_EDIT_CLEAR_ALL_BOOKMARKS, "Clear All Bookmarks",
            "Clear All Bookmarks\nClear All Bookmarks"),

        // View and Window.
        Row(ID_VIEW_TOOLBAR, "&Toolbar", "Show or hide the toolbar\nToggle ToolBar", {}, A),
        Row(ID_VIEW_STATUS_BAR, "&Status Bar", "Show or hide the status bar\nToggle StatusBar", {},
            A),
        Row(ID_WINDOW_NEW, "&New Window",
            "Open another window for the active document\nNew Window"),
        Row(ID_WINDOW_CASCADE, "&Cascade", "Arrange windows so they overlap\nCascade Windows"),
        Row(ID_WINDOW_TILE, "&Tile", "Arrange windows as non-overlapping tiles\nTile Windows"),
        Row(ID_WINDOW_ARRANGE, "&Arrange Icons",
            "Arrange icons at the bottom of the window\nArrange Icons"),
        Row(ID_PREV_PANE, "Previous Pane", "Switch back to the previous window pane\nPrevious Pane",
            {K(Qt::SHIFT | Qt::Key_F6)}),

        // Build, run and debug.
        Row(ID_BUILD, "Build", "Compile the current file and bring up the simulator\nBuild (F7)"),
        Row(ID_BUILD_F7, "Build", "Compile the current file and bring up the simulator\nBuild (F7)",
            {K(Qt::Key_F7)}),
        Row(ID_DEBUG_COMPILE, "&Compile (F7)",
            "Compile the current file and bring up the simulator\nCompile"),
        Row(ID_RUN_F5, "Run", "Run the Simulator\nRun(F5)", {K(Qt::Key_F5)}),
        Row(ID_DEBUG_RUN, "&Run (F5)", "Run the Simulator\nRun(F5)"),
        Row(ID_STEP_INTO, "Step Into", "Step Into the next instruction\nStep Into(F11)",
            {K(Qt::Key_F11)}),
        Row(ID_DEBUG_STEP_INTO, "&Step Into (F11)",
            "Step Into the next instruction\nStep Into(F11)"),
        Row(ID_STEP_OVER_F10, "Step Over", "Step over the next instruction\nStep Over(F10)",
            {K(Qt::Key_F10)}),
        Row(ID_DEBUG_STEP_OVER, "Step &Over (F10)",
            "Step over the next instruction\nStep Over(F10)"),
        Row(ID_RUN_TO_CURSOR_F10, "Run to Cursor",
            "Runs the program to the current cursor position\nRun to Cursor(Ctrl+F10)",
            {K(Qt::CTRL | Qt::Key_F10)}),
        Row(ID_STOP_DEBUGGING, "Stop Debugging", "Stop the Simulator\nStop",
            {K(Qt::SHIFT | Qt::Key_F5)}),
        Row(ID_DISASSEMBLY, "Disassembly",
            "Click on a source line and click this button to Show equivalent "
            "disassembly\nDisassembly"),
        Row(ID_TOGGLE_BREAKPOINT_F9, "Toggle Breakpoint",
            "Toggle breakpoint\nToggle breakpoint (F9)", {K(Qt::Key_F9)}),
        Row(ID_ENABLE_BREAKPOINT, "Enable/Disable Breakpoints",
            "Enable/Disable breakpoint\nEnable/Disable breakpoint (Ctrl+F9)",
            {K(Qt::CTRL | Qt::Key_F9)}),
        Row(ID_DEBUG_BREAKPOINTS, "&Breakpoints",
            "Edit the breakpoints of the program\nBreakpoints"),
        Row(ID_BREAKPOINTS_CTRL_B, "Breakpoints",
            "Edit the breakpoints of the program\nBreakpoints", {K(Qt::CTRL | Qt::Key_B)}),
        Row(ID_DEBUG_INTERRUPTS, "&Interrupts...",
            "Show the Interrupts panel of the simulator window\nInterrupts"),
        Row(ID_DEBUG_KIT_BOARD, "&Kit Board",
            "Show the kit board: its display, keypad, LEDs and switches\nKit Board"),

        // Workspace: further run commands, editor view options, theme.
        Row(ID_DEBUG_STEP_OUT, "Step O&ut",
            "Steps out of the current function\nStep out(Shift+F11)", {K(Qt::SHIFT | Qt::Key_F11)}),
        Row(ID_DEBUG_ANIMATE, "&Animate",
            "Run the simulator with short delay between each instruction\nAnimate"),
        Row(ID_DEBUG_RESTART, "R&estart",
            "Stop the simulator, build the program again and run it\nRestart"),
        Row(ID_VIEW_LINE_NUMBERS, "&Line Numbers",
            "Show or hide the line numbers of the editor\nLine Numbers", {}, A),
        Row(ID_VIEW_DEBUG_TOOLBAR, "&Debug Toolbar",
            "Show or hide the debug toolbar\nToggle Debug ToolBar", {}, A),
        Row(ID_VIEW_THEME_SYSTEM, "&System", "Use the desktop's colours\nSystem Theme", {}, A),
        Row(ID_VIEW_THEME_LIGHT, "&Light", "Use light colours\nLight Theme", {}, A),
        Row(ID_VIEW_THEME_DARK, "&Dark", "Use dark colours\nDark Theme", {}, A),

        // Help. F1 reaches the help through the application's key filter, so
        // that it works in every window and dialog; it is not a shortcut.
        Row(ID_HELP_HTML, "&HTML Documentation", "Open the HTML documentation\nHTML Documentation",
            {}, A),
        Row(ID_HELP_F1, "HTML Documentation\tF1", "Open the HTML documentation\nHelp", {}, A),
        Row(ID_APP_ABOUT, "&About 8085...",
            "Display program information, version number and copyright\nAbout", {}, A),

        // Editor context menu.
        Row(ID_CONTEXT_UNDO, "Undo", "Undo the last action\nUndo"),
        Row(ID_CONTEXT_CUT, "Cut", "Cut the selection and put it on the Clipboard\nCut"),
        Row(ID_CONTEXT_COPY, "Copy", "Copy the selection and put it on the Clipboard\nCopy"),
        Row(ID_CONTEXT_PASTE, "Paste", "Insert Clipboard contents\nPaste"),
        Row(ID_CONTEXT_DELETE, "&Delete", "Erase the selection\nDelete"),
        Row(ID_CONTEXT_SELECT_ALL, "Select All", "Select the entire document\nSelect All"),

        // Simulator window.
        Row(ID_SIM_RUN, "Run", "Run the Simulator\nRun(F5)"),
        Row(ID_SIM_STEP_OVER, "Step Over", "Step over the next instruction\nStep Over(F10)"),
        Row(ID_SIM_STEP_OUT, "Step Out", "Steps out of the current function\nStep out(Shift+F11)"),
        Row(ID_SIM_RUN_TO_CURSOR, "Run to Cursor",
            "Runs the program to the current cursor position\nRun to Cursor(Ctrl+F10)"),
        Row(ID_SIM_STOP, "Stop", "Stop the Simulator\nStop"),
        Row(ID_SIM_CLOSE, "Close", "Exit from the simulator\nClose"),
        Row(ID_SIM_ANIMATE, "Animate",
            "Run the simulator with short delay between each instruction\nAnimate"),
        Row(ID_SIM_REFRESH, "Refresh", "Refresh the simulator\nRefresh"),
        Row(ID_SIM_TOGGLE_LED, "Toggle LED Display", "Toggle LED Display\nToggle LED Display"),
        Row(ID_SIM_TOGGLE_BREAKPOINT, "Toggle breakpoint",
            "Toggle breakpoint\nToggle breakpoint (F9)"),
        Row(ID_SIM_ENABLE_BREAKPOINT, "Enable/Disable breakpoint",
            "Enable/Disable breakpoint\nEnable/Disable breakpoint (Ctrl+F9)"),

        // Instructions panel context menu.
        Row(ID_PANEL_MODIFY, "&Modify", "Modify the selected item\nModify"),
        Row(ID_PANEL_TOGGLE_BREAKPOINT, "&Toggle Breakpoint",
            "Toggle breakpoint\nToggle Breakpoint"),
        Row(ID_PANEL_SHOW_SOURCE, "&Show Source",
            "Show the source line of the instruction\nShow Source"),
        Row(ID_PANEL_HELP_ON, "&Help on.....", "Help on the instruction\nHelp on"),
        Row(ID_PANEL_GO_TO_ADDRESS, "&Go to Address...\tG",
            "Show an address in the panel\nGo to Address"),

        // Exports and Intel HEX.
        Row(ID_FILE_EXPORT_LISTING, "Export &Listing...",
            "Write a listing of the program: lines, addresses, bytes and symbols\nExport Listing"),
        Row(ID_FILE_EXPORT_HEX, "Export Intel &HEX...",
            "Write the program's bytes as an Intel HEX file\nExport Intel HEX"),
        Row(ID_FILE_EXPORT_BINARY, "Export &Binary...",
            "Write the program's bytes as a binary file from its lowest address\nExport Binary"),
        Row(ID_SIM_LOAD_HEX, "Load Intel &HEX...",
            "Load an Intel HEX file into memory\nLoad Intel HEX"),
        // Run speed and T-states.
        Row(ID_SPEED_FULL, "&Full speed", "Run as fast as the computer can\nFull speed", {}, A),
        Row(ID_SPEED_KIT_CLOCK, "&Kit clock", "Run at the clock of the kit\nKit clock", {}, A),
        Row(ID_SPEED_SET_CLOCK, "Set kit &clock...",
            "Set the clock of the kit in MHz\nSet kit clock", {}, A),
        Row(ID_SIM_SPEED, "Speed",
            "Full speed or the kit clock for Run, Step Over, Run to Cursor and Step Out\nSpeed"),
        Row(ID_SIM_ZERO_TSTATES, "Zero", "Set the T-state total to zero\nZero T-states"),
        // The Tests pane.
        Row(ID_VIEW_TESTS, "&Tests",
            "Show or hide the Tests pane: the cases of a test file run on the program\nTests", {},
            A),
        Row(ID_TESTS_RUN, "Run Tests\tCtrl+T",
            "Run the test file's cases on the active document\nRun Tests (Ctrl+T)",
            {K(Qt::CTRL | Qt::Key_T)}),

        // Stepping back through the history.
        Row(ID_DEBUG_STEP_BACK, "Step &Back",
            "Undo the last instruction\nStep Back(Ctrl+Shift+F11)",
            {K(Qt::CTRL | Qt::SHIFT | Qt::Key_F11)}),
        Row(ID_DEBUG_REVERSE_RUN, "Re&verse Run",
            "Undo instructions back to a breakpoint or the start of the history\nReverse "
            "Run(Ctrl+Shift+F5)",
            {K(Qt::CTRL | Qt::SHIFT | Qt::Key_F5)}),
        Row(ID_SIM_STEP_BACK, "Step Back", "Undo the last instruction\nStep Back(Ctrl+Shift+F11)"),
        Row(ID_SIM_REVERSE_RUN, "Reverse Run",
            "Undo instructions back to a breakpoint or the start of the history\nReverse "
            "Run(Ctrl+Shift+F5)"),
        Row(ID_SPEED_HISTORY, "&History size...",
            "Set how many instructions Step Back can undo\nHistory size", {}, A),
    };
    // Adds ids 57616 to 57623 for the eight recent-file slots, all with the same placeholder text
    // and no tooltip; the rest of the range up to ID_FILE_MRU_LAST gets no row.
    for (int i = 0; i < RecentFileCount; ++i)
        t.append(Row(ID_FILE_MRU_FIRST + i, "Recent File", "Open this document"));
    return t;
}
} // namespace

namespace CommandTable {
const QList<CommandInfo>& All() {
    // A function-local static, built by the first call (C++ makes that initialisation thread-safe)
    // and never changed, so references and pointers into it stay valid for the rest of the
    // program; Find keeps such pointers.
    static const QList<CommandInfo> table = MakeTable();
    return table;
}

// Maps a command number to its row, or null for a number with no row, such as 57631
// (ID_FILE_MRU_LAST).
const CommandInfo* Find(int id) {
    // The index is built once, on the first Find; it walks All() by reference, so each stored
    // pointer addresses the row inside the static table, not a temporary copy. Should a number
    // occur twice, insert keeps the later row.
    static const QHash<int, const CommandInfo*> index = [] {
        QHash<int, const CommandInfo*> h;
        for (const CommandInfo& c : All())
            h.insert(c.id, &c);
        return h;
    }();
    // value with a default returns null without inserting, so unknown numbers leave the index
    // unchanged.
    return index.value(id, nullptr);
}

// Always returns a new action owned by parent (or by the caller when parent is null), even for an
// unknown number; that one gets only its name and number, no text, prompt or keys.
QAction* MakeAction(int id, QObject* parent) {
    const CommandInfo* info = Find(id);
    auto* action = new QAction(parent);
    // The name is "cmd" plus the number, e.g. cmd32771 for ID_BUILD, so an action can be looked up
    // by name among parent's children.
    action->setObjectName(QStringLiteral("cmd%1").arg(id));
    // IdOf reads the number back from here; setting it before the unknown-number return keeps IdOf
    // working for every action this function makes.
    action->setData(id);
    if (!info) return action;
    action->setText(info->text);
    action->setStatusTip(info->prompt);
    // Rows without a tooltip fall back to the menu text minus its mnemonic marks, so a recent-file
    // row shows "Recent File".
    action->setToolTip(info->tooltip.isEmpty() ? QString(info->text).remove(QLatin1Char('&'))
                                               : info->tooltip);
    // An empty keys list clears any shortcut, so commands like ID_EDIT_REDO get none from here.
    action->setShortcuts(info->keys);
    return action;
}

// Returns 0 for a null action or one whose data does not convert to int, such as an action not
// made by MakeAction with no data set; no CommandId is 0, so 0 means no command.
int IdOf(const QAction* action) {
    if (!action) return 0;
    bool ok = false;
    const int id = action->data().toInt(&ok);
    return ok ? id : 0;
}
} // namespace CommandTable
