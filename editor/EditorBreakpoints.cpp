// Breakpoints set in the editor: the line marks and the document's list.

#include "asm/CMyException.h"
#include "debuginfo/CdebugData.h"
#include "editor/CBreakpointsDlg.h"
#include "editor/CMy8085View.h"
#include "shell/CMy8085Doc.h"
#include "shell/ISimulatorWindow.h"
#include "shell/MessageService.h"

#include <QApplication>

namespace {

// No breakpoint -> enabled; enabled -> none; disabled -> enabled.
void ToggleMarks(CMy8085View& view, int line) {
    view.MoveCaret(0, line);
    const std::uint32_t f = view.LineFlags(line);
    view.MarkLine(line, LINE_BREAKPOINT, !(f & LINE_BREAKPOINT));
    if (f & LINE_BREAKPOINT_OFF) {
        view.MarkLine(line, LINE_BREAKPOINT_OFF, false);
        view.MarkLine(line, LINE_BREAKPOINT, true);
    }
}

// Enabled <-> disabled; a line without a breakpoint becomes enabled.
void SwapMarks(CMy8085View& view, int line) {
    if (!(view.LineFlags(line) & LINE_BREAKPOINT)) {
        view.MarkLine(line, LINE_BREAKPOINT_OFF, false);
        view.MarkLine(line, LINE_BREAKPOINT, true);
    } else {
        view.MarkLine(line, LINE_BREAKPOINT, false);
        view.MarkLine(line, LINE_BREAKPOINT_OFF, true);
    }
}

void ClearMarks(CMy8085View& view, int line) {
    view.MoveCaret(0, line);
    const std::uint32_t f = view.LineFlags(line);
    if (f & LINE_BREAKPOINT) view.MarkLine(line, LINE_BREAKPOINT, false);
    if (f & LINE_BREAKPOINT_OFF) view.MarkLine(line, LINE_BREAKPOINT_OFF, false);
}

// The machine address of a 0-based source line, or none.
std::optional<std::uint16_t> AddressOfLine(CMy8085Doc& doc, int line) {
    try {
        return doc.DebugData().LineToAddress(line + 1);
    } catch (const CMyException&) {
        return std::nullopt;
    }
}

ISimulatorWindow* SimulatorOf(CMy8085Doc& doc) {
    if (!doc.simulatorOpen.load()) return nullptr;
    return dynamic_cast<ISimulatorWindow*>(doc.simulatorWindow.data());
}

void RefreshSimulator(CMy8085Doc& doc) {
    if (!doc.simulatorOpen.load()) return;
    emit doc.BreakpointsChanged();
    if (ISimulatorWindow* window = SimulatorOf(doc)) window->Refresh();
}

} // namespace

void CMy8085View::ToggleBreakpointAtCaret() {
    if (!doc_) return;
    int column = 0, line = 0;
    CaretPosition(&column, &line);
    if (doc_->simulatorOpen.load()) {
        const auto a = AddressOfLine(*doc_, line);
        if (!a) {
            QApplication::beep();
            return;
        }
        doc_->RunControl().EditBreakpoints([&](CBreakpointList& l) { l.ToggleBreakpoint(*a); });
        RefreshSimulator(*doc_);
    }
    ToggleMarks(*this, line);
}

void CMy8085View::SwitchBreakpointAtCaret() {
    if (!doc_ || !doc_->simulatorOpen.load()) {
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

void CMy8085View::SwitchBreakpointAt(std::uint16_t address) {
    if (!doc_) return;
    bool switched = false;
    doc_->RunControl().EditBreakpoints([&](CBreakpointList& l) {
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
    RefreshSimulator(*doc_);
}

void CMy8085View::ToggleBreakpointAt(std::uint16_t address) {
    if (!doc_) return;
    doc_->RunControl().EditBreakpoints([&](CBreakpointList& l) { l.ToggleBreakpoint(address); });
    int line = 0;
    if (doc_->DebugData().FindLine(address, line)) ToggleMarks(*this, line - 1);
    RefreshSimulator(*doc_);
}

void CMy8085View::RemoveBreakpointAt(std::uint16_t address) {
    if (!doc_) return;
    // Removal only: an entry that has gone meanwhile is not made again.
    doc_->RunControl().EditBreakpoints([&](CBreakpointList& l) { l.RemoveBreakpoint(address); });
    int line = 0;
    if (doc_->DebugData().FindLine(address, line)) ClearMarks(*this, line - 1);
    RefreshSimulator(*doc_);
}

void CMy8085View::SyncBreakpoints() {
    if (!doc_) return;
    int invalid = 0;
    doc_->RunControl().EditBreakpoints([&](CBreakpointList& l) {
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

void CMy8085View::ApplyEnterRule(int columnBefore, int lineBefore) {
    const std::uint32_t f = LineFlags(lineBefore);
    const QByteArray text = LineText(lineBefore);
    int k = 0;
    while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
    if (columnBefore > k || !(f & LINE_BREAKPOINT)) return;
    int column = 0, line = 0;
    CaretPosition(&column, &line);
    // MarkLine ignores a word with more than one bit: only a lone enabled
    // breakpoint moves.
    MarkLine(lineBefore, f, false);
    MarkLine(line, f, true);
}

void CMy8085View::ShowBreakpointsDialog() {
    if (!doc_) return;
    CBreakpointsDlg dlg(doc_, this, this);
    dlg.exec();
}

void CMy8085View::RunToCursor() {
    if (!EnsureSimulator()) return;
    int column = 0, line = 0;
    CaretPosition(&column, &line);
    try {
        const std::uint16_t a = doc_->DebugData().LineToAddress(line + 1);
        if (ISimulatorWindow* window = SimulatorOf(*doc_)) window->RunToAddress(a);
    } catch (const CMyException& e) {
        ErrorBox(QString::fromLatin1(e.GetMessage().c_str()));
    }
}

void CMy8085View::ShowDisassembly() {
    if (!doc_) return;
    ISimulatorWindow* window = SimulatorOf(*doc_);
    if (!window) return;
    int column = 0, line = 0;
    CaretPosition(&column, &line);
    try {
        window->ShowDisassemblyAt(doc_->DebugData().LineToAddress(line + 1));
    } catch (const CMyException& e) {
        ErrorBox(QString::fromLatin1(e.GetMessage().c_str()));
    }
}
