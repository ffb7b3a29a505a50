// Conditional breakpoints from the editor's margin and the Breakpoints
// dialog, and the Watches panel.
#include "InstructionTestSupport.h"

#include "editor/BreakpointConditionDialog.h"
#include "editor/BreakpointsDialog.h"
#include "res/Commands.h"
#include "simulator/WatchPanel.h"
#include "tests/ui/WaitFor.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

namespace {

// 0-based lines.
const QByteArray program = "        .org 2000h\r\n"    // 0
                           "start:  mvi a, 5\r\n"      // 1: 0x2000
                           "        lxi h, data\r\n"   // 2: 0x2002
                           "loop:   dcr a\r\n"         // 3: 0x2005
                           "        jnz loop\r\n"      // 4: 0x2006
                           "        hlt\r\n"           // 5: 0x2009
                           "data:   db 41h, 0FEh\r\n"; // 6: 0x200A

// Fixture for breakpoint conditions on the 0-based program above. Each test calls OpenAndBuild
// first, which writes cond.85, opens it into doc and builds it before anything else is touched.
class Conditions : public InstructionFixture {
protected:
    void OpenAndBuild() {
        path = WriteSource(QStringLiteral("cond.85"), program);
        ASSERT_TRUE(doc->OnOpenDocument(path));
        // The build runs with simulatorOpen cleared, and any simulator it starts is closed
        // afterwards. Setting the flag back then lets breakpoint and run calls act as if the
        // window were open.
        doc->simulatorOpen = false;
        ASSERT_TRUE(view->HandleCommand(ID_BUILD_F7));
        CloseSimulator();
        doc->simulatorOpen = true; // these tests stand in for the window
    }
    // A right click in the mark margin beside line: the margin's menu.
    QMenu* MarginMenu(int line) {
        // The y of the line's first character in viewport pixels, plus 2 so the click falls inside
        // the line rather than on its top edge. The x is the middle of margin 1.
        const long pos = view->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
        const int y = static_cast<int>(
                          view->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, pos)) +
                      2;
        const QPoint at(view->marginWidth(1) / 2 /* the mark margin */, y);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &event);
        // The margin's menu is expected to be the active popup once the event has been delivered;
        // the result is nullptr when no menu opened.
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    QAction* MenuAction(QMenu* menu, const char* name) {
        for (QAction* a : menu->actions())
            if (a->objectName() == QLatin1String(name)) return a;
        return nullptr;
    }
    // Linear search of the document's breakpoints by address; returns nullptr when no breakpoint
    // sits at that address.
    const BreakpointEntry* EntryAt(std::uint16_t address) const {
        for (const BreakpointEntry& e : doc->Breakpoints())
            if (e.address == address) return &e;
        return nullptr;
    }
    void RunToStop() {
        // Run starts the machine and Join waits until it stops, so that PC and the registers can
        // then be read directly.
        ASSERT_TRUE(doc->RunControl().Run());
        doc->RunControl().Join();
    }
    QString path;
};

TEST_F(Conditions, MarginMenuGivesALineABreakpointWithACondition) {
    OpenAndBuild();
    QMenu* menu = MarginMenu(3);
    ASSERT_NE(menu, nullptr);
    QAction* condition = MenuAction(menu, "marginBreakpointCondition");
    ASSERT_NE(condition, nullptr);
    EXPECT_EQ(MenuAction(menu, "marginToggleBreakpoint")->text(),
              QStringLiteral("Insert &Breakpoint"));
    int shown = 0;
    // The handler is registered before the trigger that opens the dialog modally, and runs inside
    // that modal loop.
    WhenModal<BreakpointConditionDialog>([&](BreakpointConditionDialog* d) {
        ++shown;
        // A text that is no condition keeps the dialog open and names the column.
        d->ConditionEdit()->setText(QStringLiteral("A == NOWHERE"));
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
        EXPECT_TRUE(d->isVisible());
        // The column is 1-based: in "A == NOWHERE" the bad name starts at column 6, and the
        // 0-based cursor 5 sits at its first letter.
        EXPECT_EQ(d->Error()->text(), QStringLiteral("Column 6: Unknown name <NOWHERE>"));
        EXPECT_EQ(d->ConditionEdit()->cursorPosition(), 5);
        d->ConditionEdit()->setText(QStringLiteral("A == 2"));
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
    });
    condition->trigger();
    menu->close();
    // Polls rather than checking once, letting the event loop run until the condition text reaches
    // the document.
    ASSERT_TRUE(WaitFor([&] { return doc->ConditionOfLine(3).text == QLatin1String("A == 2"); }));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(view->LineFlags(3) & LINE_BREAKPOINT, LINE_BREAKPOINT);
    EXPECT_EQ(doc->ConditionOfLine(3).text, QStringLiteral("A == 2"));
    const BreakpointEntry* e = EntryAt(0x2005);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->condition);
    EXPECT_EQ(e->condition->Text(), "A == 2");

    // The run stops only where the condition holds.
    RunToStop();
    // On each arrival at 2005h, before DCR runs, A is 5, 4, 3 and then 2, so the stop comes on the
    // fourth arrival, with A = 2.
    EXPECT_EQ(M().PC, 0x2005);
    EXPECT_EQ(M().A, 2);

    // The menu now removes the breakpoint, and its condition with it.
    menu = MarginMenu(3);
    ASSERT_NE(menu, nullptr);
    QAction* toggle = MenuAction(menu, "marginToggleBreakpoint");
    EXPECT_EQ(toggle->text(), QStringLiteral("Remove &Breakpoint"));
    toggle->trigger();
    menu->close();
    ASSERT_TRUE(WaitFor([&] { return EntryAt(0x2005) == nullptr; }));
    EXPECT_EQ(view->LineFlags(3) & (LINE_BREAKPOINT | LINE_BREAKPOINT_OFF), 0u);
    EXPECT_EQ(doc->ConditionOfLine(3), SourceDocument::BreakpointCondition{});
    EXPECT_EQ(EntryAt(0x2005), nullptr);
}

TEST_F(Conditions, DialogSetsConditionAndHitCountOnOk) {
    OpenAndBuild();
    view->MoveCaret(0, 3);
    ASSERT_TRUE(view->HandleCommand(ID_TOGGLE_BREAKPOINT_F9));
    WhenModal<BreakpointsDialog>([&](BreakpointsDialog* d) {
        ASSERT_EQ(d->List()->count(), 1);
        d->List()->setCurrentRow(0);
        WhenModal<BreakpointConditionDialog>([](BreakpointConditionDialog* c) {
            // The surrounding blanks are trimmed, as both the list text and the stored condition
            // "A < 4" show.
            c->ConditionEdit()->setText(QStringLiteral("  A < 4 "));
            c->HitEdit()->setValue(2);
            QTest::mouseClick(c->OkButton(), Qt::LeftButton);
        });
        QTest::mouseClick(d->ConditionButton(), Qt::LeftButton);
        EXPECT_EQ(d->List()->item(0)->text(),
                  QStringLiteral("0x2005 dcr  a  when A < 4  on hit 2"));
        // Nothing changes before OK.
        EXPECT_FALSE(EntryAt(0x2005)->IsConditional());
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
    });
    // Ctrl+B opens the Breakpoints dialog modally, and the handler registered above runs inside
    // it.
    ASSERT_TRUE(view->HandleCommand(ID_BREAKPOINTS_CTRL_B));
    const BreakpointEntry* e = EntryAt(0x2005);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->hitTarget, 2u);
    EXPECT_EQ(doc->ConditionOfLine(3),
              (SourceDocument::BreakpointCondition{QStringLiteral("A < 4"), 2}));
    // Hits where A < 4: A = 3, then A = 2, where it stops.
    RunToStop();
    EXPECT_EQ(M().A, 2);
}

TEST_F(Conditions, KeptWithTheMarksMovingWithTheirLines) {
    OpenAndBuild();
    view->MoveCaret(0, 3);
    ASSERT_TRUE(view->HandleCommand(ID_TOGGLE_BREAKPOINT_F9));
    view->SetBreakpointCondition(0x2005, 3, QStringLiteral("CY || Z"), 7);
    // Two lines typed above: mark and condition move down together.
    view->setCursorPosition(1, 0);
    view->insert(QStringLiteral("; one\r\n; two\r\n"));
    EXPECT_NE(view->LineFlags(5) & LINE_BREAKPOINT, 0u);
    EXPECT_EQ(doc->ConditionOfLine(5).text, QStringLiteral("CY || Z"));
    EXPECT_EQ(doc->ConditionOfLine(3), SourceDocument::BreakpointCondition{});
    ASSERT_TRUE(doc->OnSaveDocument(path));
    doc->StoreBreakpointMarks();

    SourceDocument again;
    ASSERT_TRUE(again.OnOpenDocument(path));
    EXPECT_EQ(again.ConditionOfLine(5),
              (SourceDocument::BreakpointCondition{QStringLiteral("CY || Z"), 7}));
    EXPECT_EQ(again.Conditions().size(), 1);
}

// ---- the Watches panel ---------------------------------------------------------------

class Watches : public Conditions {
protected:
    void MakePanel() {
        // Built over host and doc, then sized and shown so that the table's cell editor is
        // visible, which AddByTyping relies on to find it.
        panel = std::make_unique<WatchPanel>(*host, *doc);
        panel->resize(400, 300);
        panel->show();
    }
    // Add, then the expression typed into the new row's editor.
    void AddByTyping(const QString& text) {
        QTest::mouseClick(panel->AddButton(), Qt::LeftButton);
        QLineEdit* editor = nullptr;
        // The last visible line edit in the viewport is taken to be the new row's editor.
        for (QLineEdit* e : panel->Table()->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible()) editor = e;
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The item view takes the text in a queued call.
        ASSERT_TRUE(WaitFor([&] { return doc->watches.last().text == text.trimmed(); }));
    }
    QString Value(int row) const {
        return panel->Table()->item(row, WatchPanel::ValueColumn)->text();
    }
    void TearDown() override {
        // The panel, built over host and doc, is destroyed before the base fixture's teardown
        // runs.
        panel.reset();
        Conditions::TearDown();
    }
    std::unique_ptr<WatchPanel> panel;
};

TEST_F(Watches, FormatsOfValuesAndMemory) {
    // 64 KiB covers every 16-bit address. Word at 2050h is low byte 0FEh and high byte 12h, giving
    // 12FEh = 4862. Word at 0FFFFh takes its high byte from address 0, giving 0000h. Signed reads
    // 0FFh as a byte (-1) and 0FFFEh as a word (-2).
    std::uint8_t memory[65536] = {};
    memory[0x2050] = 0xFE;
    memory[0x2051] = 0x12;
    memory[0x2052] = 'A';
    const struct {
        WatchPanel::Format format;
        std::optional<long> address;
        long value;
        const char* shown;
    } cases[] = {
        {WatchPanel::Byte, 0x2050, 0, "0FEh (254)"},
        {WatchPanel::Word, 0x2050, 0, "12FEh (4862)"}, // little-endian
        {WatchPanel::Ascii, 0x2052, 0, "'A' (41h)"},
        {WatchPanel::Ascii, 0x2050, 0, "'.' (0FEh)"},
        {WatchPanel::Signed, 0x2050, 0, "-2"},
        {WatchPanel::Word, 0xFFFF, 0, "0000h (0)"}, // wraps to address 0
        {WatchPanel::Byte, std::nullopt, 0x1234, "34h (52)"},
        {WatchPanel::Word, std::nullopt, 0x1234, "1234h (4660)"},
        {WatchPanel::Signed, std::nullopt, 0xFF, "-1"},
        {WatchPanel::Signed, std::nullopt, 0xFFFE, "-2"},
        {WatchPanel::Signed, std::nullopt, -5, "-5"},
        {WatchPanel::Signed, std::nullopt, 1, "1"},
    };
    // Show is static: it takes the format, an optional address and a value. With an address, the
    // shown value comes from memory; without one, from the value itself, so Byte keeps only
    // 1234h's low 34h.
    for (const auto& c : cases)
        EXPECT_EQ(WatchPanel::Show(c.format, c.address, c.value, memory),
                  QString::fromLatin1(c.shown))
            << c.shown;
}

TEST_F(Watches, TypedExpressionsFollowTheMachineAndMarkChanges) {
    OpenAndBuild();
    MakePanel();
    // HL points at data, whose bytes are 41h and 0FEh, so [HL] shows 41h (65) and data+1 shows
    // 0FEh (254). "A +" lacks a right operand, reported at column 4.
    M().SetHL(0x200A); // data
    M().A = 5;
    AddByTyping(QStringLiteral("[HL]"));
    AddByTyping(QStringLiteral("A"));
    AddByTyping(QStringLiteral("data+1"));
    AddByTyping(QStringLiteral("A +"));
    ASSERT_EQ(panel->Table()->rowCount(), 4);
    EXPECT_EQ(Value(0), QStringLiteral("41h (65)"));
    EXPECT_EQ(Value(1), QStringLiteral("05h (5)"));
    EXPECT_EQ(Value(2), QStringLiteral("0FEh (254)"));
    EXPECT_EQ(Value(3), QStringLiteral("Column 4: Expecting a value"));
    panel->FormatBox(0)->setCurrentIndex(WatchPanel::Ascii);
    EXPECT_EQ(Value(0), QStringLiteral("'A' (41h)"));
    panel->FormatBox(2)->setCurrentIndex(WatchPanel::Signed);
    EXPECT_EQ(Value(2), QStringLiteral("-2"));
    for (int row = 0; row < 3; ++row)
        EXPECT_FALSE(panel->IsChanged(row)) << row;

    // Refresh(true) makes the current values the base for change marks, and Refresh(false)
    // compares against that base without moving it. Trace: the base has A at 5; A becomes 4, so
    // the run refresh marks row 1. The stop refresh still marks it and makes 4 the base, and the
    // next stop sees 4 against 4 and clears the mark.
    panel->Refresh(true);
    M().A = 4;
    panel->Refresh(false); // during a run: marked against the last stop
    EXPECT_TRUE(panel->IsChanged(1));
    EXPECT_FALSE(panel->IsChanged(0));
    panel->Refresh(true); // the stop: still marked, now the base
    EXPECT_TRUE(panel->IsChanged(1));
    panel->Refresh(true);
    EXPECT_FALSE(panel->IsChanged(1));

    // Editing a row's expression, then removing the faulty one.
    QTableWidgetItem* item = panel->Table()->item(3, WatchPanel::ExpressionColumn);
    // Editing the expression cell re-evaluates it at once: A is now 4, so A + 1 shows 05h.
    item->setText(QStringLiteral("A + 1"));
    EXPECT_EQ(Value(3), QStringLiteral("05h (5)"));
    panel->Table()->setCurrentCell(1, 0);
    // Removing row 1, the A watch, shifts data+1 up into row 1.
    QTest::mouseClick(panel->RemoveButton(), Qt::LeftButton);
    ASSERT_EQ(panel->Table()->rowCount(), 3);
    EXPECT_EQ(panel->Table()->item(1, 0)->text(), QStringLiteral("data+1"));

    // Kept with the document's file.
    SourceDocument again;
    ASSERT_TRUE(again.OnOpenDocument(path));
    ASSERT_EQ(again.watches.size(), 3);
    EXPECT_EQ(again.watches[0],
              (SourceDocument::WatchItem{QStringLiteral("[HL]"), WatchPanel::Ascii}));
    EXPECT_EQ(again.watches[1],
              (SourceDocument::WatchItem{QStringLiteral("data+1"), WatchPanel::Signed}));
    EXPECT_EQ(again.watches[2].text, QStringLiteral("A + 1"));
}

} // namespace
