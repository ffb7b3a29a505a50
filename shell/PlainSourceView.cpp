/*
 * Shows a document's text in a plain QScintilla editor that registers itself with the document
 * when built. It answers the five edit commands through CommandTarget. While it has focus, it
 * reports the caret position, overwrite mode and read-only state to the status bar.
 */
#include "shell/PlainSourceView.h"

#include "res/Commands.h"
#include "shell/CMy8085Doc.h"
#include "shell/StatusBar.h"

#include <QApplication>
#include <QClipboard>

PlainSourceView::PlainSourceView(CMy8085Doc* doc, QWidget* parent) : QsciScintilla(parent), doc_(doc) {
    doc->AttachView(*this);
    setFont(doc->SourceFont());
    // Giving margin 1 zero width hides it, so no gutter shows beside the text.
    setMarginWidth(1, 0);
    setMinimumSize(30, 30);
    // Only the focused view reports, so a caret moving in a view without focus cannot overwrite
    // the status panes.
    connect(this, &QsciScintilla::cursorPositionChanged, this, [this] {
        if (hasFocus()) ReportCaret();
    });
}

void PlainSourceView::focusInEvent(QFocusEvent* event) {
    QsciScintilla::focusInEvent(event);
    // Gaining focus moves no cursor, so the panes are refreshed here explicitly.
    ReportCaret();
}

void PlainSourceView::ReportCaret() {
    int line = 0, index = 0;
    getCursorPosition(&line, &index);
    StatusBar::SetCaretPosition(line + 1, index + 1);
    StatusBar::SetOverwrite(overwriteMode());
    StatusBar::SetReadOnly(isReadOnly());
}

bool PlainSourceView::HandleCommand(int id) {
    switch (id) {
    case ID_EDIT_UNDO: undo(); return true;
    case ID_EDIT_REDO: redo(); return true;
    case ID_EDIT_CUT: cut(); return true;
    case ID_EDIT_COPY: copy(); return true;
    case ID_EDIT_PASTE: paste(); return true;
    default: return false;
    }
}

// Any id other than the five edit commands gets nullopt, which keeps "not answered here" apart
// from a definite false.
std::optional<bool> PlainSourceView::IsCommandEnabled(int id) {
    switch (id) {
    case ID_EDIT_UNDO: return isUndoAvailable();
    case ID_EDIT_REDO: return isRedoAvailable();
    case ID_EDIT_CUT: return hasSelectedText() && !isReadOnly();
    case ID_EDIT_COPY: return hasSelectedText();
    // Paste needs a writable view and clipboard text that is not empty; clipboard content without
    // text counts as empty.
    case ID_EDIT_PASTE: return !isReadOnly() && !QApplication::clipboard()->text().isEmpty();
    default: return std::nullopt;
    }
}

#include "moc_PlainSourceView.cpp"
