// The edit commands of the command table and the context menu made from its
// rows, each action triggering the editor's slot.
#include "editor/ScintillaEditor.h"

#include "res/Commands.h"
#include "session/CommandTable.h"
#include "session/StatusBar.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>

namespace {

// The clipboard may hold no data object, so a null one counts as no text.
bool ClipboardHasText() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && data->hasText();
}

} // namespace

// Undo steps are broken on both sides, so the paste is a step of its own and is not merged with
// typing before or after it.
void ScintillaEditor::PasteAsStep() {
    BreakUndoStep();
    paste();
    BreakUndoStep();
}

// A wrapper without arguments, so that it fits the void() member pointer that the context menu's
// add helper takes.
void ScintillaEditor::SelectAllText() {
    selectAll(true);
}

// Each item is built from the command table, enabled by IsCommandEnabled at the moment the menu is
// made, and triggers a slot of this editor; the menu is a child of the editor.
QMenu* ScintillaEditor::CreateContextMenu() {
    auto* menu = new QMenu(this);
    auto add = [this, menu](int id, void (ScintillaEditor::*slot)()) {
        QAction* action = CommandTable::MakeAction(id, menu);
        // Ids that IsCommandEnabled does not know come out disabled.
        action->setEnabled(IsCommandEnabled(id).value_or(false));
        connect(action, &QAction::triggered, this, slot);
        menu->addAction(action);
    };
    add(ID_CONTEXT_UNDO, &ScintillaEditor::undo);
    menu->addSeparator();
    add(ID_CONTEXT_CUT, &ScintillaEditor::cut);
    add(ID_CONTEXT_COPY, &ScintillaEditor::copy);
    // Paste goes through PasteAsStep, so menu paste and keyboard paste group undo the same way.
    add(ID_CONTEXT_PASTE, &ScintillaEditor::PasteAsStep);
    add(ID_CONTEXT_DELETE, &ScintillaEditor::removeSelectedText);
    menu->addSeparator();
    add(ID_CONTEXT_SELECT_ALL, &ScintillaEditor::SelectAllText);
    // The prompt of the item under the pointer, as the main window's menus
    // show theirs.
    connect(menu, &QMenu::hovered, menu,
            [](QAction* action) { StatusBar::SetPrompt(action->statusTip()); });
    // Clears the prompt when the menu closes, so it does not outlive the menu.
    connect(menu, &QMenu::aboutToHide, menu, [] { StatusBar::SetPrompt(QString()); });
    return menu;
}

void ScintillaEditor::contextMenuEvent(QContextMenuEvent* e) {
    QMenu* menu = nullptr;
    int margins = 0;
    // Sums the widths of margins 0 through LineNumberMargin, giving the x where the text starts; a
    // click left of it lands in the margins.
    for (int m = 0; m <= LineNumberMargin; ++m)
        margins += marginWidth(m);
    // A menu opened from the keyboard always gets the text menu, since its position is not a
    // pointer location.
    if (e->reason() != QContextMenuEvent::Keyboard && e->pos().x() < margins) {
        // The point is taken at the text's left edge and the pointer's height, so the position
        // found lies on the clicked row.
        const long pos = SendScintilla(SCI_POSITIONFROMPOINT, static_cast<unsigned long>(margins),
                                       static_cast<long>(e->pos().y()));
        menu = CreateMarginMenu(static_cast<int>(SendScintilla(SCI_LINEFROMPOSITION, pos)));
    }
    // Also the fallback when CreateMarginMenu returns no menu for that line.
    if (menu == nullptr) menu = CreateContextMenu();
    // Every popup deletes itself after it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPoint at = e->globalPos();
    // From the keyboard the menu opens at the caret, mapped from viewport to screen coordinates.
    if (e->reason() == QContextMenuEvent::Keyboard) {
        const long pos = SendScintilla(SCI_GETCURRENTPOS);
        at = viewport()->mapToGlobal(
            QPoint(static_cast<int>(SendScintilla(SCI_POINTXFROMPOSITION, 0, pos)),
                   static_cast<int>(SendScintilla(SCI_POINTYFROMPOSITION, 0, pos))));
    }
    menu->popup(at);
    e->accept();
}

// ---------------------------------------------------------------------------
// Commands

bool ScintillaEditor::HandleCommand(int id) {
    // Returns true for each id handled here and false for any other; Repeat searches forward and
    // Find Previous backward, both with the saved options.
    switch (id) {
    case ID_EDIT_UNDO:
        undo();
        return true;
    case ID_EDIT_REDO:
        redo();
        return true;
    case ID_EDIT_CUT:
        cut();
        return true;
    case ID_EDIT_COPY:
        copy();
        return true;
    case ID_EDIT_PASTE:
        PasteAsStep();
        return true;
    case ID_EDIT_SELECT_ALL:
        SelectAllText();
        return true;
    case ID_EDIT_GOTO_LINE:
        GoToLine();
        return true;
    case ID_EDIT_FIND:
        ShowFindDialog(false);
        return true;
    case ID_EDIT_REPLACE:
        ShowFindDialog(true);
        return true;
    case ID_EDIT_REPEAT:
        FindNext(true);
        return true;
    case ID_EDIT_FIND_PREVIOUS:
        FindNext(false);
        return true;
    case ID_FILE_PRINT:
        Print();
        return true;
    case ID_FILE_PRINT_PREVIEW:
        PrintPreview();
        return true;
    case ID_EDIT_TOGGLE_BOOKMARK:
        ToggleBookmark();
        return true;
    case ID_EDIT_NEXT_BOOKMARK:
        NextBookmark();
        return true;
    case ID_EDIT_PREV_BOOKMARK:
        PreviousBookmark();
        return true;
    case ID_EDIT_CLEAR_ALL_BOOKMARKS:
        ClearAllBookmarks();
        return true;
    default:
        return false;
    }
}

// Edit and context ids share rules; commands that always work return true, and nullopt means the
// id is not one of this editor's.
std::optional<bool> ScintillaEditor::IsCommandEnabled(int id) {
    switch (id) {
    case ID_EDIT_UNDO:
    case ID_CONTEXT_UNDO:
        return isUndoAvailable();
    case ID_EDIT_REDO:
        return isRedoAvailable();
    case ID_EDIT_CUT:
    case ID_CONTEXT_CUT:
    case ID_EDIT_COPY:
    case ID_CONTEXT_COPY:
    case ID_CONTEXT_DELETE:
        return hasSelectedText();
    case ID_EDIT_PASTE:
    case ID_CONTEXT_PASTE:
        return ClipboardHasText();
    case ID_CONTEXT_SELECT_ALL:
    case ID_EDIT_SELECT_ALL:
    case ID_EDIT_GOTO_LINE:
    case ID_EDIT_FIND:
    case ID_EDIT_REPLACE:
    case ID_EDIT_REPEAT:
    case ID_EDIT_FIND_PREVIOUS:
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_PREVIEW:
    case ID_EDIT_TOGGLE_BOOKMARK:
    case ID_EDIT_NEXT_BOOKMARK:
    case ID_EDIT_PREV_BOOKMARK:
    case ID_EDIT_CLEAR_ALL_BOOKMARKS:
        return true;
    default:
        return std::nullopt;
    }
}
