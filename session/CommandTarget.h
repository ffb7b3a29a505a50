#pragma once

#include <optional>

// Something that handles commands of the command table (res/Commands.h).
//
// MainWindow routes every triggered command to the active view first, then to
// the view's document, then handles it itself (frame and application
// commands). The first target whose HandleCommand returns true ends the
// route. When menus and toolbars are refreshed, each command's enable state
// is asked along the same route: the first target that returns a value
// decides; when none does, the command's EnableRule in the table decides.
//
// Views: the editor view derives from QWidget and CommandTarget. The frame
// finds the active view as the CommandTarget of the active child frame's
// current pane.
class CommandTarget {
public:
    virtual ~CommandTarget() = default;
    // True when the command was handled here.
    virtual bool HandleCommand(int id) = 0;
    // Whether the command is enabled, or nullopt when it is not this
    // target's command. Must be cheap: it runs on every refresh.
    virtual std::optional<bool> IsCommandEnabled(int id) = 0;
    // Check mark of a command (for example View Toolbar), or nullopt.
    virtual std::optional<bool> IsCommandChecked(int) { return std::nullopt; }
};
