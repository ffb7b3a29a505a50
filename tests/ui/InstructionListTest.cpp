#include "InstructionTestSupport.h"

#include "core/BreakpointList.h"
#include "core/RunController.h"
#include "simulator/EnterInstructionDialog.h"
#include "simulator/ValueDialog.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <cstring>

namespace {

using Rgb = QRgb;
Rgb Colour(int r, int g, int b) {
    return qRgb(r, g, b) & 0xFFFFFF;
}

class InstructionList : public InstructionFixture {
protected:
    // Memory filled with one opcode, the index built as after a Build.
    void FillMemory(std::uint8_t opcode) {
        std::memset(M().memory, opcode, sizeof M().memory);
        M().startAddress = 0;
        M().RestartAtStart();
    }
    Rgb Pixel(int x, int y) const { return Picture().pixel(x, y) & 0xFFFFFF; }
    int Mid(int row) const { return row * list->RowHeight() + list->RowHeight() / 2; }
};

TEST(Marks, ArrowAndCircleGeometry) {
    ArrowMark arrow;
    arrow.SetGeometry(25, 30, 10, -90);
    EXPECT_EQ(arrow.Points()[0], QPoint(25, 25));
    EXPECT_EQ(arrow.Points()[1], QPoint(25, 35));
    EXPECT_EQ(arrow.Points()[2], QPoint(35, 30));
    // Halves and products truncate toward zero: size 7 at 0 degrees.
    arrow.SetGeometry(0, 0, 7, 0);
    EXPECT_EQ(arrow.Points()[0], QPoint(-3, 0));
    EXPECT_EQ(arrow.Points()[1], QPoint(3, 0));
    EXPECT_EQ(arrow.Points()[2], QPoint(0, -7));
    EXPECT_EQ(arrow.Fill(), QColor(0, 200, 0));
}

TEST_F(InstructionList, RowsShowAddressAndInstructionAndTheEndMarkerFollowsTheLastRow) {
    const std::uint8_t program[] = {0x3E, 0x12, 0xC3, 0x00, 0x10, 0x76};
    std::memcpy(M().memory + 0x2000, program, sizeof program);
    MakeList();
    list->SetPC(0x2000);
    EXPECT_EQ(list->RowAt(0).text, QStringLiteral("2000 mvi  a,12"));
    EXPECT_EQ(list->RowAt(1).text, QStringLiteral("2002 jmp  1000"));
    EXPECT_EQ(list->RowAt(2).text, QStringLiteral("2005 hlt"));
    EXPECT_EQ(RowAddress(3), 0x2006);
    const int rows = list->VisibleRows();
    ASSERT_GT(rows, 5);
    EXPECT_EQ(list->EndMarker(), 0x2006 + (rows - 3));
}

TEST_F(InstructionList, FollowingPcScrollsOnlyWhenPcLeavesTheView) {
    MakeList();
    const int rows = list->VisibleRows();
    const struct {
        std::uint16_t pc;
        std::uint16_t first;
    } cases[] = {
        {0x0005, 0x0000}, // on view: the arrow moves
        {static_cast<std::uint16_t>(rows), static_cast<std::uint16_t>(rows)}, // the end marker
        {0x0003, 0x0003},                                                     // below the first row
        {0x4000, 0x4000},
    };
    for (const auto& c : cases) {
        M().PC = c.pc;
        list->SetPC(c.pc);
        EXPECT_EQ(list->FirstAddress(), c.first) << std::hex << c.pc;
    }
}

TEST_F(InstructionList, LineUpFromTheMiddleOfAnInstructionLandsOnItsStart) {
    const struct {
        std::uint8_t fill; // lxi h: three bytes each; nop: one
        std::uint16_t first;
        std::uint16_t expected;
    } cases[] = {
        {0x21, 0x1001, 0x0FFF}, // inside the instruction at 0x0FFF
        {0x21, 0x1002, 0x0FFF}, // a start: the instruction before it
        {0x21, 0x0001, 0x0000}, // below the first index entry
        {0x00, 0xFFF0, 0xFFEF}, // above the last index entry
    };
    for (const auto& c : cases) {
        FillMemory(c.fill);
        if (!list) MakeList();
        list->SetPC(0x8000); // off view first, so that the rows start at c.first
        list->SetPC(c.first);
        ASSERT_EQ(list->FirstAddress(), c.first);
        EXPECT_TRUE(list->LineUp());
        EXPECT_EQ(list->FirstAddress(), c.expected) << std::hex << c.first;
        EXPECT_EQ(list->CursorRow(), 0);
    }
}

// Memory full of three-byte instructions, indexed by the panel as the build
// left it; then the program changes address 0 into a one-byte NOP, so that a
// decode from address 0 would find starts one byte off those of the index.
TEST_F(InstructionList, BackwardScrollingDecodesFromTheIndexEntryBelow) {
    FillMemory(0x21);
    MakeList();
    M().memory[0] = 0x00;
    const std::uint16_t first = 20 * 63 * 3 + 30; // 30 bytes above entry 20
    list->SetPC(first);
    list->LineUp();
    EXPECT_EQ(list->FirstAddress() % 3, 0) << "decoded from the index entry, not from 0";
    EXPECT_LT(list->FirstAddress(), first);
    EXPECT_GE(list->FirstAddress() + 3, first);
}

// During a run the panel shows the run thread's copy of the machine, which
// holds no index of its own: the panel keeps scrolling on the index of the
// build, and indexes a new build when the copy shows one.
TEST_F(InstructionList, TheRunsCopyScrollsOnTheIndexOfTheBuild) {
    FillMemory(0x21);
    MakeList();
    M().memory[0] = 0x00;
    M().PC = 0x8000;
    BreakpointList breakpoints(M());
    RunController controller(M(), breakpoints);
    ASSERT_TRUE(controller.DoStep());
    controller.Join();
    auto copy = std::make_unique<Machine>();
    controller.CopySnapshot(*copy);
    host->shown = copy.get();
    const std::uint16_t first = 20 * 63 * 3 + 30;
    list->SetPC(first);
    list->LineUp();
    EXPECT_EQ(list->FirstAddress() % 3, 0) << "decoded from the index entry, not from 0";
    EXPECT_GE(list->FirstAddress() + 3, first);
    // A new build with the NOP at address 0 in it, seen first in the copy of
    // the next run: the panel indexes it, and the starts are one byte off.
    FillMemory(0x21);
    M().memory[0] = 0x00;
    M().RestartAtStart();
    M().PC = 0x8000;
    ASSERT_TRUE(controller.DoStep());
    controller.Join();
    controller.CopySnapshot(*copy);
    const std::uint16_t second = (20 * 63 - 1) * 3 + 1 + 30; // above entry 20
    list->SetPC(0x9000);
    list->SetPC(second);
    list->LineUp();
    EXPECT_EQ(list->FirstAddress() % 3, 1) << "decoded from the new build's index";
    EXPECT_GE(list->FirstAddress() + 3, second);
}

TEST_F(InstructionList, EndThenPageUpOverMemoryFullOfNop) {
    FillMemory(0x00);
    MakeList();
    const int rows = list->VisibleRows();
    EXPECT_TRUE(list->End());
    EXPECT_EQ(LastRowAddress(), 0xFFFF);
    EXPECT_EQ(list->FirstAddress(), 0x10000 - rows);
    EXPECT_EQ(list->CursorRow(), rows - 1);
    EXPECT_FALSE(list->End());
    // More than 1024 NOPs lie between the last index entry (63 * 1023) and
    // the end.
    ASSERT_GT(0xFFFF - 63 * 1023, 1024);
    EXPECT_TRUE(list->PageUp());
    EXPECT_EQ(list->FirstAddress(), 0x10000 - 2 * rows);
    EXPECT_TRUE(list->PageUp());
    EXPECT_EQ(list->FirstAddress(), 0x10000 - 3 * rows);
    // Down again: the last page, then nothing more.
    EXPECT_TRUE(list->PageDown());
    EXPECT_TRUE(list->PageDown());
    EXPECT_EQ(LastRowAddress(), 0xFFFF);
    EXPECT_FALSE(list->PageDown());
    EXPECT_FALSE(list->LineDown());
    QTest::keyClick(list.get(), Qt::Key_Home);
    EXPECT_EQ(list->FirstAddress(), 0);
    EXPECT_EQ(list->CursorRow(), 0);
}

TEST_F(InstructionList, PageDownNearTheEndShowsTheLastPage) {
    FillMemory(0x21);
    MakeList();
    const int rows = list->VisibleRows();
    list->SetPC(static_cast<std::uint16_t>(0xFFFC - 3 * (rows + 2)));
    EXPECT_TRUE(list->PageDown());
    // Fewer than a page remained: the last page, ending with the instruction
    // that starts at 0xFFFF.
    EXPECT_EQ(LastRowAddress(), 0xFFFF);
    EXPECT_EQ(list->FirstAddress(), 0xFFFC - 3 * (rows - 2));
    EXPECT_EQ(list->CursorRow(), rows - 1);
    EXPECT_FALSE(list->PageDown());
    EXPECT_FALSE(list->LineDown());
    EXPECT_EQ(LastRowAddress(), 0xFFFF);
}

TEST_F(InstructionList, ScrollBarStepsByInstructionsAndStopsAtTheEnd) {
    FillMemory(0x21);
    MakeList();
    QScrollBar* bar = list->verticalScrollBar();
    list->SetPC(0x3000);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(list->FirstAddress(), 0x3003);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(list->FirstAddress(), 0x2FFD);
    EXPECT_EQ(list->CursorRow(), 0);
    list->End();
    const std::uint16_t first = list->FirstAddress();
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(list->FirstAddress(), first);
    // Keys and scrolling do nothing while a run thread exists.
    host->runThread = true;
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    QTest::keyClick(list.get(), Qt::Key_Home);
    EXPECT_EQ(list->FirstAddress(), first);
    host->runThread = false;
}

// The context menu offers the G key's Go to, which reads "2005h" as the
// source writes it.
TEST_F(InstructionList, ContextMenuGoesToAnAddress) {
    FillMemory(0x00);
    MakeList();
    QAction* goTo = list->MenuAction(PanelList::ID_GO_TO_ADDRESS);
    ASSERT_NE(goTo, nullptr);
    EXPECT_TRUE(list->ContextMenu()->actions().contains(goTo));
    EXPECT_EQ(goTo->text(), QStringLiteral("&Go to Address...\tG"));
    bool asked = false;
    WhenModal<ValueDialog>([&](ValueDialog* d) {
        asked = true;
        d->ValueEdit()->setText(QStringLiteral("2005h"));
        QTest::mouseClick(d->DoneButton(), Qt::LeftButton);
    });
    goTo->trigger();
    ASSERT_TRUE(asked);
    EXPECT_EQ(list->CursorAddress(), 0x2005);
}

TEST_F(InstructionList, GoToAddressInsideAnInstructionOnViewMovesTheCursorOnly) {
    FillMemory(0x21);
    MakeList();
    const struct {
        const char* answer;
        std::uint16_t first;
        int cursor;
    } cases[] = {
        {"0x10", 0x0000, 5},   // inside the row of 0x0F
        {"0x2001", 0x2001, 0}, // off view: rows from the address itself
        {"0x2004", 0x2001, 1},
    };
    for (const auto& c : cases) {
        bool asked = false;
        WhenModal<ValueDialog>([&](ValueDialog* d) {
            asked = true;
            d->ValueEdit()->setText(QString::fromLatin1(c.answer));
            QTest::mouseClick(d->DoneButton(), Qt::LeftButton);
        });
        QTest::keyClick(list.get(), Qt::Key_G);
        ASSERT_TRUE(asked);
        EXPECT_EQ(list->FirstAddress(), c.first) << c.answer;
        EXPECT_EQ(list->CursorRow(), c.cursor) << c.answer;
    }
}

TEST_F(InstructionList, MarkArrowStaysOnItsAddressWhileScrolling) {
    FillMemory(0x00);
    MakeList();
    const QColor cyan(0, 236, 236);
    list->MarkAddress(0x1234);
    EXPECT_EQ(list->FirstAddress(), 0x1234);
    EXPECT_EQ(Pixel(3, Mid(0)), cyan.rgb() & 0xFFFFFF);
    list->LineUp(); // cursor row 0: scrolls one up
    EXPECT_EQ(Pixel(3, Mid(1)), cyan.rgb() & 0xFFFFFF);
    EXPECT_NE(Pixel(3, Mid(0)), cyan.rgb() & 0xFFFFFF);
    list->PageDown();
    list->PageDown();
    QImage away = Picture();
    for (int i = 0; i < list->VisibleRows(); ++i)
        EXPECT_NE(away.pixel(3, Mid(i)) & 0xFFFFFF, cyan.rgb() & 0xFFFFFF) << i;
    const std::uint16_t first = list->FirstAddress();
    list->MarkAddress(static_cast<std::uint16_t>(first + 3)); // on view: no scrolling
    EXPECT_EQ(list->FirstAddress(), first);
    EXPECT_EQ(Pixel(3, Mid(3)), cyan.rgb() & 0xFFFFFF);
}

TEST_F(InstructionList, PcArrowAndBreakpointDotsFilledAndHollow) {
    FillMemory(0x00);
    MakeList();
    M().PC = 2;
    doc->ToggleBreakpoint(4);
    doc->AddBreakpoint(6, -1, false);
    list->Refresh();
    const QColor dot(98, 0, 0);
    const int centreX = 12 + 5;
    const auto top = [&](int row) { return row * list->RowHeight() + 2; };
    EXPECT_EQ(Pixel(28, Mid(2)), Colour(0, 200, 0));             // PC arrow
    EXPECT_EQ(Pixel(centreX, top(4) + 5), dot.rgb() & 0xFFFFFF); // filled
    EXPECT_EQ(Pixel(12, top(4) + 5), dot.rgb() & 0xFFFFFF);
    EXPECT_NE(Pixel(centreX, top(6) + 5), dot.rgb() & 0xFFFFFF); // hollow
    EXPECT_EQ(Pixel(12, top(6) + 5), dot.rgb() & 0xFFFFFF);      // ...with its ring
    EXPECT_NE(Pixel(12, top(5) + 5), dot.rgb() & 0xFFFFFF);      // no breakpoint

    // Enable/Disable in the menu only on rows with a breakpoint.
    QAction* sw = list->MenuAction(PanelList::ID_SWITCH_BREAKPOINT);
    for (int row : {4, 5, 6}) {
        list->SetCursorRow(row);
        list->PrepareMenu();
        EXPECT_EQ(sw->isEnabled(), row != 5) << row;
    }
    EXPECT_TRUE(list->MenuAction(PanelList::ID_TOGGLE_BREAKPOINT)->isEnabled());
    EXPECT_TRUE(list->MenuAction(PanelList::ID_SHOW_SOURCE)->isEnabled());
}

class ModifyCase : public InstructionList {
protected:
    void Modify(const QString& location, const QString& text) {
        bool shown = false;
        WhenModal<EnterInstructionDialog>([&](EnterInstructionDialog* d) {
            shown = true;
            initialLocation = d->Location();
            initialText = d->Instruction();
            d->SetLocation(location);
            d->SetInstruction(text);
            QTest::mouseClick(d->AcceptButton(), Qt::LeftButton);
        });
        QTest::keyClick(list.get(), Qt::Key_Down);
        list->ModifyIfValid();
        ASSERT_TRUE(shown);
    }
    QString initialLocation, initialText;
};

TEST_F(ModifyCase, AssemblesTheTypedInstructionAtTheLocation) {
    M().memory[1] = 0xC3;
    M().memory[2] = 0x34;
    M().memory[3] = 0x12;
    MakeList();
    Modify(QStringLiteral("0x1000"), QStringLiteral("mvi b, 7"));
    EXPECT_EQ(initialLocation, QStringLiteral("0x0001"));
    EXPECT_EQ(initialText, QStringLiteral("jmp  0x1234"));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(M().memory[0x1000], 0x06);
    EXPECT_EQ(M().memory[0x1001], 0x07);
    list->SetPC(0x1000);
    EXPECT_EQ(list->RowAt(0).text, QStringLiteral("1000 mvi  b,07"));
}

TEST_F(ModifyCase, BadLocationAndBadInstructionAreReported) {
    MakeList();
    Modify(QStringLiteral("abc"), QStringLiteral("nop"));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("Invalid Number "));
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("Error"));
    Modify(QStringLiteral("0x1000"), QStringLiteral("mvi q, 1"));
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[1].caption, QStringLiteral("Exception"));
    EXPECT_FALSE(messages.shown[1].text.isEmpty());
    EXPECT_EQ(M().memory[0x1000], 0x00);
}

} // namespace
