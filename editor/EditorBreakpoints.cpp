// Breakpoints set in the editor: the line marks and the document's list.

#include "debuginfo/DebugInfo.h"
#include "diag/Diagnostic.h"
#include "editor/BreakpointsDialog.h"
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
    view.MarkLine(line, LINE_BREAKPOINT, !(f & LINE_BREAKPOINT));
    if (f & LINE_BREAKPOINT_OFF) {
        view.MarkLine(line, LINE_BREAKPOINT_OFF, false);
        view.MarkLine(line, LINE_BREAKPOINT, true);
    }
}

// Enabled <-> disabled; a line without a breakpoint becomes enabled.
void SwapMarks(SourceEditor& view, int line) {
    if (!(view.LineFlags(line) & LINE_BREAKPOINT)) {
        view.MarkLine(line, LINE_BREAKPOINT_OFF, false);
        view.MarkLine(line, LINE_BREAKPOINT, true);
    } else {
        view.MarkLine(line, LINE_BREAKPOINT, false);
        view.MarkLine(line, LINE_BREAKPOINT_OFF, true);
    }
}

void ClearMarks(SourceEditor& view, int line) {
    view.MoveCaret(0, line);
    const std::uint32_t f = view.LineFlags(line);
    if (f & LINE_BREAKPOINT) view.MarkLine(line, LINE_BREAKPOINT, false);
    if (f & LINE_BREAKPOINT_OFF) view.MarkLine(line, LINE_BREAKPOINT_OFF, false);
}

// The machine address of a 0-based source line, or none.
std::optional<std::uint16_t> AddressOfLine(SourceDocument& doc, int line) {
    try {
        return doc.DebugData().LineToAddress(line + 1);
    } catch (const Diagnostic&) {
        return std::nullopt;
    }
}

void RefreshSimulator(SourceDocument& doc, DebugChannel& debug) {
    if (!debug.IsSimulatorOpen()) return;
    emit doc.BreakpointsChanged();
    debug.RefreshSimulator();
}

} // namespace

void SourceEditor::ToggleBreakpointAtCaret() {
    if (!doc_) return;
    int column = 0, line = 0;
    CaretPosition(&column, &line);
    if (debug_.IsSimulatorOpen()) {
        const auto a = AddressOfLine(*doc_, line);
        if (!a) {
            QApplication::beep();
            return;
        }
        doc_->RunControl().EditBreakpoints([&](BreakpointList& l) { l.ToggleBreakpoint(*a); });
        RefreshSimulator(*doc_, debug_);
    }
    ToggleMarks(*this, line);
}

void SourceEditor::SwitchBreakpointAtCaret() {
    if (!doc_ || !debug_.IsSimulatorOpen()) {
        QApplication::beep();
        return;
    }
    int column = 0, line = 0;
    CaretPosition(&column, &line);
    const auto a = AddressOfLine(*doc_, line);
    if (!a) {
        QApplication::beep();
        return;
    }
    SwitchBreakpointAt(*a);
}

void SourceEditor::SwitchBreakpointAt(std::uint16_t address) {
    if (!doc_) return;
    bool switched = false;
    doc_->RunControl().EditBreakpoints([&](BreakpointList& l) {
        if (!l.BreakpointExists(address)) return;
        l.EnableBreakpoint(address, !l.IsBreakpointEnabled(address));
        switched = true;
    });
    if (!switched) return;
    int line = 0;
    if (doc_->DebugData().FindLine(address, line)) {
        MoveCaret(0, line - 1);
        SwapMarks(*this, line - 1);
    }
    RefreshSimulator(*doc_, debug_);
}

void SourceEditor::ToggleBreakpointAt(std::uint16_t address) {
    if (!doc_) return;
    doc_->RunControl().EditBreakpoints([&](BreakpointList& l) { l.ToggleBreakpoint(address); });
    int line = 0;
    if (doc_->DebugData().FindLine(address, line)) ToggleMarks(*this, line - 1);
    RefreshSimulator(*doc_, debug_);
}

void SourceEditor::RemoveBreakpointAt(std::uint16_t address) {
    if (!doc_) return;
    // Removal only: an entry that has gone meanwhile is not made again.
    doc_->RunControl().EditBreakpoints([&](BreakpointList& l) { l.RemoveBreakpoint(address); });
    int line = 0;
    if (doc_->DebugData().FindLine(address, line)) ClearMarks(*this, line - 1);
    RefreshSimulator(*doc_, debug_);
}

void SourceEditor::SyncBreakpoints() {
    if (!doc_) return;
    int invalid = 0;
    doc_->RunControl().EditBreakpoints([&](BreakpointList& l) {
        l.ClearBreakpoints();
        for (int i = 0; i < LineCount(); ++i) {
            const std::uint32_t f = LineFlags(i);
            if (!(f & (LINE_BREAKPOINT | LINE_BREAKPOINT_OFF))) continue;
            if (const auto a = AddressOfLine(*doc_, i)) {
                l.AddBreakpoint(*a, i, !(f & LINE_BREAKPOINT_OFF));
            } else {
                ClearMarks(*this, i);
                ++invalid;
            }
        }
    });
    if (invalid > 0) ErrorBox(QStringLiteral("One or more invalid breakpoints have been removed"));
}

void SourceEditor::ApplyEnterRule(int columnBefore, int lineBefore) {
    const std::uint32_t f = LineFlags(lineBefore);
    const QByteArray text = LineText(lineBefore);
    int k = 0;
    while (k < text.size() && (text[k] == ' ' || text[k] == '\t'))
        ++k;
    if (columnBefore > k || !(f & LINE_BREAKPOINT)) return;
    int column = 0, line = 0;
    CaretPosition(&column, &line);
    // MarkLine ignores a word with more than one bit: only a lone enabled
    // breakpoint moves.
    MarkLine(lineBefore, f, false);
    MarkLine(line, f, true);
}

void SourceEditor::ShowBreakpointsDialog() {
    if (!doc_) return;
    BreakpointsDialog dlg(*doc_, *this, this);
    dlg.exec();
}

void SourceEditor::RunToCursor() {
    if (!EnsureSimulator()) return;
    int column = 0, line = 0;
    CaretPosition(&column, &line);
    try {
        debug_.RunToAddress(doc_->DebugData().LineToAddress(line + 1));
    } catch (const Diagnostic& e) {
        ErrorBox(QString::fromLatin1(e.GetMessage().c_str()));
    }
}

void SourceEditor::ShowDisassembly() {
    if (!doc_ || !debug_.IsSimulatorOpen()) return;
    int column = 0, line = 0;
    CaretPosition(&column, &line);
    try {
        debug_.ShowDisassemblyAt(doc_->DebugData().LineToAddress(line + 1));
    } catch (const Diagnostic& e) {
        ErrorBox(QString::fromLatin1(e.GetMessage().c_str()));
    }
}
