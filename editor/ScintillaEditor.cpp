/*
 * Wraps a Scintilla view as the program's source editor: a symbol margin for line marks kept by
 * LineMarks, an optional line-number margin sized to the line count and zoom, find and replace
 * driven by SearchOptions, bookmarks, printing through the session printer, and its own key
 * handling. Text changes are counted from Scintilla's modification notifications, and
 * keyPressEvent compares that count before and after each key to decide where undo steps break.
 * Find and ReplaceAll save the options they use, so FindNext can later repeat them. At most one
 * find dialog exists per editor at a time.
 */
#include "editor/ScintillaEditor.h"

#include "editor/FindReplaceDialog.h"
#include "session/MessageService.h"
#include "session/PrintSetup.h"
#include "session/StatusBar.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qsciprinter.h>

#include <QApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Typing after this long a pause starts a new undo step.
constexpr qint64 UndoPauseMs = 1000;

// Match case and whole word map to Scintilla flags; the direction comes from the order of target
// start and end instead.
int SearchFlags(const SearchOptions& options) {
    return (options.matchCase ? QsciScintillaBase::SCFIND_MATCHCASE : 0) |
           (options.wholeWord ? QsciScintillaBase::SCFIND_WHOLEWORD : 0);
}

} // namespace

// marks_ is bound to this editor for its whole life.
ScintillaEditor::ScintillaEditor(QWidget* parent) : QsciScintilla(parent), marks_(*this) {
    setMarginLineNumbers(0, false);
    // Margin 0 is hidden outright; marks and numbers use their own margins.
    setMarginWidth(0, 0);
    // Line numbers go between the marks and the text, so the mark margin
    // keeps its place at the left edge.
    setMarginType(LineNumberMargin, QsciScintilla::NumberMargin);
    // Mask 0 keeps every marker out of the number margin.
    setMarginMarkerMask(LineNumberMargin, 0);
    setMarginSensitivity(LineNumberMargin, false);
    setMarginType(MarkMargin, QsciScintilla::SymbolMargin);
    setMarginWidth(MarkMargin, 20);
    setMarginSensitivity(MarkMargin, false);
    // Only the mark pictures appear in this margin.
    setMarginMarkerMask(MarkMargin, LineMarks::MarginMask());
    // Four pixels of padding between the margins and the text.
    SendScintilla(SCI_SETMARGINLEFT, 0, 4L);
    marks_.Define();
    setCaretLineVisible(true);
    // Ctrl+L cut the line without a word; Ctrl+G is Go to Line instead.
    if (QsciCommand* cut = standardCommands()->find(QsciCommand::LineCut)) cut->setKey(0);
    // Ctrl+T runs the tests instead of swapping two lines.
    if (QsciCommand* swap = standardCommands()->find(QsciCommand::LineTranspose)) swap->setKey(0);

    // Counts only insertions and deletions; style or marker changes leave the counter alone, so
    // keyPressEvent sees a change only when text really changed.
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this, [this](int, int mtype) {
        if (mtype & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT)) ++textChanges_;
    });
    // New lines may need another digit, and zoom changes the digit width, so both resize the
    // number margin.
    connect(this, &QsciScintilla::linesChanged, this, [this] { ApplyLineNumbers(); });
    connect(this, &QsciScintillaBase::SCN_ZOOM, this, [this] { ApplyLineNumbers(); });
}

ScintillaEditor::~ScintillaEditor() {
    // The dialog may already have deleted itself on close; only one still open is deleted here.
    if (findDialog_) delete findDialog_;
}

void ScintillaEditor::SetStatusText(const QString& text) {
    StatusBar::SetStatusText(text);
}

// ---------------------------------------------------------------------------
// Lines, marks and the caret

int ScintillaEditor::LineCount() const {
    return lines();
}

QByteArray ScintillaEditor::LineText(int line) const {
    // Lines out of range give an empty array.
    if (line < 0 || line >= lines()) return {};
    auto* self = const_cast<ScintillaEditor*>(this);
    const long start = self->SendScintilla(SCI_POSITIONFROMLINE, line);
    const long end = self->SendScintilla(SCI_GETLINEENDPOSITION, line);
    // One byte more than the line for the terminating NUL that SCI_GETTEXTRANGE writes; resize
    // then drops it. Example: a 5-byte line gets a 6-byte buffer, then ends at 5.
    QByteArray text(static_cast<int>(end - start) + 1, '\0');
    if (end > start) self->SendScintilla(SCI_GETTEXTRANGE, start, end, text.data());
    text.resize(static_cast<int>(end - start));
    return text;
}

std::uint32_t ScintillaEditor::LineFlags(int line) const {
    return marks_.Word(line);
}

void ScintillaEditor::MarkLine(int line, std::uint32_t mark, bool on, bool exclusive) {
    // Notifies only for setting one bit of the word on an existing line, the same case Mark
    // accepts, and does so before the mark is applied.
    if (on && (mark & LineMark::WordMask) && !(mark & (mark - 1)) && line >= 0 && line < lines())
        LineMarked(mark);
    marks_.Mark(line, mark, on, exclusive);
}

void ScintillaEditor::CaretPosition(int* column, int* line) const {
    int l = 0, index = 0;
    getCursorPosition(&l, &index);
    // Either pointer may be null to skip that value.
    if (column) *column = index;
    if (line) *line = l;
}

// The line's end without its line ending, as a byte position.
int ScintillaEditor::LineEndPosition(int line) const {
    return static_cast<int>(
        const_cast<ScintillaEditor*>(this)->SendScintilla(SCI_GETLINEENDPOSITION, line));
}

void ScintillaEditor::MoveCaret(int column, int line) {
    // An editor with no lines has nowhere to put the caret.
    if (lines() == 0) return;
    // Lines out of range snap to the first or the last line.
    line = std::clamp(line, 0, lines() - 1);
    const long start = SendScintilla(SCI_POSITIONFROMLINE, line);
    const long end = LineEndPosition(line);
    long pos = start;
    // Column counts characters, not bytes: each SCI_POSITIONAFTER step skips one whole character,
    // and the walk stops at line end, so column 10 on a 3-character line lands at its end.
    for (int i = 0; i < column && pos < end; ++i)
        pos = SendScintilla(SCI_POSITIONAFTER, pos);
    SendScintilla(SCI_GOTOPOS, std::min(pos, end));
    SendScintilla(SCI_SCROLLCARET);
}

void ScintillaEditor::GoToLine() {
    int line = 0;
    CaretPosition(nullptr, &line);
    // At least 1, so the range and the label stay valid for an empty document.
    const int count = std::max(1, LineCount());
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("goToLine"));
    dialog.setWindowTitle(QStringLiteral("Go to Line"));
    dialog.setInputMode(QInputDialog::IntInput);
    dialog.setLabelText(QStringLiteral("Line number (1 - %1):").arg(count));
    dialog.setIntRange(1, count);
    // Shown 1-based; the caret's line is 0-based.
    dialog.setIntValue(line + 1);
    if (dialog.exec() != QDialog::Accepted) return;
    // Back to a 0-based line, at column 0.
    MoveCaret(0, dialog.intValue() - 1);
    setFocus();
}

// ---------------------------------------------------------------------------
// Line numbers and zoom

void ScintillaEditor::ShowLineNumbers(bool on) {
    lineNumbers_ = on;
    ApplyLineNumbers();
}

// The margin is as wide as the last line's number (three digits at least)
// at the current zoom.
void ScintillaEditor::ApplyLineNumbers() {
    // Off means zero width, which hides the margin.
    if (!lineNumbers_) {
        setMarginWidth(LineNumberMargin, 0);
        return;
    }
    // Digits of the last line number, at least 3. Example: 1234 lines gives 4.
    const int digits = std::max(3, static_cast<int>(QString::number(std::max(1, lines())).size()));
    // One more digit than needed as spare room, e.g. "99999" for 1234 lines, measured in the
    // line-number style so the current zoom is included.
    const QByteArray sample = QByteArray(digits + 1, '9');
    const int width = static_cast<int>(SendScintilla(
        SCI_TEXTWIDTH, static_cast<unsigned long>(STYLE_LINENUMBER), sample.constData()));
    // Four extra pixels for spacing.
    setMarginWidth(LineNumberMargin, width + 4);
}

void ScintillaEditor::wheelEvent(QWheelEvent* e) {
    // Ctrl+wheel zooms one step per event whatever the size of the delta; a zero vertical delta
    // changes nothing but is still consumed.
    if (e->modifiers() & Qt::ControlModifier) {
        const int delta = e->angleDelta().y();
        if (delta > 0)
            zoomIn();
        else if (delta < 0)
            zoomOut();
        e->accept();
        return;
    }
    QsciScintilla::wheelEvent(e);
}

// ---------------------------------------------------------------------------
// Find and replace

bool ScintillaEditor::SearchFrom(long from, long to, const QByteArray& needle, int flags,
                                 bool select) {
    // With from greater than to, Scintilla searches backward, which is how Find searches up.
    SendScintilla(SCI_SETSEARCHFLAGS, flags);
    SendScintilla(SCI_SETTARGETSTART, from);
    SendScintilla(SCI_SETTARGETEND, to);
    // The match stays as the target, so callers can read SCI_GETTARGETSTART and SCI_GETTARGETEND
    // afterwards.
    const long found = SendScintilla(SCI_SEARCHINTARGET, needle.size(), needle.constData());
    if (found < 0) return false;
    // Only a visible search selects and scrolls; ReplaceCurrent and ReplaceAll search without
    // moving the selection.
    if (select) {
        const long end = SendScintilla(SCI_GETTARGETEND);
        SendScintilla(SCI_SETSEL, found, end);
        SendScintilla(SCI_SCROLLCARET);
    }
    return true;
}

bool ScintillaEditor::Find(const SearchOptions& options) {
    if (options.findText.isEmpty()) return false;
    // Saved before searching, so even a failed search becomes what F3 repeats.
    options.Save();
    // Converted to the document's encoding, since Scintilla searches bytes.
    const QByteArray needle = textAsBytes(options.findText);
    const int flags = SearchFlags(options);
    const long length = SendScintilla(SCI_GETLENGTH);
    const long selStart = SendScintilla(SCI_GETSELECTIONSTART);
    const long selEnd = SendScintilla(SCI_GETSELECTIONEND);
    // Searches from the selection's far side to the document end, then wraps to the start;
    // backward mirrors this. Example: in "ab ab" with the second ab (3..5) selected, forward finds
    // nothing in 5..5, then finds 0..2.
    bool found = options.forward ? SearchFrom(selEnd, length, needle, flags, true) ||
                                       SearchFrom(0, selEnd, needle, flags, true)
                                 : SearchFrom(selStart, 0, needle, flags, true) ||
                                       SearchFrom(length, selStart, needle, flags, true);
    // No match in either half means none anywhere, and the user is told so.
    if (!found) {
        Messages::Show(this, QMessageBox::Information, QStringLiteral("Orvanta"),
                       QStringLiteral("Cannot find the string '%1'.").arg(options.findText));
    }
    return found;
}

// Replaces only when the current selection is exactly a match, then moves on to the next match
// with Find.
bool ScintillaEditor::ReplaceCurrent(const SearchOptions& options) {
    if (options.findText.isEmpty()) return false;
    const QByteArray needle = textAsBytes(options.findText);
    const int flags = SearchFlags(options);
    const long selStart = SendScintilla(SCI_GETSELECTIONSTART);
    const long selEnd = SendScintilla(SCI_GETSELECTIONEND);
    // Replace only when the selection is itself a match.
    if (selEnd > selStart && SearchFrom(selStart, selEnd, needle, flags, false) &&
        SendScintilla(SCI_GETTARGETSTART) == selStart &&
        SendScintilla(SCI_GETTARGETEND) == selEnd) {
        const QByteArray replacement = textAsBytes(options.replaceText);
        beginUndoAction(); // each replacement is an undo step of its own
        SendScintilla(SCI_REPLACETARGET, replacement.size(), replacement.constData());
        endUndoAction();
        // Selects the new text, so the next forward Find starts after it and cannot match inside
        // it.
        SendScintilla(SCI_SETSEL, selStart, selStart + replacement.size());
    }
    // Find saves the options and searches on from the selection, so a Replace whose selection is
    // not a match only finds the next match.
    return Find(options);
}

int ScintillaEditor::ReplaceAll(const SearchOptions& options) {
    if (options.findText.isEmpty()) return 0;
    options.Save();
    const QByteArray needle = textAsBytes(options.findText);
    const QByteArray replacement = textAsBytes(options.replaceText);
    const int flags = SearchFlags(options);
    int count = 0;
    long from = 0;
    // All the replacements form one undo step.
    beginUndoAction();
    // The length is reread on every pass because each replacement changes it.
    while (SearchFrom(from, SendScintilla(SCI_GETLENGTH), needle, flags, false)) {
        SendScintilla(SCI_REPLACETARGET, replacement.size(), replacement.constData());
        // The next search starts after the inserted text, so a replacement that contains the
        // needle is not matched again. Example: a to aa in "aa" replaces at 0 and at 2, count 2,
        // giving "aaaa".
        from = SendScintilla(SCI_GETTARGETEND);
        ++count;
    }
    endUndoAction();
    // The caret pane and mini help follow the caret when the view next
    // paints; bring them up to date now so that they do not cover the count.
    emit SCN_UPDATEUI(SC_UPDATE_CONTENT | SC_UPDATE_SELECTION);
    // The count goes to the status bar rather than to a message box.
    SetStatusText(QStringLiteral("%1 occurrences replaced").arg(count));
    return count;
}

void ScintillaEditor::FindNext(bool forward) {
    // Uses the options kept for this session, not the dialog's fields.
    SearchOptions options = SearchOptions::Load();
    // With nothing to search for, the Find dialog opens instead.
    if (options.findText.isEmpty()) {
        ShowFindDialog(false);
        return;
    }
    // Only the direction comes from the caller.
    options.forward = forward;
    Find(options);
}

FindReplaceDialog* ScintillaEditor::FindDialog() const {
    return findDialog_.data();
}

void ScintillaEditor::ShowFindDialog(bool replace) {
    // Any open dialog is replaced, so Find and Replace are never open together for one editor.
    if (findDialog_) delete findDialog_;
    findDialog_ = new FindReplaceDialog(this, replace);
    // Closing the dialog deletes it.
    findDialog_->setAttribute(Qt::WA_DeleteOnClose);
    // A single-line selection becomes the search text, replacing the one loaded from the options.
    if (hasSelectedText() && !selectedText().contains(QLatin1Char('\n')))
        findDialog_->FindEdit()->setText(selectedText());
    // raise and activateWindow bring it forward even when another window is on top.
    findDialog_->show();
    findDialog_->raise();
    findDialog_->activateWindow();
}

// ---------------------------------------------------------------------------
// Bookmarks

void ScintillaEditor::ToggleBookmark() {
    int line = 0;
    CaretPosition(nullptr, &line);
    // Turns the plain bookmark off if the caret line has it, and on otherwise.
    MarkLine(line, LINE_BOOKMARK, !(LineFlags(line) & LINE_BOOKMARK));
}

void ScintillaEditor::NextBookmark() {
    int line = 0;
    CaretPosition(nullptr, &line);
    // Searches below the caret line, then wraps to the top; if the caret line holds the only
    // bookmark, the caret goes to the start of that same line.
    int found = marks_.Next(line + 1, LINE_BOOKMARK);
    if (found < 0) found = marks_.Next(0, LINE_BOOKMARK);
    if (found >= 0) MoveCaret(0, found);
}

void ScintillaEditor::PreviousBookmark() {
    int line = 0;
    CaretPosition(nullptr, &line);
    // Searches above the caret line, then wraps to the last line; on the first line the first
    // search is skipped.
    int found = line > 0 ? marks_.Previous(line - 1, LINE_BOOKMARK) : -1;
    if (found < 0) found = marks_.Previous(lines() - 1, LINE_BOOKMARK);
    if (found >= 0) MoveCaret(0, found);
}

void ScintillaEditor::ClearAllBookmarks() {
    // Only the plain bookmark bit is cleared; numbered bookmarks stay.
    marks_.ClearEverywhere(LINE_BOOKMARK);
}

void ScintillaEditor::ToggleNumberedBookmark(int n) {
    // Only numbers 0 to 9 exist.
    if (n < 0 || n > 9) return;
    int line = 0;
    CaretPosition(nullptr, &line);
    const std::uint32_t bit = NumberedBookmark(n);
    // Exclusive, so setting a number takes it from whichever line had it.
    MarkLine(line, bit, !(LineFlags(line) & bit), true);
}

void ScintillaEditor::GoToNumberedBookmark(int n) {
    if (n < 0 || n > 9) return;
    // A numbered bookmark sits on at most one line, so the first line found is it.
    const int found = marks_.Next(0, NumberedBookmark(n));
    if (found >= 0) MoveCaret(0, found);
}

// ---------------------------------------------------------------------------
// Printing

int ScintillaEditor::PrintTo(QsciPrinter& printer) {
    // Page size, orientation and margins are the printer's (Print Setup).
    printer.setWrapMode(QsciScintilla::WrapWord);
    // Print in the colours the user sees, but on white paper.
    printer.setMagnification(0);
    return printer.printRange(this);
}

// Returns the Print Setup printer when one exists, otherwise own with defaults applied; own
// belongs to the caller, so the reference is valid only while own lives.
QsciPrinter& ScintillaEditor::SessionPrinter(QsciPrinter& own) {
    QsciPrinter* printer = PrintSetup::Printer();
    if (!printer) {
        PrintSetup::ApplyDefaults(own);
        printer = &own;
    }
    // The document name, when PrintName gives one, titles the print job.
    if (const std::optional<QString> name = PrintName()) printer->setDocName(*name);
    return *printer;
}

void ScintillaEditor::Print() {
    QsciPrinter own(QPrinter::HighResolution);
    QsciPrinter* printer = &SessionPrinter(own);
    QPrintDialog dialog(printer, this);
    // Only an accepted dialog prints, using the settings chosen in it.
    if (dialog.exec() == QDialog::Accepted) PrintTo(*printer);
}

void ScintillaEditor::PrintPreview() {
    QsciPrinter own(QPrinter::HighResolution);
    QsciPrinter* printer = &SessionPrinter(own);
    QPrintPreviewDialog preview(printer, this);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this, printer](QPrinter*) { PrintTo(*printer); });
    // The preview's lambda prints to printer, which stays valid because own and the preview both
    // live until exec returns.
    preview.exec();
}

// ---------------------------------------------------------------------------
// Keys of the editor's own table

void ScintillaEditor::keyPressEvent(QKeyEvent* e) {
    // Only Shift, Ctrl and Alt count, so keypad or other flags do not spoil the equality tests
    // below.
    const auto mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const int key = e->key();
    // Ctrl+F2 toggles, F2 goes to the next, Shift+F2 to the previous, Ctrl+Shift+F2 clears all;
    // any other F2 chord goes to Scintilla.
    if (key == Qt::Key_F2) {
        if (mods == Qt::ControlModifier)
            ToggleBookmark();
        else if (mods == Qt::NoModifier)
            NextBookmark();
        else if (mods == Qt::ShiftModifier)
            PreviousBookmark();
        else if (mods == (Qt::ControlModifier | Qt::ShiftModifier))
            ClearAllBookmarks();
        else
            return QsciScintilla::keyPressEvent(e);
        e->accept();
        return;
    }
    // F3 searches forward, Shift+F3 backward.
    if (key == Qt::Key_F3 && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
        FindNext(mods == Qt::NoModifier);
        e->accept();
        return;
    }
    // Zoom: Ctrl with + (also = and the keypad's +), - and the keypad's 0 or /;
    // Ctrl with the main keyboard's 0 stays numbered bookmark 0.
    if (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        // Ctrl+Shift is accepted too, since + often needs Shift.
        const bool keypad = e->modifiers() & Qt::KeypadModifier;
        if (key == Qt::Key_Plus || key == Qt::Key_Equal) {
            zoomIn();
            e->accept();
            return;
        }
        if (key == Qt::Key_Minus || key == Qt::Key_Underscore) {
            zoomOut();
            e->accept();
            return;
        }
        // Tested before the numbered bookmarks, so Ctrl with the keypad's 0 resets the zoom
        // instead of toggling bookmark 0.
        if (keypad && (key == Qt::Key_0 || key == Qt::Key_Slash)) {
            zoomTo(0);
            e->accept();
            return;
        }
    }
    // Ctrl+digit toggles and Alt+digit goes to that numbered bookmark; e.g. Ctrl+3 gives n = 3.
    if (key >= Qt::Key_0 && key <= Qt::Key_9 &&
        (mods == Qt::ControlModifier || mods == Qt::AltModifier)) {
        if (mods == Qt::ControlModifier)
            ToggleNumberedBookmark(key - Qt::Key_0);
        else
            GoToNumberedBookmark(key - Qt::Key_0);
        e->accept();
        return;
    }
    // Ctrl+H and Ctrl+R both open Replace.
    if ((key == Qt::Key_H || key == Qt::Key_R) && mods == Qt::ControlModifier) {
        ShowFindDialog(true);
        e->accept();
        return;
    }
    if (key == Qt::Key_F && mods == Qt::ControlModifier) {
        ShowFindDialog(false);
        e->accept();
        return;
    }
    // An Alt chord is a menu's or a command's, never text: one nobody took
    // goes on to the window unanswered.
    if ((mods & Qt::AltModifier) && !(mods & Qt::ControlModifier) && !e->text().isEmpty() &&
        e->text().at(0).isPrint()) {
        // Ignored so that the event goes on to the parent.
        e->ignore();
        return;
    }
    // Undo steps as people expect them: a new line, typing somewhere else
    // and typing after a pause each start a new step.
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // A key counts as typing when it has text or is Backspace or Delete, and has neither Ctrl nor
    // Alt.
    const bool typing = !(mods & (Qt::ControlModifier | Qt::AltModifier)) &&
                        (!e->text().isEmpty() || key == Qt::Key_Backspace || key == Qt::Key_Delete);
    const std::uint64_t changesBefore = textChanges_;
    // A new step starts on Enter, when the caret is not where the last typed key left it, before
    // the first typed key, or after a pause over UndoPauseMs. Example: "a" then "b" within a
    // second at the next position stay one step.
    if (typing && (enter || SendScintilla(SCI_GETCURRENTPOS) != lastTypedPos_ ||
                   !lastTyped_.isValid() || lastTyped_.elapsed() > UndoPauseMs))
        BreakUndoStep();
    QsciScintilla::keyPressEvent(e);
    // Only keys that changed text update the record; caret moves alone do not, so typing after
    // moving the caret meets a different position and breaks the step.
    if (textChanges_ != changesBefore) {
        // A change by a key that is not typing stores -1, which no caret position matches, so the
        // next typed key starts a new step.
        lastTypedPos_ = typing ? SendScintilla(SCI_GETCURRENTPOS) : -1;
        lastTyped_.start();
    }
}

void ScintillaEditor::BreakUndoStep() {
    // An empty group closes the step that typing would extend.
    SendScintilla(SCI_BEGINUNDOACTION);
    SendScintilla(SCI_ENDUNDOACTION);
}
