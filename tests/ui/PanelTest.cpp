/*
 * Tests the simulator's list panels: Memory, Registers, Flags, Stack, Ports and Instructions. All
 * of them rest on the PanelList base and a FakePanelHost whose machine the tests set and read
 * directly. Each panel is sized to an exact number of rows, bound, and driven by keys, clicks, the
 * scroll bar and its context menu. Dialog answers come from DialogAnswerer and message boxes are
 * caught by RecordingMessages, so no modal window blocks a test. After each Refresh a row's
 * changed flag is compared with what the machine now holds.
 */
#include "SimTestSupport.h"
#include "UiTestSupport.h"

#include "session/CommandTable.h"
#include "session/Theme.h"
#include "simulator/FlagPanel.h"
#include "simulator/InstructionPanel.h"
#include "simulator/MemoryPanel.h"
#include "simulator/PortPanel.h"
#include "simulator/RegisterPanel.h"
#include "simulator/SimFont.h"
#include "simulator/StackPanel.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Shows a panel whose client area holds exactly rows rows (plus extraPixels).
template <class Panel>
std::unique_ptr<Panel> MakePanel(FakePanelHost& host, int rows, int extraPixels = 0) {
    auto panel = std::make_unique<Panel>(host);
    // The row height comes from the panel's font, so the number of rows stays exact at any font.
    const int rh = PanelList::RowHeightFor(panel->font());
    const int frame = 2 * panel->frameWidth();
    // A panel whose scroll bar is always on gets 20 more pixels, so the bar does not eat the
    // 120-pixel text width.
    const int bar = panel->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ? 20 : 0;
    panel->resize(120 + bar, rows * rh + frame + extraPixels);
    panel->show();
    // Bind runs after show, once the panel has its real size, so the number of visible rows it
    // works out is the one asked for.
    panel->Bind();
    return panel;
}

void Key(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(w, key, mods);
}

void ClickRow(PanelList& panel, int row, Qt::MouseButton button = Qt::LeftButton) {
    // The click lands in the middle of the row at x=10, clear of the row's edges.
    QTest::mouseClick(panel.viewport(), button, Qt::NoModifier,
                      QPoint(10, row * panel.RowHeight() + panel.RowHeight() / 2));
}

// Memory Dump ---------------------------------------------------------------

TEST(MemoryPanel, ShowsBytesAndMarksWhatChangedSinceTheLastRefresh) {
    FakePanelHost host;
    host.machine.memory[0x0002] = 0x3e;
    auto panel = MakePanel<MemoryPanel>(host, 20);
    panel->Refresh(); // the opening refresh: nothing differs from the bind fill
    EXPECT_EQ(panel->VisibleRows(), 20);
    EXPECT_EQ(panel->RowAt(2).text, "0002 3e");
    EXPECT_EQ(panel->EndMarker(), 19);
    EXPECT_FALSE(panel->RowAt(2).changed);

    // Only the byte changed since the last Refresh is marked. Row 2 was marked by neither refresh.
    host.machine.memory[0x0003] = 0xA5;
    panel->Refresh();
    EXPECT_TRUE(panel->RowAt(3).changed);
    EXPECT_EQ(panel->RowAt(3).text, "0003 a5");
    EXPECT_FALSE(panel->RowAt(2).changed);
    // A second Refresh with no store in between clears the mark, because each refresh compares
    // against the one before.
    panel->Refresh();
    EXPECT_FALSE(panel->RowAt(3).changed) << "unchanged at the next refresh";
}

TEST(MemoryPanel, ChangedRowsAreDrawnInRed) {
    FakePanelHost host;
    auto panel = MakePanel<MemoryPanel>(host, 10);
    panel->Refresh();
    host.machine.memory[4] = 0x77;
    panel->Refresh();
    const QImage image = panel->viewport()->grab().toImage();
    auto redPixelsInRow = [&](int row) {
        int n = 0;
        for (int y = row * panel->RowHeight(); y < (row + 1) * panel->RowHeight(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == QColor(200, 0, 0)) ++n;
        return n;
    };
    // More than 10 pixels are needed so that stray antialiased pixels cannot pass for a red row.
    // Row 5 is unchanged and must have none.
    EXPECT_GT(redPixelsInRow(4), 10);
    EXPECT_EQ(redPixelsInRow(5), 0);
}

TEST(MemoryPanel, KeypadPlusWrapsTheByteAndKeepsTheView) {
    FakePanelHost host;
    host.machine.memory[0x1005] = 0xFF;
    host.machine.memory[0x1006] = 0x00;
    auto panel = MakePanel<MemoryPanel>(host, 20);
    // The "0x1000" answer is taken by the G key's Go to dialog, which puts 0x1000 in row 0, so row
    // 5 below is address 0x1005.
    DialogAnswerer answers({QStringLiteral("0x1000")});
    Key(panel.get(), Qt::Key_G);
    ASSERT_EQ(panel->FirstAddress(), 0x1000);
    ClickRow(*panel, 5);
    // Plus on the keypad takes 0xFF to 0x00 in the byte. The view must not scroll.
    Key(panel.get(), Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(host.machine.memory[0x1005], 0x00);
    EXPECT_EQ(panel->FirstAddress(), 0x1000);
    EXPECT_TRUE(panel->RowAt(5).changed);
    ClickRow(*panel, 6);
    // Keypad minus at 0x1006 takes 0x00 to 0xFF.
    Key(panel.get(), Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(host.machine.memory[0x1006], 0xFF);
    Key(panel.get(), Qt::Key_Plus); // the main keyboard's + is not the keypad's
    EXPECT_EQ(host.machine.memory[0x1006], 0xFF);
}

TEST(MemoryPanel, NavigatesToTheEndOfMemory) {
    FakePanelHost host;
    auto panel = MakePanel<MemoryPanel>(host, 20);
    // With 20 rows, End puts 0xFFFF in the last row, so the first row is 0x10000 - 20 = 0xFFEC.
    Key(panel.get(), Qt::Key_End);
    EXPECT_EQ(panel->RowAt(19).text.left(4), "ffff");
    EXPECT_EQ(panel->CursorRow(), 19);
    Key(panel.get(), Qt::Key_Down);
    EXPECT_EQ(panel->FirstAddress(), 0xFFEC) << "Down on the last row does nothing";
    Key(panel.get(), Qt::Key_PageDown);
    EXPECT_EQ(panel->FirstAddress(), 0xFFEC);
    Key(panel.get(), Qt::Key_PageUp);
    // Page Up moves back a full page of 20 rows, to 0xFFD8, and keeps the cursor on row 19.
    EXPECT_EQ(panel->FirstAddress(), 0xFFEC - 20);
    EXPECT_EQ(panel->CursorRow(), 19);
    Key(panel.get(), Qt::Key_Home);
    EXPECT_EQ(panel->FirstAddress(), 0);
    EXPECT_EQ(panel->CursorRow(), 0);
    Key(panel.get(), Qt::Key_Up);
    EXPECT_EQ(panel->FirstAddress(), 0);
    // Page Down near the end ends with 0xFFFF in the last row.
    DialogAnswerer answers({QStringLiteral("0xFFE0")});
    Key(panel.get(), Qt::Key_G);
    // From 0xFFE0 a full page would start at 0xFFF4 and run past 0xFFFF. It stops at 0xFFEC
    // instead.
    Key(panel.get(), Qt::Key_PageDown);
    EXPECT_EQ(panel->FirstAddress(), 0xFFEC);
    EXPECT_EQ(panel->CursorRow(), 19);
}

TEST(MemoryPanel, GoToShowsTheLastPageOrJustMovesTheCursor) {
    FakePanelHost host;
    auto panel = MakePanel<MemoryPanel>(host, 20);
    DialogAnswerer answers({QStringLiteral("0xFFFF"), QStringLiteral("0xFFF0"),
                            QStringLiteral("0x10000"), std::nullopt});
    Key(panel.get(), Qt::Key_G);
    EXPECT_EQ(answers.prompts.value(0), "Enter a Valid Address");
    EXPECT_EQ(answers.shownTexts.value(0), "0");
    // 0xFFFF is not on the first page, so the view jumps to the last page at 0xFFEC. The test
    // expects the cursor on row 0 there.
    EXPECT_EQ(panel->FirstAddress(), 0xFFEC);
    EXPECT_EQ(panel->CursorRow(), 0);
    Key(panel.get(), Qt::Key_G); // already on view: only the cursor moves
    EXPECT_EQ(panel->FirstAddress(), 0xFFEC);
    // 0xFFF0 is already on view, at 0xFFF0 - 0xFFEC = 4 rows down, so only the cursor moves.
    EXPECT_EQ(panel->CursorRow(), 4);
    RecordingMessages messages;
    // 0x10000 is one past the 16-bit range. The refusal shows one message, the dialog comes back,
    // and the nullopt answer cancels it.
    Key(panel.get(), Qt::Key_G); // out of range, then cancelled
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Number should be within 0 and 65535");
    EXPECT_EQ(panel->FirstAddress(), 0xFFEC);
}

TEST(MemoryPanel, ModifyOffersTheByteAndRefusesBadAnswers) {
    FakePanelHost host;
    host.machine.memory[0x0002] = 0x3E;
    auto panel = MakePanel<MemoryPanel>(host, 20);
    RecordingMessages messages;
    // 300 is above 255, 0x4g is not a number, and 0x41 is accepted. The order checks that each
    // refusal reopens the dialog.
    DialogAnswerer answers({QStringLiteral("300"), QStringLiteral("0x4g"), QStringLiteral("0x41")});
    ClickRow(*panel, 2);
    Key(panel.get(), Qt::Key_Return); // Enter belongs to the window, not the panel
    EXPECT_FALSE(answers.Done());
    // A double-click on row 2, three pixels below its top, opens Modify for address 0x0002.
    QTest::mouseDClick(panel->viewport(), Qt::LeftButton, Qt::NoModifier,
                       QPoint(10, 2 * panel->RowHeight() + 3));
    EXPECT_TRUE(answers.Done());
    EXPECT_EQ(answers.prompts.value(0), "Change data at 0x0002");
    // The first prompt offers the byte as four lowercase hex digits. Each later prompt repeats the
    // refused text.
    EXPECT_EQ(answers.shownTexts, QStringList({"0x003e", "300", "0x4g"}))
        << "after a refusal the dialog comes back with what was typed";
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].caption, "Error");
    EXPECT_EQ(messages.shown[0].text, "Number should be within 0 and 255");
    EXPECT_EQ(messages.shown[1].text, "Invalid Number ");
    EXPECT_EQ(host.machine.memory[2], 0x41);
    EXPECT_TRUE(panel->RowAt(2).changed);
    EXPECT_EQ(panel->RowAt(2).text, "0002 41");
}

// The Go to command of the G key is in the Memory panel's context menu too,
// with its key shown; it reads the assembler's hexadecimal form.
TEST(MemoryPanel, ContextMenuGoesToAnAddress) {
    FakePanelHost host;
    auto panel = MakePanel<MemoryPanel>(host, 20);
    QAction* goTo = panel->MenuAction(PanelList::ID_GO_TO_ADDRESS);
    ASSERT_NE(goTo, nullptr);
    // The text after the tab shows the key on the item without binding it as a shortcut.
    EXPECT_EQ(goTo->text(), "&Go to Address...\tG");
    const QList<QAction*> items = panel->ContextMenu()->actions();
    EXPECT_LT(items.indexOf(goTo), items.indexOf(panel->MenuAction(PanelList::ID_SHOW_SOURCE)));
    // "2050h" is the assembler's suffix form of hexadecimal. The cursor should land on byte
    // 0x2050.
    DialogAnswerer answers({QStringLiteral("2050h")});
    goTo->trigger();
    EXPECT_EQ(answers.prompts.value(0), "Enter a Valid Address");
    EXPECT_EQ(panel->CursorByteAddress(), 0x2050);

    // Not while a run thread owns the panels, as the key.
    host.runThread = true;
    // The right-click opens the menu, which updates its items for the run thread.
    ClickRow(*panel, 1, Qt::RightButton);
    EXPECT_FALSE(goTo->isEnabled());
    panel->ContextMenu()->hide();
    // The Register panel's rows are registers, not addresses, so its menu has no Go to item.
    auto registers = MakePanel<RegisterPanel>(host, 12);
    EXPECT_EQ(registers->MenuAction(PanelList::ID_GO_TO_ADDRESS), nullptr)
        << "rows that do not follow an address have no Go to";
}

// Every item of a panel's menu is a command of the table: its id, text and
// prompt come from there, and it takes no key from the windows (the panel's
// own keys, G and Enter, do the work).
TEST(PanelMenu, ItemsAreCommandsOfTheTable) {
    FakePanelHost host;
    auto panel = MakePanel<MemoryPanel>(host, 20);
    int items = 0;
    for (QAction* action : panel->ContextMenu()->actions()) {
        // Separators and the hex/ASCII toggle are not commands of the table, so they are skipped.
        if (action->isSeparator() || action == panel->HexAsciiAction()) continue;
        const int id = CommandTable::IdOf(action);
        const CommandInfo* info = CommandTable::Find(id);
        if (id == ID_SIM_LOAD_HEX) continue; // the toolbar's command, checked there
        ++items;
        ASSERT_NE(info, nullptr) << action->text().toStdString();
        EXPECT_EQ(action->text(), info->text);
        EXPECT_EQ(action->statusTip(), info->prompt);
        EXPECT_TRUE(action->shortcuts().isEmpty()) << id;
    }
    // Load Hex is not counted, which leaves the six named commands.
    EXPECT_EQ(items, 6) << "Modify, Toggle, Enable/Disable, Go to, Show Source, Help on";
}

// A change on the selected row: the selection's text colour, which reads on
// the selection, and underlined; elsewhere the change colour on the list's
// background. Both themes.
TEST(PanelBase, ChangesOnTheSelectedRowReadAndStayMarked) {
    // The same checks run on the light palette and on the dark one.
    for (const QPalette& palette : {Theme::LightPalette(), Theme::DarkPalette()}) {
        FakePanelHost host;
        auto panel = MakePanel<RegisterPanel>(host, 12);
        panel->setPalette(palette);
        panel->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
        ClickRow(*panel, 0); // focus and cursor on A
        ASSERT_TRUE(panel->hasFocus());
        host.machine.A = 0x3E;
        host.machine.B = 0x01;
        panel->Refresh();
        ASSERT_TRUE(panel->RowAt(0).changed && panel->RowAt(1).changed);

        // Row 0 has the cursor and row 1 does not; both changed. Only the selected row is
        // underlined and drawn in a colour that reads on the selection fill.
        const PanelList::TextStyle selected = panel->RowTextStyle(0, true);
        EXPECT_TRUE(selected.underline);
        // 4.5:1 is the WCAG minimum contrast for normal text.
        EXPECT_GE(Theme::Contrast(selected.colour, panel->SelectionFill()), 4.5);
        // The fill may change lightness to give that contrast, but its hue must stay within 2
        // degrees of the palette's highlight.
        EXPECT_NEAR(panel->SelectionFill().hslHue(), palette.color(QPalette::Highlight).hslHue(), 2)
            << "the selection keeps its hue";
        const PanelList::TextStyle other = panel->RowTextStyle(1, true);
        EXPECT_FALSE(other.underline);
        EXPECT_EQ(other.colour, panel->ChangedColour());
        EXPECT_GE(Theme::Contrast(other.colour, palette.color(QPalette::Base)), 4.5);

        // Drawn so: no pixel of the change colour on the selected row.
        const QImage image = panel->viewport()->grab().toImage();
        auto pixelsOf = [&](int row, const QColor& colour) {
            int n = 0;
            for (int y = row * panel->RowHeight(); y < (row + 1) * panel->RowHeight(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixelColor(x, y) == colour) ++n;
            return n;
        };
        // No pixel of the change colour on the selected row shows that the text was drawn in the
        // selection's colour and not the change colour.
        EXPECT_EQ(pixelsOf(0, panel->ChangedColour()), 0);
        EXPECT_GT(pixelsOf(1, panel->ChangedColour()), 10);
    }
}

// Panel base behaviour ----------------------------------------------------

TEST(PanelBase, IgnoresInputWhileARunThreadLives) {
    FakePanelHost host;
    host.machine.memory[0] = 0x10;
    auto panel = MakePanel<MemoryPanel>(host, 10);
    // runThread and running mark the panel as belonging to a run. The key, keypad, double-click
    // and scroll bar input below must all leave cursor, view and memory as they were.
    host.runThread = true;
    host.running = true;
    DialogAnswerer answers({QStringLiteral("5")});
    Key(panel.get(), Qt::Key_Down);
    Key(panel.get(), Qt::Key_Plus, Qt::KeypadModifier);
    QTest::mouseDClick(panel->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 3));
    panel->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(panel->CursorRow(), 0);
    EXPECT_EQ(panel->FirstAddress(), 0);
    EXPECT_EQ(host.machine.memory[0], 0x10);
    EXPECT_FALSE(answers.Done()) << "no Modify during a run";

    // The context menu still opens, with Modify greyed.
    ClickRow(*panel, 1, Qt::RightButton);
    // The menu may open a moment later, so the test waits for it instead of checking at once.
    ASSERT_TRUE(WaitFor([&] { return panel->ContextMenu()->isVisible(); }));
    EXPECT_FALSE(panel->MenuAction(PanelList::ID_MODIFY)->isEnabled());
    EXPECT_FALSE(panel->MenuAction(PanelList::ID_TOGGLE_BREAKPOINT)->isEnabled());
    panel->ContextMenu()->hide();
    host.running = false;
    host.runThread = false;
    // Once the run ends, the same right-click enables Modify again.
    ClickRow(*panel, 1, Qt::RightButton);
    EXPECT_TRUE(panel->MenuAction(PanelList::ID_MODIFY)->isEnabled());
    panel->ContextMenu()->hide();
}

TEST(PanelBase, ScrollBarMovesByLinesAndTheWheelNever) {
    FakePanelHost host;
    auto panel = MakePanel<MemoryPanel>(host, 10);
    QScrollBar* bar = panel->verticalScrollBar();
    const int home = bar->value();
    // Two single steps move the first address by two lines. One step back leaves it at 1.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(panel->FirstAddress(), 2);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(panel->FirstAddress(), 1);
    // The page step is undone: the view stays at 1 and the bar goes back to its starting value.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(panel->FirstAddress(), 1) << "page commands of the bar leave the view";
    EXPECT_EQ(bar->value(), home);

    // A delta of -120 is one notch of a standard wheel downward. It must leave the view where it
    // is.
    QWheelEvent wheel(QPointF(10, 10), panel->mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(panel->viewport(), &wheel);
    EXPECT_EQ(panel->FirstAddress(), 1);
}

TEST(PanelBase, ClickOnAPartialRowOffersNoCommand) {
    FakePanelHost host;
    // Fourteen rows plus 5 pixels leaves a partial 15th row, row 14, at the bottom.
    auto panel = MakePanel<RegisterPanel>(host, 14, 5);
    DialogAnswerer answers({QStringLiteral("1")});
    // The cursor may rest on the partial row, but Modify does nothing there.
    ClickRow(*panel, 14); // the partial row at the bottom
    EXPECT_EQ(panel->CursorRow(), 14);
    panel->ModifyIfValid();
    // The registers fill rows 0 to 11, so row 12 is blank. Neither Modify nor the keypad acts on
    // it, and the queued answer stays unused.
    ClickRow(*panel, 12); // a blank row below the registers
    panel->ModifyIfValid();
    Key(panel.get(), Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_FALSE(answers.Done());
}

// Registers, Flags, Stack, Ports ------------------------------------------

TEST(RegisterPanel, FormatsAndMarksOnlyTheRegistersThatChanged) {
    FakePanelHost host;
    host.machine.A = 0x3E;
    host.machine.SetBC(0x1234);
    auto panel = MakePanel<RegisterPanel>(host, 14);
    panel->Refresh();
    // Registers show uppercase hex, two digits for a byte and four for a pair.
    EXPECT_EQ(panel->RowAt(0).text, "A  3E");
    EXPECT_EQ(panel->RowAt(7).text, "BC 1234");
    // FFEE is the SP the fake host's machine starts with.
    EXPECT_EQ(panel->RowAt(11).text, "SP FFEE");
    EXPECT_EQ(panel->RowAt(12).text, " ");

    host.machine.A = 0x40;
    panel->Refresh();
    // Only A changed between the two refreshes, so only row 0 is marked.
    for (int r = 0; r < RegisterPanel::RegisterRows; ++r)
        EXPECT_EQ(panel->RowAt(r).changed, r == 0) << "row " << r;
    panel->Refresh();
    EXPECT_FALSE(panel->RowAt(0).changed);
}

TEST(RegisterPanel, KeypadKeysWrapWithinTheRegisterWidth) {
    FakePanelHost host;
    host.machine.H = 0x12;
    host.machine.L = 0xFF;
    auto panel = MakePanel<RegisterPanel>(host, 12);
    ClickRow(*panel, 6); // L
    // Keypad plus on L takes 0xFF to 0x00 without carrying into H.
    Key(panel.get(), Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(host.machine.L, 0x00);
    EXPECT_EQ(host.machine.H, 0x12);
    host.machine.SetHL(0xFFFF);
    ClickRow(*panel, 9); // HL
    // On the HL row the register is 16 bits wide, so 0xFFFF goes to 0x0000 and minus goes back.
    Key(panel.get(), Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(host.machine.HL(), 0x0000);
    EXPECT_TRUE(panel->RowAt(9).changed);
    Key(panel.get(), Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(host.machine.HL(), 0xFFFF);
    // Keypad edits, even to SP or PC rows, are expected to send no notification; only Modify does.
    EXPECT_EQ(host.stackChanged + host.pcChanged, 0) << "keys send no notification";
}

TEST(RegisterPanel, ModifyEditsPairsAndNotifiesForSpAndPc) {
    FakePanelHost host;
    host.machine.SetBC(0x1234);
    host.machine.A = 0x3E;
    auto panel = MakePanel<RegisterPanel>(host, 12);
    RecordingMessages messages;
    // The five answers in order are BC's new value, a refused 256 for A, a cancel, then SP and PC.
    DialogAnswerer answers({QStringLiteral("0xABCD"), QStringLiteral("256"), std::nullopt,
                            QStringLiteral("0x2000"), QStringLiteral("0x0100")});
    ClickRow(*panel, 7);
    panel->Modify();
    EXPECT_EQ(answers.prompts.value(0), "New value for register BC");
    EXPECT_EQ(answers.shownTexts.value(0), "0x1234");
    // The pair's value is split as high byte to B and low byte to C.
    EXPECT_EQ(host.machine.B, 0xAB);
    EXPECT_EQ(host.machine.C, 0xCD);

    ClickRow(*panel, 0);
    panel->Modify(); // 256 refused, then cancelled
    // A single register is offered as two uppercase digits, unlike the four lowercase digits of a
    // memory byte.
    EXPECT_EQ(answers.shownTexts.value(1), "0x3E");
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Number should be within 0 and 255");
    EXPECT_EQ(host.machine.A, 0x3E);
    EXPECT_EQ(host.stackChanged + host.pcChanged, 0);

    ClickRow(*panel, RegisterPanel::SpRow);
    panel->Modify();
    EXPECT_EQ(host.machine.SP, 0x2000);
    // Changing SP notifies the stack. Changing PC below notifies only PC, which leaves the stack
    // count at 1.
    EXPECT_EQ(host.stackChanged, 1);
    ClickRow(*panel, RegisterPanel::PcRow);
    panel->Modify();
    EXPECT_EQ(host.machine.PC, 0x0100);
    EXPECT_EQ(host.pcChanged, 1);
    EXPECT_EQ(host.stackChanged, 1);
}

TEST(FlagPanel, EveryEditInvertsTheFlag) {
    FakePanelHost host;
    host.machine.F = 0xA0; // S and bit 5
    auto panel = MakePanel<FlagPanel>(host, 6);
    // 0xA0 sets bit 7 (S) and bit 5. AC and CY read 0.
    EXPECT_EQ(panel->RowAt(0).text, "S  1");
    EXPECT_EQ(panel->RowAt(2).text, "AC 0");
    EXPECT_EQ(panel->RowAt(4).text, "CY 0");
    ClickRow(*panel, 4);
    // CY is bit 0, so the keypad flips 0xA0 to 0xA1.
    Key(panel.get(), Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(host.machine.F, 0xA1);
    Key(panel.get(), Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(host.machine.F, 0xA0) << "minus inverts as well";
    ClickRow(*panel, 0);
    // Modify on S clears bit 7: 0xA0 becomes 0x20, with bit 5 left alone.
    panel->Modify();
    EXPECT_EQ(host.machine.F, 0x20) << "bit 5 untouched";
    EXPECT_EQ(panel->RowAt(0).text, "S  0");
    EXPECT_TRUE(panel->RowAt(0).changed);
}

TEST(StackPanel, ShowsWordsFromSpWrappingAtTheTop) {
    FakePanelHost host;
    // With SP at 0xFFFF, the word on top reads its high byte from 0x0000. That checks the wrap at
    // the top of memory.
    host.machine.SP = 0xFFFF;
    host.machine.memory[0xFFFF] = 0x34;
    host.machine.memory[0x0000] = 0x12;
    host.machine.memory[0x0001] = 0xCD;
    host.machine.memory[0x0002] = 0xAB;
    auto panel = MakePanel<StackPanel>(host, 9);
    // Each row's address beside its offset from SP.
    EXPECT_EQ(panel->RowAt(0).text, "FFFF: SP   1234");
    // The address is SP+2 taken modulo 0x10000, so 0xFFFF + 2 = 0x0001. The word there is 0xABCD,
    // from 0x0001 and 0x0002.
    EXPECT_EQ(panel->RowAt(1).text, "0001: SP+2 abcd");
    EXPECT_EQ(panel->RowAt(7).text, "000D: SP+e 0000");
    // Offsets are lowercase hex without padding, so 16 reads "10". That makes row 8 the widest
    // row.
    EXPECT_EQ(panel->RowAt(8).text, "000F: SP+10 0000");
    // Row 8's text width plus its origin must fit in the widest-row width, less the frame on both
    // sides.
    EXPECT_LE(QFontMetrics(panel->font()).horizontalAdvance(panel->RowAt(8).text) +
                  panel->TextOrigin(8).x(),
              panel->WidestRowWidth() - 2 * panel->frameWidth())
        << "the panel's least width holds its widest row";
    host.machine.SP = 0x0001;
    // Moving SP shows a new word on row 0, which counts as a change.
    panel->Refresh();
    EXPECT_EQ(panel->RowAt(0).text, "0001: SP   abcd");
    EXPECT_TRUE(panel->RowAt(0).changed);
}

TEST(PortPanel, StaysWithinPortsZeroToFF) {
    FakePanelHost host;
    host.machine.ports[0xFF] = 0x5A;
    auto panel = MakePanel<PortPanel>(host, 16);
    // End shows the last 16 ports, from 0xF0 to 0xFF. Down can go no further.
    Key(panel.get(), Qt::Key_End);
    EXPECT_EQ(panel->RowAt(0).text, "f0 00");
    EXPECT_EQ(panel->RowAt(15).text, "ff 5a");
    Key(panel.get(), Qt::Key_Down);
    EXPECT_EQ(panel->FirstAddress(), 0xF0);
    RecordingMessages messages;
    // 0x1FF is above the 255 port limit and is refused. The nullopt then cancels the Go to.
    DialogAnswerer answers({QStringLiteral("0x1FF"), std::nullopt});
    Key(panel.get(), Qt::Key_G);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Number should be within 0 and 255");
    EXPECT_EQ(panel->FirstAddress(), 0xF0);
}

} // namespace

namespace {

// Every letter of a row is drawn whole inside its row, whatever the font size
// and the device pixel ratio: where the row's text drawn alone and unclipped
// with the panel's own font has ink, the panel shows the same pixel.
TEST(PanelBase, RowsHoldTheWholeHeightOfTheirLetters) {
    FakePanelHost host;
    RecordingChannel channel;
    // lhld 686ch; jmp 200fh; mvi a,0dbh; lxi d,0ffffh: tall and descending letters.
    const std::uint8_t code[] = {0x2A, 0x6C, 0x68, 0xC3, 0x0F, 0x20, 0x3E, 0xDB, 0x11, 0xFF, 0xFF};
    // The eleven bytes repeat over 512 bytes, so every visible row of both panels holds some of
    // that text.
    for (int i = 0; i < 512; ++i)
        host.machine.memory[i] = code[static_cast<std::size_t>(i) % sizeof code];
    InstructionPanel instructions(host, nullptr, channel);
    MemoryPanel memory(host);
    for (PanelList* panel :
         {static_cast<PanelList*>(&instructions), static_cast<PanelList*>(&memory)}) {
        panel->resize(220, 200);
        panel->show();
        // Every font size is tried with Bind run again, so the row height is worked out anew for
        // that font.
        for (int points : {7, 8, 9, 10, 11, 12, 14, 16}) {
            panel->setFont(SimFixedFont(points));
            panel->Bind();
            const int rh = panel->RowHeight();
            for (qreal scale : {1.0, 1.5, 2.0}) {
                SCOPED_TRACE(QStringLiteral("%1 %2pt x%3")
                                 .arg(panel->metaObject()->className())
                                 .arg(points)
                                 .arg(scale)
                                 .toStdString());
                const QColor background = panel->palette().color(QPalette::Base);
                // The viewport is rendered into an image scale times its size, with that device
                // pixel ratio. This copies what a high-DPI screen would show.
                const QSize size = panel->viewport()->size() * scale;
                QImage shown(size, QImage::Format_ARGB32_Premultiplied);
                shown.setDevicePixelRatio(scale);
                shown.fill(background);
                panel->viewport()->render(&shown);
                ASSERT_GE(panel->VisibleRows(), 3);
                // Row 0 is skipped because its cursor colours would not match the plain text drawn
                // alone.
                for (int row = 1; row < panel->VisibleRows(); ++row) { // row 0 has the cursor
                    QImage alone(size, QImage::Format_ARGB32_Premultiplied);
                    alone.setDevicePixelRatio(scale);
                    alone.fill(background);
                    {
                        QPainter p(&alone);
                        p.setFont(panel->font());
                        // The pen matches the panel's own: the change colour for a changed row,
                        // the text colour otherwise.
                        p.setPen(panel->RowAt(row).changed
                                     ? QColor(200, 0, 0)
                                     : panel->palette().color(QPalette::Text));
                        p.drawText(panel->TextOrigin(row), panel->RowAt(row).text);
                    }
                    // top rounds down and bottom rounds up, so a row edge that falls mid-pixel
                    // still belongs to the row. With a row height of 13 at 1.5, row 1 covers y 19
                    // to 38.
                    const int top = static_cast<int>(row * rh * scale);
                    const int bottom = static_cast<int>(std::ceil((row + 1) * rh * scale));
                    int ink = 0, lost = 0, outside = 0;
                    for (int y = 0; y < alone.height(); ++y) {
                        for (int x = 0; x < alone.width(); ++x) {
                            const QRgb a = alone.pixel(x, y);
                            // Only pixels the row's text inks are checked. Each must match the
                            // panel's render (lost) and fall within the row's band (outside).
                            if (a == background.rgb()) continue;
                            ++ink;
                            if (shown.pixel(x, y) != a) ++lost;
                            if (y < top || y >= bottom) ++outside;
                        }
                    }
                    EXPECT_GT(ink, 0) << "row " << row;
                    EXPECT_EQ(lost, 0)
                        << "row " << row << " \"" << panel->RowAt(row).text.toStdString() << "\"";
                    EXPECT_EQ(outside, 0) << "row " << row;
                }
            }
        }
    }
}

} // namespace
