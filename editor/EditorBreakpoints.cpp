// Breakpoints set in the editor: the line marks and the document's list together.

#include "debuginfo/DebugInfo.h"
#include "diag/Diagnostic.h"
#include "editor/BreakpointConditionDialog.h"
#include "editor/DebugSession.h"
#include "editor/SourceEditor.h"
#include "session/DebugChannel.h"
#include "session/MessageService.h"
#include "session/SourceDocument.h"

#include <QApplication>

namespace {

// No breakpoint -> enabled; enabled -> none; disabled -> enabled.
void ToggleMarks(SourceEditor& view, int line) {
    view.MoveCaret(0, line);
    const std::uint32_t f = view.LineFlags(line);
    // Traced on the flags: none sets BREAKPOINT; BREAKPOINT clears it; OFF alone first sets
    // BREAKPOINT here, then the branch below drops OFF, so a disabled line ends enabled.
    view.MarkLine(line, LINE_BREAKPOINT, !(f & LINE_BREAKPOINT));
    if (f & LINE_BREAKPOINT_OFF) {
        view.MarkLine(line, LINE_BREAKPOINT_OFF, false);
        view.MarkLine(line, LINE_BREAKPOINT, true);
    }
}

// Enabled <-> disabled; a line without a breakpoint becomes enabled.
void SwapMarks(SourceEditor& view, int line) {
    // A disabled line has OFF without BREAKPOINT, so it takes this branch and becomes enabled,
    // just like a line with no breakpoint.
    if (!(view.LineFlags(line) & LINE_BREAKPOINT)) {
        view.MarkLine(line, LINE_BREAKPOINT_OFF, false);
        view.MarkLine(line, LINE_BREAKPOINT, true);
    } else {
        view.MarkLine(line, LINE_BREAKPOINT, false);
        view.MarkLine(line, LINE_BREAKPOINT_OFF, true);
    }
}

// Removes both marks, whichever the line had, so the line ends with no breakpoint of either kind.
void ClearMarks(SourceEditor& view, int line) {
    view.MoveCaret(0, line);
    const std::uint32_t f = view.LineFlags(line);
    if (f & LINE_BREAKPOINT) view.MarkLine(line, LINE_BREAKPOINT, false);
    if (f & LINE_BREAKPOINT_OFF) view.MarkLine(line, LINE_BREAKPOINT_OFF, false);
}

// The machine address of a 0-based source line, or none.
std::optional<std::uint16_t> AddressOfLine(SourceDocument& doc, int line) {
    try {
        // DebugData counts lines from 1; a line that produced no address throws a Diagnostic,
        // which becomes nullopt here.
        return doc.DebugData().LineToAddress(line + 1);
    } catch (const Diagnostic&) {
        return std::nullopt;
    }
}

} // namespace

void DebugSession::ToggleBreakpointAtCaret(SourceEditor& view) {
    int column = 0, line = 0;
    view.CaretPosition(&column, &line);
    // With the window open the list is changed first, and a line without an address beeps and
    // keeps its marks; with no window only the marks change, and SyncBreakpoints turns them into
    // entries at the next Build.
    if (channel_.IsSimulatorOpen()) {
        const auto a = AddressOfLine(doc_, line);
        if (!a) {
            QApplication::beep();
            return;
        }
        doc_.RunControl().EditBreakpoints([&](BreakpointList& l) { l.ToggleBreakpoint(*a); });
        RefreshSimulator();
    }
    ToggleMarks(view, line);
    // Once the line has no mark left, its stored condition is dropped, so a later breakpoint there
    // starts without one.
    if (!(view.LineFlags(line) & (LINE_BREAKPOINT | LINE_BREAKPOINT_OFF)))
        doc_.SetConditionOfLine(line, {});
}

void DebugSession::SwitchBreakpointAtCaret(SourceEditor& view) {
    // Enabling and disabling need an entry in the list, which exists only while the window is
    // open.
    if (!channel_.IsSimulatorOpen()) {
        QApplication::beep();
        return;
    }
    int column = 0, line = 0;
    view.CaretPosition(&column, &line);
    const auto a = AddressOfLine(doc_, line);
    if (!a) {
        QApplication::beep();
        return;
    }
    SwitchBreakpointAt(view, *a);
}

void DebugSession::SwitchBreakpointAt(SourceEditor& view, std::uint16_t address) {
    // Stays false when the address has no entry; then the marks and the window are left alone.
    bool switched = false;
    doc_.RunControl().EditBreakpoints([&](BreakpointList& l) {
        if (!l.BreakpointExists(address)) return;
        l.EnableBreakpoint(address, !l.IsBreakpointEnabled(address));
        switched = true;
    });
    if (!switched) return;
    int line = 0;
    // FindLine yields a 1-based line, hence the line - 1 passed to the marks.
    if (doc_.DebugData().FindLine(address, line)) {
        view.MoveCaret(0, line - 1);
        SwapMarks(view, line - 1);
    }
    RefreshSimulator();
}

void DebugSession::ToggleBreakpointAt(SourceEditor& view, std::uint16_t address) {
    // The list entry is toggled even where the address maps to no source line; only the marks need
    // a line.
    doc_.RunControl().EditBreakpoints([&](BreakpointList& l) { l.ToggleBreakpoint(address); });
    int line = 0;
    if (doc_.DebugData().FindLine(address, line)) {
        ToggleMarks(view, line - 1);
        if (!(view.LineFlags(line - 1) & (LINE_BREAKPOINT | LINE_BREAKPOINT_OFF)))
            doc_.SetConditionOfLine(line - 1, {});
    }
    RefreshSimulator();
}

void DebugSession::RemoveBreakpointAt(SourceEditor& view, std::uint16_t address) {
    // Removal only: an entry that has gone meanwhile is not made again.
    doc_.RunControl().EditBreakpoints([&](BreakpointList& l) { l.RemoveBreakpoint(address); });
    int line = 0;
    if (doc_.DebugData().FindLine(address, line)) {
        ClearMarks(view, line - 1);
        doc_.SetConditionOfLine(line - 1, {});
    }
    RefreshSimulator();
}

// Clears the whole list and rebuilds it from the marks in line order, so the list always matches
// what the view shows after a Build.
void DebugSession::SyncBreakpoints(SourceEditor& view) {
    int invalid = 0;
    QStringList badConditions;
    doc_.RunControl().EditBreakpoints([&](BreakpointList& l) {
        l.ClearBreakpoints();
        for (int i = 0; i < view.LineCount(); ++i) {
            const std::uint32_t f = view.LineFlags(i);
            // Unmarked lines lose any leftover condition, keeping conditions only on lines that
            // have breakpoints.
            if (!(f & (LINE_BREAKPOINT | LINE_BREAKPOINT_OFF))) {
                doc_.SetConditionOfLine(i, {});
                continue;
            }
            if (const auto a = AddressOfLine(doc_, i)) {
                const SourceDocument::BreakpointCondition c = doc_.ConditionOfLine(i);
                std::shared_ptr<const WatchExpression> condition;
                bool bad = false;
                try {
                    condition = doc_.CompileCondition(c.text);
                } catch (const WatchExpressionError& e) {
                    // Kept as written, and the breakpoint stops every time
                    // until the condition is corrected.
                    bad = true;
                    badConditions << QStringLiteral("Line %1: %2")
                                         .arg(i + 1)
                                         .arg(QString::fromStdString(e.Text()));
                }
                // Enabled unless the line carries the OFF mark; the 0-based source line goes with
                // the entry, and a bad condition gets hit target 0 and no compiled condition.
                l.AddBreakpoint(*a, i, !(f & LINE_BREAKPOINT_OFF), condition,
                                bad ? 0 : c.hitTarget);
            } else {
                // A mark on a line without an instruction is dropped along with its condition and
                // counted for one message after the loop.
                ClearMarks(view, i);
                doc_.SetConditionOfLine(i, {});
                ++invalid;
            }
        }
    });
    if (invalid > 0) ErrorBox(QStringLiteral("One or more invalid breakpoints have been removed"));
    if (!badConditions.isEmpty())
        ErrorBox(QStringLiteral("These breakpoint conditions are not valid; their breakpoints "
                                "stop every time:\n") +
                 badConditions.join(QLatin1Char('\n')));
}

std::optional<std::pair<int, QString>> DebugSession::CheckCondition(const QString& text) const {
    // Before the first Build there are no labels to check against, so any text passes here.
    if (!doc_.built) return std::nullopt;
    try {
        doc_.CompileCondition(text);
    } catch (const WatchExpressionError& e) {
        return std::make_pair(e.column, QString::fromStdString(e.message));
    }
    return std::nullopt;
}

bool DebugSession::SetBreakpointCondition(SourceEditor& view, int line, const QString& text,
                                          unsigned hitTarget) {
    // A condition that fails to compile changes nothing.
    if (CheckCondition(text)) return false;
    // A line without a breakpoint gets one first; with the window open and no address there, the
    // toggle only beeps, BREAKPOINT stays unset and the call fails.
    if (!(view.LineFlags(line) & (LINE_BREAKPOINT | LINE_BREAKPOINT_OFF))) {
        view.MoveCaret(0, line);
        ToggleBreakpointAtCaret(view);
        if (!(view.LineFlags(line) & LINE_BREAKPOINT)) return false; // no instruction there
    }
    doc_.SetConditionOfLine(line, {text, hitTarget});
    // Before a Build the condition is only stored; SyncBreakpoints compiles it at Build.
    if (!doc_.built) return true;
    // A line without an address keeps its stored condition, but no list entry changes.
    if (const auto a = AddressOfLine(doc_, line)) {
        const auto condition = doc_.CompileCondition(text);
        doc_.RunControl().EditBreakpoints(
            [&](BreakpointList& l) { l.SetCondition(*a, condition, hitTarget); });
        RefreshSimulator();
    }
    return true;
}

void DebugSession::EditBreakpointCondition(SourceEditor& view, int line) {
    const SourceDocument::BreakpointCondition c = doc_.ConditionOfLine(line);
    BreakpointConditionDialog dialog(
        c.text, c.hitTarget, [this](const QString& text) { return CheckCondition(text); }, &view);
    // Cancel leaves the line's condition and breakpoint as they were.
    if (dialog.exec() != QDialog::Accepted) return;
    SetBreakpointCondition(view, line, dialog.Condition(), dialog.HitTarget());
}

void DebugSession::RefreshSimulator() {
    // With no window there is nothing to redraw; the list itself has already changed.
    if (!channel_.IsSimulatorOpen()) return;
    emit doc_.BreakpointsChanged();
    channel_.RefreshSimulator();
}
