/*
 * Checks the source editor view in one document: lexer styles, both from the free function
 * ColourLine and as stored in the view; the preferences switches; status-bar reports of caret,
 * help, overwrite and prompts; line marks and how they paint; bookmarks; find and replace, called
 * directly and through FindReplaceDialog; the context menu built from CommandTable; editing keys;
 * indentation; 8-bit text and line ends; and printing. Styles are read as numbers with StyleAt and
 * as foreground colours, while marks are read as pixels of a grabbed image. State changes pass
 * through processEvents before the tests read StatusBar's last values.
 */
#include "EditorFixture.h"

#include "editor/FindReplaceDialog.h"
#include "editor/PreferencesDialog.h"
#include "editor/SourceLexer.h"
#include "res/Commands.h"
#include "session/CommandTable.h"

#include <Qsci/qsciprinter.h>

#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontInfo>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <vector>

namespace {

// A run of length cells starting at column, all expected to hold style number colour. It is a
// Scintilla style number, not an RGB value.
struct Span {
    int column;
    int length;
    int colour;
};

// Columns outside every span, such as the blanks between tokens, are not checked.
struct ColourCase {
    const char* line;
    std::vector<Span> spans;
};

// The example lines, one per line of one document, so that nothing may carry
// over from a line to the next.
const ColourCase colourCases[] = {
    {"    mvi a, 0ffh ; load", {{4, 3, 6}, {8, 1, 8}, {9, 1, 2}, {11, 4, 2}, {16, 6, 7}}},
    {"MOV A,B", {{0, 3, 6}, {4, 1, 8}, {5, 1, 2}, {6, 1, 8}}},
    {"mov a,b", {{0, 3, 6}, {4, 1, 8}, {5, 1, 2}, {6, 1, 8}}},
    {".ORG 2000h ; start", {{0, 18, 11}}},
    {".orgx 5", {{0, 7, 13}}},
    {"add_x:", {{0, 3, 6}, {3, 3, 2}}},
    {"main", {{0, 4, 2}}},
    {"in: mov a,m", {{0, 2, 6}, {2, 1, 2}, {4, 3, 6}, {8, 1, 8}, {9, 1, 2}, {10, 1, 8}}},
    {"\tpush psw ; x", {{1, 4, 6}, {6, 3, 8}, {10, 3, 7}}},
    {"12 ; n", {{0, 2, 2}, {3, 3, 7}}},
};

TEST(ColourLine, CutsRunsAndKeepsNothingBetweenLines) {
    // An empty line gives no runs, and neither does any line when the second argument, which
    // switches colouring, is false.
    EXPECT_TRUE(ColourLine("", true).empty());
    EXPECT_TRUE(ColourLine("mov a,b", false).empty());
    // Each run is (start column, style) and lasts until the next run starts. For example, "mov"
    // starts at 0 in style 6 and the next run starts at 4, where "a" takes style 8.
    const std::vector<ColourRun> expected{{0, 6}, {4, 8}, {5, 2}, {6, 8}};
    EXPECT_EQ(ColourLine("mov a,b", true), expected);
    // Blanks before a token take no run of their own.
    const std::vector<ColourRun> indented{{4, 6}, {8, 8}, {9, 2}, {11, 2}, {16, 7}};
    EXPECT_EQ(ColourLine("    mvi a, 0ffh ; load", true), indented);
}

class EditorView : public EditorFixture {};

TEST_F(EditorView, ColoursTheExampleLines) {
    QByteArray text;
    for (const auto& c : colourCases)
        text += QByteArray(c.line) + "\r\n";
    // All example lines go into one document, one per line, and are coloured together. This is
    // what lets StyleAt read each line's styles.
    SetText(text.constData());
    Colourise();
    for (int line = 0; line < static_cast<int>(std::size(colourCases)); ++line) {
        const auto& c = colourCases[line];
        SCOPED_TRACE(c.line);
        for (const Span& s : c.spans)
            for (int i = s.column; i < s.column + s.length; ++i)
                EXPECT_EQ(StyleAt(line, i), s.colour) << "column " << i;
    }
}

TEST_F(EditorView, PreferencesSwitchColouringAndMiniHelpAtOnce) {
    SetText("mov a,b\r\n.org 0\r\n");
    Colourise();
    ASSERT_EQ(StyleAt(0, 0), 6);

    // Edit Preferences through its command, answered like a user would.
    auto answer = [](bool syntax, bool help, bool ok) {
        QTimer::singleShot(0, [=] {
            auto* dlg = qobject_cast<PreferencesDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Edit Preferences"));
            dlg->SyntaxHighlightingBox()->setChecked(syntax);
            dlg->MiniHelpBox()->setChecked(help);
            dlg->Buttons()->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        });
    };
    answer(false, true, true);
    ASSERT_TRUE(view->HandleCommand(ID_EDIT_PREFERENCES));
    EXPECT_FALSE(EditorPreferences::SyntaxHighlighting());
    // With highlighting off, every checked cell of both lines takes style 2. This is the same
    // style the bare word "main" gets in the example table.
    for (int col : {0, 4, 5})
        EXPECT_EQ(StyleAt(0, col), 2) << col;
    EXPECT_EQ(StyleAt(1, 0), 2);

    // Cancel changes nothing.
    answer(true, false, false);
    // ID_PREFERENCES_TOOLBAR opens the same dialog, as the title check inside answer shows.
    ASSERT_TRUE(view->HandleCommand(ID_PREFERENCES_TOOLBAR));
    EXPECT_FALSE(EditorPreferences::SyntaxHighlighting());
    EXPECT_TRUE(EditorPreferences::MiniHelp());

    answer(true, false, true);
    ASSERT_TRUE(view->HandleCommand(ID_EDIT_PREFERENCES));
    EXPECT_EQ(StyleAt(0, 0), 6); // recoloured without waiting for a paint
    EXPECT_EQ(StyleAt(1, 0), 11);
    // With mini help off, even the instruction line yields no help text.
    EXPECT_FALSE(view->GetHelpText(0).has_value());
}

TEST_F(EditorView, CaretPaneAndMiniHelpFollowTheCaret) {
    SetText("    push psw\r\nloop: dcr b\r\nsp\r\n\r\n; mov\r\n");
    // The caret pane counts from one, so column 6 is shown as Col 7.
    view->setCursorPosition(0, 6);
    QApplication::processEvents();
    EXPECT_EQ(StatusBar::LastCaretText(), QStringLiteral("Ln 1, Col 7"));
    EXPECT_EQ(StatusBar::LastStatusText(),
              QStringLiteral("  PUSH Reg-Pair : Push register pair onto stack :  PUSH H, PUSH SP, "
                             "PUSH PSW are valid."));

    // A label before the statement: the statement's help.
    view->setCursorPosition(1, 0);
    QApplication::processEvents();
    EXPECT_TRUE(StatusBar::LastStatusText().contains(QStringLiteral("DCR")));

    // Seeding "kept" shows that an empty line and a comment line leave the status text untouched,
    // while the caret pane still moves.
    StatusBar::SetStatusText(QStringLiteral("kept"));
    for (int line : {3, 4}) {
        view->setCursorPosition(line, 0);
        QApplication::processEvents();
        EXPECT_EQ(StatusBar::LastStatusText(), QStringLiteral("kept")) << line;
    }
    EXPECT_EQ(StatusBar::LastCaretText(), QStringLiteral("Ln 5, Col 1"));

    view->setCursorPosition(2, 1); // a register empties the pane
    QApplication::processEvents();
    EXPECT_EQ(StatusBar::LastStatusText(), QString());

    // Mini help is turned off here. The caret pane keeps updating, but the status text is no
    // longer replaced.
    EditorPreferences::Set(true, false);
    StatusBar::SetStatusText(QStringLiteral("kept"));
    view->setCursorPosition(0, 2);
    QApplication::processEvents();
    EXPECT_EQ(StatusBar::LastStatusText(), QStringLiteral("kept"));
    EXPECT_EQ(StatusBar::LastCaretText(), QStringLiteral("Ln 1, Col 3"));
}

TEST_F(EditorView, OnlyTheActiveViewReportsToTheStatusBar) {
    SetText("mov a,b\r\nhlt\r\n");
    const auto otherView = MakeView();
    SourceEditor& other = *otherView;
    other.show();
    QApplication::processEvents(); // lets the window system settle focus first
    // Activate makes the second view the status bar's reporter.
    other.Activate();
    EXPECT_EQ(StatusBar::Reporter(), &other);
    other.setCursorPosition(1, 2);
    QApplication::processEvents();
    EXPECT_EQ(StatusBar::LastCaretText(), QStringLiteral("Ln 2, Col 3"));
    // A caret move in the inactive first view leaves the caret pane at the other view's position.
    view->setCursorPosition(0, 0);
    QApplication::processEvents();
    EXPECT_EQ(StatusBar::LastCaretText(), QStringLiteral("Ln 2, Col 3"));
}

TEST_F(EditorView, InsertTogglesOverwriteAndTheOvrPane) {
    SetText("abc");
    view->Activate();
    EXPECT_FALSE(StatusBar::LastOverwrite());
    QTest::keyClick(view.get(), Qt::Key_Insert);
    EXPECT_TRUE(view->overwriteMode());
    EXPECT_TRUE(StatusBar::LastOverwrite());
    view->setCursorPosition(0, 0);
    // In overwrite mode, x at column 0 replaces "a", which gives "xbc".
    QTest::keyClicks(view.get(), "x");
    EXPECT_EQ(doc->Text(), QByteArray("xbc"));
    QTest::keyClick(view.get(), Qt::Key_Insert);
    EXPECT_FALSE(StatusBar::LastOverwrite());
}

TEST_F(EditorView, LineMarksFollowTheirRules) {
    SetText("a\r\nb\r\nc\r\nd\r\n");
    view->MarkLine(1, LINE_BREAKPOINT, true);
    view->MarkLine(1, LINE_EXECUTION, true);
    EXPECT_EQ(view->LineFlags(1), LINE_BREAKPOINT | LINE_EXECUTION);

    // Exclusive moves the bit; a value with two bits is ignored.
    view->MarkLine(2, LINE_EXECUTION, true, true);
    EXPECT_EQ(view->LineFlags(1), LINE_BREAKPOINT);
    EXPECT_EQ(view->LineFlags(2), LINE_EXECUTION);
    view->MarkLine(3, LINE_BREAKPOINT | LINE_BREAKPOINT_OFF, true);
    view->MarkLine(1, LINE_BREAKPOINT | LINE_EXECUTION, false);
    EXPECT_EQ(view->LineFlags(3), 0u);
    EXPECT_EQ(view->LineFlags(1), LINE_BREAKPOINT);
    view->MarkLine(1, LINE_BREAKPOINT, false);
    EXPECT_EQ(view->LineFlags(1), 0u);
    view->MarkLine(99, LINE_BREAKPOINT, true); // no such line: nothing
    view->MarkLine(-1, LINE_BREAKPOINT, true);

    // Marks belong to the text: they move with their line and every view of
    // the document sees them.
    view->MarkLine(2, LINE_BREAKPOINT_OFF, true);
    view->setCursorPosition(0, 0);
    view->insert(QStringLiteral("x\r\n"));
    EXPECT_EQ(view->LineFlags(3), LINE_EXECUTION | LINE_BREAKPOINT_OFF);
    EXPECT_EQ(MakeView()->LineFlags(3), LINE_EXECUTION | LINE_BREAKPOINT_OFF);
}

// Colour of the margin picture and of the line background of a line.
struct LineLook {
    QColor margin;
    QColor background;
};

LineLook LookOf(SourceEditor& view, int line) {
    QApplication::processEvents();
    const QImage image = view.grab().toImage();
    const int lineHeight = view.textHeight(line);
    const int y = lineHeight * line + lineHeight / 2;
    return {image.pixelColor(10, y), image.pixelColor(image.width() - 40, y)};
}

TEST_F(EditorView, MarginShowsTheFirstMarkAndLinesTakeTheirColours) {
    SetText("mvi a, 1\r\nmvi b, 2\r\nmvi c, 3\r\nmvi d, 4\r\nmvi e, 5\r\n");
    view->MarkLine(0, LINE_EXECUTION, true);
    view->MarkLine(0, LINE_BREAKPOINT, true);
    view->MarkLine(1, LINE_BREAKPOINT, true);
    view->MarkLine(2, LINE_BREAKPOINT_OFF, true);
    view->MarkLine(3, LINE_BREAKPOINT_OFF, true);
    view->MarkLine(3, LINE_EXECUTION, true);
    // Paper is the background that unmarked lines are expected to keep.
    const QColor base = view->paper();

    const LineLook exec = LookOf(*view, 0);
    EXPECT_EQ(exec.margin, QColor(255, 255, 0)); // arrow wins over the breakpoint
    EXPECT_EQ(exec.background, QColor(0, 128, 0));
    const LineLook bp = LookOf(*view, 1);
    EXPECT_EQ(bp.margin, QColor(160, 0, 0));
    EXPECT_EQ(bp.background, QColor(200, 0, 0));
    const LineLook off = LookOf(*view, 2);
    EXPECT_NE(off.margin, QColor(160, 0, 0)); // hollow: the centre stays empty
    EXPECT_EQ(off.background, base);
    EXPECT_EQ(LookOf(*view, 3).margin, QColor(255, 255, 0));
    EXPECT_EQ(LookOf(*view, 4).background, base);

    // Clearing the execution mark uncovers the breakpoint underneath.
    view->MarkLine(0, LINE_EXECUTION, false);
    EXPECT_EQ(LookOf(*view, 0).margin, QColor(160, 0, 0));
    EXPECT_EQ(LookOf(*view, 0).background, QColor(200, 0, 0));
}

TEST_F(EditorView, BookmarkKeys) {
    SetText("l0\r\nl1\r\nl2\r\nl3\r\nl4\r\nl5\r\n");
    auto caretLine = [this] {
        int line = 0;
        view->CaretPosition(nullptr, &line);
        return line;
    };
    view->setCursorPosition(1, 1);
    QTest::keyClick(view.get(), Qt::Key_F2, Qt::ControlModifier);
    view->setCursorPosition(4, 0);
    QTest::keyClick(view.get(), Qt::Key_F2, Qt::ControlModifier);
    EXPECT_TRUE(view->LineFlags(1) & SourceEditor::LINE_BOOKMARK);

    view->setCursorPosition(2, 0);
    QTest::keyClick(view.get(), Qt::Key_F2);
    EXPECT_EQ(caretLine(), 4);
    QTest::keyClick(view.get(), Qt::Key_F2); // wraps
    EXPECT_EQ(caretLine(), 1);
    QTest::keyClick(view.get(), Qt::Key_F2, Qt::ShiftModifier); // wraps back
    EXPECT_EQ(caretLine(), 4);
    QTest::keyClick(view.get(), Qt::Key_F2, Qt::ShiftModifier);
    EXPECT_EQ(caretLine(), 1);
    QTest::keyClick(view.get(), Qt::Key_F2, Qt::ControlModifier); // toggles off
    EXPECT_FALSE(view->LineFlags(1) & SourceEditor::LINE_BOOKMARK);

    // Numbered bookmarks: one line each, Alt+n goes there.
    view->setCursorPosition(2, 0);
    // A second Ctrl+3 on another line moves numbered bookmark 3 there. Its old line loses the bit.
    QTest::keyClick(view.get(), Qt::Key_3, Qt::ControlModifier);
    view->setCursorPosition(5, 0);
    QTest::keyClick(view.get(), Qt::Key_3, Qt::ControlModifier);
    EXPECT_FALSE(view->LineFlags(2) & SourceEditor::NumberedBookmark(3));
    EXPECT_TRUE(view->LineFlags(5) & SourceEditor::NumberedBookmark(3));
    view->setCursorPosition(0, 0);
    QTest::keyClick(view.get(), Qt::Key_3, Qt::AltModifier);
    EXPECT_EQ(caretLine(), 5);
    QTest::keyClick(view.get(), Qt::Key_3, Qt::ControlModifier); // clears on its line
    EXPECT_EQ(view->LineFlags(5), 0u);
    view->setCursorPosition(0, 0);
    QTest::keyClick(view.get(), Qt::Key_3, Qt::AltModifier); // nowhere to go
    EXPECT_EQ(caretLine(), 0);

    QTest::keyClick(view.get(), Qt::Key_F2, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(view->LineFlags(4), 0u);
    QTest::keyClick(view.get(), Qt::Key_F2);
    EXPECT_EQ(caretLine(), 0);
}

class EditorFind : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        // Saving default options first keeps choices made by earlier tests from reaching Find Next
        // and the dialogs.
        SearchOptions{}.Save();
        SetText("mov a,b\r\nMOV c,d\r\nmovx:\r\nmov e,h\r\n");
    }
    // Start of the selection as (line, index).
    std::pair<int, int> Selected() const {
        // getSelection gives the start line and index, then the end; only the start is returned.
        int l1, i1, l2, i2;
        view->getSelection(&l1, &i1, &l2, &i2);
        return {l1, i1};
    }
};

TEST_F(EditorFind, WholeWordMatchCaseAndF3BothWays) {
    // Collects the message boxes shown while this test runs.
    RecordingMessages messages;
    SearchOptions o;
    o.findText = QStringLiteral("mov");
    o.wholeWord = true;
    o.matchCase = true;
    view->setCursorPosition(0, 1);
    ASSERT_TRUE(view->Find(o));
    EXPECT_EQ(Selected(), std::make_pair(3, 0)); // MOV and movx are skipped
    QTest::keyClick(view.get(), Qt::Key_F3);     // wraps to the top
    EXPECT_EQ(Selected(), std::make_pair(0, 0));
    QTest::keyClick(view.get(), Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), std::make_pair(3, 0));

    o.matchCase = false;
    view->setCursorPosition(0, 1);
    ASSERT_TRUE(view->Find(o));
    EXPECT_EQ(Selected(), std::make_pair(1, 0));
    o.wholeWord = false;
    ASSERT_TRUE(view->Find(o));
    EXPECT_EQ(Selected(), std::make_pair(2, 0));
    EXPECT_TRUE(messages.shown.empty());

    o.findText = QStringLiteral("nowhere");
    // A failed search returns false and shows one message that names the text.
    EXPECT_FALSE(view->Find(o));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("nowhere")));
}

TEST_F(EditorFind, DialogsDriveFindAndReplace) {
    view->setCursorPosition(0, 0);
    // The Find dialog is modeless: HandleCommand returns, and FindDialog gives the open dialog.
    ASSERT_TRUE(view->HandleCommand(ID_EDIT_FIND));
    FindReplaceDialog* find = view->FindDialog();
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(find->WholeWordBox()->text(), QStringLiteral("Match &whole word only"));
    EXPECT_EQ(find->MatchCaseBox()->text(), QStringLiteral("Match &case"));
    find->FindEdit()->setText(QStringLiteral("c,d"));
    find->FindNextButton()->click();
    EXPECT_EQ(view->selectedText(), QStringLiteral("c,d"));

    ASSERT_TRUE(view->HandleCommand(ID_EDIT_REPLACE));
    FindReplaceDialog* replace = view->FindDialog();
    ASSERT_NE(replace, nullptr);
    replace->FindEdit()->setText(QStringLiteral("mov"));
    replace->ReplaceEdit()->setText(QStringLiteral("MVI"));
    replace->WholeWordBox()->setChecked(true);
    replace->ReplaceAllButton()->click();
    // Whole word keeps "movx" intact, and "MOV" is replaced as well, so case was ignored.
    EXPECT_EQ(doc->Text(), QByteArray("MVI a,b\r\nMVI c,d\r\nmovx:\r\nMVI e,h\r\n"));
    view->undo(); // one step undoes the whole replacement
    EXPECT_EQ(doc->Text(), QByteArray("mov a,b\r\nMOV c,d\r\nmovx:\r\nmov e,h\r\n"));

    // Replace: the selected match is replaced, then the next one is found.
    view->setSelection(0, 0, 0, 3);
    replace->ReplaceButton()->click();
    EXPECT_EQ(doc->Text().left(9), QByteArray("MVI a,b\r\n"));
    EXPECT_EQ(Selected(), std::make_pair(1, 0));
}

// Ctrl+H opens Replace; Tab walks the dialog as it is laid out; Replace All
// says how many it replaced and one undo takes them all back.
TEST_F(EditorFind, ReplaceDialogTabsInLayoutOrderAndReportsReplaceAll) {
    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_H, Qt::ControlModifier);
    FindReplaceDialog* replace = view->FindDialog();
    ASSERT_NE(replace, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(replace));
    ASSERT_EQ(QApplication::focusWidget(), replace->FindEdit());
    QTest::keyClicks(replace->FindEdit(), "mov"); // the buttons need something to find

    QStringList order;
    // Eight Tab presses record each focused widget by object name, or by its text when it has
    // none. The two edits are given fixed names because their text property is what was typed into
    // them.
    for (int i = 0; i < 8; ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        order.append(focus->objectName().isEmpty() ? focus->property("text").toString()
                                                   : focus->objectName());
        if (focus == replace->FindEdit()) order.back() = QStringLiteral("find");
        if (focus == replace->ReplaceEdit()) order.back() = QStringLiteral("replace");
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    EXPECT_EQ(order, (QStringList{"find", "replace", "Match &whole word only", "Match &case",
                                  "&Find Next", "&Replace", "Replace &All", "Cancel"}));
    EXPECT_EQ(QApplication::focusWidget(), replace->FindEdit()) << "and round again";

    QTest::keyClick(replace->FindEdit(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), "MVI");
    EXPECT_EQ(replace->ReplaceEdit()->text(), QStringLiteral("MVI"));
    view->setCursorPosition(3, 4); // the replacements move the caret
    // Space on the focused button clicks it.
    QTest::keyClick(replace->ReplaceAllButton(), Qt::Key_Space);
    // All four are replaced, including movx as MVIx, so whole word was off in this dialog.
    EXPECT_EQ(doc->Text(), QByteArray("MVI a,b\r\nMVI c,d\r\nMVIx:\r\nMVI e,h\r\n"));
    view->grab(); // a paint does not cover the count with the caret line's help
    QApplication::processEvents();
    EXPECT_EQ(StatusBar::LastStatusText(), QStringLiteral("4 occurrences replaced"));

    replace->FindEdit()->setText(QStringLiteral("nowhere"));
    replace->ReplaceAllButton()->click();
    // A Replace All that finds nothing reports 0.
    EXPECT_EQ(StatusBar::LastStatusText(), QStringLiteral("0 occurrences replaced"));

    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
    // One Ctrl+Z restores all four, so the empty Replace All added no step of its own.
    EXPECT_EQ(doc->Text(), QByteArray("mov a,b\r\nMOV c,d\r\nmovx:\r\nmov e,h\r\n"));
}

TEST_F(EditorView, ContextMenuEnablesByStateAndRunsTheEditorOperations) {
    SetText("mov a,b");
    QApplication::clipboard()->clear();
    auto items = [this] {
        // Reads the texts, with "-" for separators, and the enable states of a newly made menu.
        std::unique_ptr<QMenu> menu(view->CreateContextMenu());
        QStringList texts;
        QList<bool> enabled;
        for (QAction* a : menu->actions()) {
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
            enabled << a->isEnabled();
        }
        return std::make_pair(texts, enabled);
    };
    auto [texts, enabled] = items();
    EXPECT_EQ(texts,
              QStringList({"Undo", "-", "Cut", "Copy", "Paste", "&Delete", "-", "Select All"}));
    // With nothing to undo, no selection and an empty clipboard, only the separators and Select
    // All are enabled.
    EXPECT_EQ(enabled, QList<bool>({false, true, false, false, false, false, true, true}));

    std::unique_ptr<QMenu> menu(view->CreateContextMenu());
    menu->actions().last()->trigger(); // Select All
    EXPECT_TRUE(view->hasSelectedText());
    QApplication::clipboard()->setText(QStringLiteral("x"));
    std::tie(texts, enabled) = items();
    // After Select All and with text on the clipboard, every item but Undo is on.
    EXPECT_EQ(enabled, QList<bool>({false, true, true, true, true, true, true, true}));

    view->setSelection(0, 4, 0, 7);
    menu.reset(view->CreateContextMenu());
    // Action indices count the separators, so index 5 is Delete.
    menu->actions()[5]->trigger(); // &Delete
    EXPECT_EQ(doc->Text(), QByteArray("mov "));
    std::tie(texts, enabled) = items();
    EXPECT_TRUE(enabled[0]);
    menu.reset(view->CreateContextMenu());
    menu->actions()[0]->trigger(); // Undo
    EXPECT_EQ(doc->Text(), QByteArray("mov a,b"));
}

// The context menu is made from the command table's rows, as every other
// command is: same text, prompt, object name and id; Paste is one undo step.
TEST_F(EditorView, ContextMenuComesFromTheCommandTable) {
    SetText("mov a,b");
    std::unique_ptr<QMenu> menu(view->CreateContextMenu());
    QList<int> ids;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        // IdOf maps each action back to its command id, so the row found must carry the same text
        // and prompt.
        const int id = CommandTable::IdOf(action);
        ids << id;
        const CommandInfo* row = CommandTable::Find(id);
        ASSERT_NE(row, nullptr) << id;
        EXPECT_EQ(action->objectName(), QStringLiteral("cmd%1").arg(id));
        EXPECT_EQ(action->text(), row->text);
        EXPECT_EQ(action->statusTip(), row->prompt);
    }
    EXPECT_EQ(ids, QList<int>({ID_CONTEXT_UNDO, ID_CONTEXT_CUT, ID_CONTEXT_COPY, ID_CONTEXT_PASTE,
                               ID_CONTEXT_DELETE, ID_CONTEXT_SELECT_ALL}));

    // The item chosen shows its prompt until the menu closes.
    view->setSelection(0, 0, 0, 3);
    menu.reset(view->CreateContextMenu());
    menu->popup(view->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get()));
    QTest::keyClick(menu.get(), Qt::Key_Down); // Undo is off: Cut
    EXPECT_EQ(StatusBar::LastPrompt(), CommandTable::Find(ID_CONTEXT_CUT)->prompt);
    QTest::keyClick(menu.get(), Qt::Key_Escape);
    // Escape closes the menu and clears the prompt.
    EXPECT_EQ(StatusBar::LastPrompt(), QString());

    QApplication::clipboard()->setText(QStringLiteral("xy"));
    view->setSelection(0, 4, 0, 7);
    menu.reset(view->CreateContextMenu());
    // Index 4 is Paste, counting the separator at index 1.
    menu->actions()[4]->trigger(); // Paste
    EXPECT_EQ(doc->Text(), QByteArray("mov xy"));
    QTest::keyClicks(view.get(), QStringLiteral("z"));
    menu.reset(view->CreateContextMenu());
    // The typing after the paste undoes on its own. A second undo takes back the paste together
    // with the selection it replaced.
    menu->actions()[0]->trigger(); // Undo: the typing
    EXPECT_EQ(doc->Text(), QByteArray("mov xy"));
    menu.reset(view->CreateContextMenu());
    menu->actions()[0]->trigger(); // Undo: the paste
    EXPECT_EQ(doc->Text(), QByteArray("mov a,b"));
}

TEST_F(EditorView, EditingKeysOfTheEditor) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* after;
    };
    // From "mov a,b" with "a,b" selected, and "xy" on the clipboard.
    const Case cases[] = {
        {"Shift+Delete cuts", Qt::Key_Delete, Qt::ShiftModifier, "mov "},
        {"Shift+Insert pastes", Qt::Key_Insert, Qt::ShiftModifier, "mov xy"},
        {"Ctrl+V pastes", Qt::Key_V, Qt::ControlModifier, "mov xy"},
        {"Delete deletes", Qt::Key_Delete, Qt::NoModifier, "mov "},
        {"Ctrl+A then typing replaces all", Qt::Key_A, Qt::ControlModifier, "z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetText("mov a,b");
        view->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
        QApplication::clipboard()->setText(QStringLiteral("xy"));
        view->setSelection(0, 4, 0, 7);
        QTest::keyClick(view.get(), c.key, c.mods);
        // Ctrl+A only selects; the z typed after it replaces everything.
        if (c.key == Qt::Key_A) QTest::keyClicks(view.get(), "z");
        EXPECT_EQ(doc->Text(), QByteArray(c.after));
        // Alt+Backspace undoes, Ctrl+Y redoes.
        QTest::keyClick(view.get(), Qt::Key_Backspace, Qt::AltModifier);
        EXPECT_EQ(doc->Text(), QByteArray("mov a,b"));
        QTest::keyClick(view.get(), Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(doc->Text(), QByteArray(c.after));
    }
    SetText("mov a,b");
    view->setSelection(0, 0, 0, 3);
    // Ctrl+Insert copies the selection and, unlike a plain Insert, leaves overwrite mode off.
    QTest::keyClick(view.get(), Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("mov"));
    EXPECT_FALSE(view->overwriteMode());
}

TEST_F(EditorView, TabIndentsAndShiftTabUnindentsTheSelection) {
    SetText("mov a,b\r\nhlt\r\nnop");
    view->setSelection(0, 0, 1, 3);
    QTest::keyClick(view.get(), Qt::Key_Tab);
    EXPECT_EQ(doc->Text(), QByteArray("\tmov a,b\r\n\thlt\r\nnop"));
    QTest::keyClick(view.get(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(doc->Text(), QByteArray("mov a,b\r\nhlt\r\nnop"));
}

TEST_F(EditorView, KeepsEightBitTextAndLineEnds) {
    // The file holds byte E9h and bare LF line ends. Opening keeps both, so the Enter typed in the
    // second view adds a bare LF.
    const QByteArray path = WriteSource("latin.85", "; caf\xe9\nmov a,b\n").toLocal8Bit();
    ASSERT_TRUE(doc->OnOpenDocument(QString::fromLocal8Bit(path)));
    const auto second = MakeView();
    second->setCursorPosition(1, 7);
    second->insert(QStringLiteral("\n"));
    EXPECT_EQ(doc->Text(), QByteArray("; caf\xe9\nmov a,b\n\n"));
    EXPECT_EQ(view->LineText(0), QByteArray("; caf\xe9"));

    // A new document keeps DOS line ends whichever view types the Enter.
    doc->OnNewDocument();
    const auto third = MakeView();
    QTest::keyClicks(third.get(), "nop");
    QTest::keyClick(third.get(), Qt::Key_Return);
    EXPECT_EQ(doc->Text(), QByteArray("nop\r\n"));
}

TEST_F(EditorView, PrintsTheSourceToAPrinter) {
    SetText("    .org 2000h\r\nstart: mvi a, 5 ; five\r\n    hlt\r\n");
    const QString pdf = dir.filePath(QStringLiteral("source.pdf"));
    QsciPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    // A positive result from PrintTo and a PDF over 500 bytes show that something was printed.
    EXPECT_GT(view->PrintTo(printer), 0);
    EXPECT_GT(QFileInfo(pdf).size(), 500);

    // Print preview renders through the same path and closes cleanly.
    bool shown = false;
    // The zero-delay timer finds the preview dialog once HandleCommand enters its loop, then
    // closes it. shown stays false if no modal widget appeared.
    QTimer::singleShot(0, [&] {
        if (QWidget* preview = QApplication::activeModalWidget()) {
            shown = true;
            preview->close();
        }
    });
    ASSERT_TRUE(view->HandleCommand(ID_FILE_PRINT_PREVIEW));
    EXPECT_TRUE(shown);
}

// What the view paints, checked without reading glyph pixels (which depend on
// the fonts installed): each token's style gives the scheme's colour, marked
// lines draw their text in white, and their backgrounds fill the line.
TEST_F(EditorView, PaintsTheSchemeColoursAndMarks) {
    SetText("; Orvanta: a first program\r\n"
            "        .org 2000h\r\n"
            "start:  mvi a, 0ffh    ; load\r\n"
            "        mov b, a\r\n"
            "loop:   dcr b\r\n"
            "        jnz loop\r\n"
            "        push psw\r\n"
            "        .bogus 1\r\n"
            "        hlt\r\n");
    view->MarkLine(3, LINE_EXECUTION, true);
    view->MarkLine(4, LINE_BREAKPOINT, true);
    view->MarkLine(5, LINE_BREAKPOINT_OFF, true);
    Colourise();
    QApplication::processEvents();

    // SCI_STYLEGETFORE packs the colour as 0xBBGGRR, red in the low byte, so 0x0000FF comes out as
    // QColor(255, 0, 0).
    auto foreAt = [this](int line, int column) {
        const long rgb = view->SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE,
                                             static_cast<unsigned long>(StyleAt(line, column)));
        return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                      static_cast<int>((rgb >> 16) & 0xFF));
    };
    // Each entry is a cell and the foreground its style must give. For example, both the line-0
    // comment and the trailing "; load" must be grey.
    const struct {
        int line, column;
        QColor colour;
    } tokens[] = {
        {0, 0, QColor(128, 128, 128)}, {1, 8, QColor(0, 128, 192)},    {2, 8, QColor(0, 0, 255)},
        {2, 12, QColor(255, 0, 255)},  {2, 23, QColor(128, 128, 128)}, {6, 13, QColor(255, 0, 255)},
        {7, 8, QColor(255, 0, 0)},     {8, 8, QColor(0, 0, 255)},
    };
    for (const auto& t : tokens)
        EXPECT_EQ(foreAt(t.line, t.column), t.colour) << t.line << ":" << t.column;

    // Text of the execution and breakpoint lines is drawn in white over their
    // background; a disabled breakpoint changes neither.
    auto whiteText = [this](int line) {
        // Reads indicator 8 at column 9 of the line, inside each marked line's text.
        const long pos = view->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line) + 9;
        return view->SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT, 8ul, pos) != 0;
    };
    EXPECT_TRUE(whiteText(3));
    EXPECT_TRUE(whiteText(4));
    EXPECT_FALSE(whiteText(5));
    EXPECT_EQ(LookOf(*view, 3).background, QColor(0, 128, 0));
    EXPECT_EQ(LookOf(*view, 4).background, QColor(200, 0, 0));
    EXPECT_EQ(LookOf(*view, 5).background, view->paper());
}

} // namespace
