#include "SimTestSupport.h"
#include "UiTestSupport.h"

#include "asm/Build.h"
#include "asm/SymbolTable.h"
#include "core/RunController.h"
#include "res/Commands.h"
#include "session/KitDeviceSettings.h"
#include "session/SourceDocument.h"
#include "session/StatusBar.h"
#include "simulator/InstructionPanel.h"
#include "simulator/KitDeviceHub.h"
#include "simulator/LedWindow.h"
#include "simulator/LongLines.h"
#include "simulator/MemoryPanel.h"
#include "simulator/PortPanel.h"
#include "simulator/PrinterWindow.h"
#include "simulator/RegisterPanel.h"
#include "simulator/SimulatorWindow.h"
#include "simulator/StackPanel.h"
#include "simulator/SymbolList.h"
#include "simulator/TerminalWindow.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolBar>
#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>

namespace {

// A document's simulator window, opened as Build opens it, with the stored
// placements removed before and after so that no test sees another's.
class Workspace : public ::testing::Test {
protected:
    void SetUp() override { QSettings().clear(); }
    void Open() {
        window = new SimulatorWindow(doc, channel, nullptr);
        window->Open();
        window->show();
        (void)QTest::qWaitForWindowExposed(window);
        window->Refresh();
    }
    void CloseWindow() {
        if (!window) return;
        window->Stop();
        WaitFor([&] { return !doc.RunControl().IsBusy(); });
        QCoreApplication::sendPostedEvents();
        window->Close();
        WaitFor([&] { return window.isNull(); });
    }
    void TearDown() override {
        CloseWindow();
        KeypadPrompt::Release();
        QSettings().clear();
    }
    void ResizeTo(QSize size) {
        window->resize(size);
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }

    RecordingMessages messages;
    SourceDocument doc;
    RecordingChannel channel;
    QPointer<SimulatorWindow> window;
};

TEST_F(Workspace, ListPanelsGainRowsAsTheWindowGrowsAndTheToolbarStaysRight) {
    Open();
    EXPECT_LT(window->minimumSize().width(), QWIDGETSIZE_MAX);
    EXPECT_EQ(window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)) << "may maximise";
    const QSize start = window->size();
    PanelList* growing[] = {window->GetInstructionPanel(), window->GetMemoryPanel(),
                            window->GetStackPanel(), window->GetPortPanel()};
    std::vector<int> before;
    for (PanelList* p : growing)
        before.push_back(p->VisibleRows());
    const int registerRows = window->GetRegisterPanel()->VisibleRows();
    const int memoryWidth = window->GetMemoryPanel()->width();

    ResizeTo(start + QSize(300, 400));
    for (std::size_t i = 0; i < std::size(growing); ++i) {
        EXPECT_GT(growing[i]->VisibleRows(), before[i]) << growing[i]->metaObject()->className();
        // The rows fill the panel's height, none cut off below.
        EXPECT_EQ(growing[i]->VisibleRows(),
                  growing[i]->viewport()->height() / growing[i]->RowHeight());
    }
    EXPECT_EQ(window->GetRegisterPanel()->VisibleRows(), registerRows) << "a fixed list";
    EXPECT_GT(window->GetMemoryPanel()->width(), memoryWidth);
    const QRect bar = window->ToolBar()->geometry();
    EXPECT_GE(bar.left(), window->GetPortPanel()->geometry().right());
    EXPECT_GE(bar.right(), window->width() - 20) << "the toolbar keeps to the right edge";

    // The memory rows that appeared are filled: the last one shows its address.
    MemoryPanel* memory = window->GetMemoryPanel();
    const int last = memory->VisibleRows() - 1;
    EXPECT_EQ(memory->RowAt(last).address, std::uint32_t(last));
    EXPECT_EQ(memory->RowAt(last).text, QString::asprintf("%04x 00", last));

    // Back to the smallest size: as many rows as before.
    ResizeTo(window->minimumSize());
    for (std::size_t i = 0; i < std::size(growing); ++i)
        EXPECT_EQ(growing[i]->VisibleRows(), before[i]);
}

TEST_F(Workspace, SizeAndPlaceAreRememberedForTheNextWindow) {
    Open();
    const QSize bigger = window->size() + QSize(0, 8); // still within the test screen
    ResizeTo(bigger);
    CloseWindow();
    Open();
    EXPECT_EQ(window->size(), bigger);
}

// The digits keep their proportions: a window twice as large in both
// directions draws every segment twice as far from the corner.
TEST_F(Workspace, LedDigitsScaleWithTheWindow) {
    Open();
    LedWindow* led = window->GetLedWindow();
    const QSize base = led->size();
    EXPECT_LT(led->minimumSize().width(), base.width()) << "resizable";
    auto litPixels = [&](QSize size) {
        led->resize(size);
        QImage image(size, QImage::Format_RGB32);
        led->render(&image);
        // Bounding box of the lit (red) segments of the reset digits 1..8.
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 150 && c.green() < 60) box |= QRect(x, y, 1, 1);
            }
        return box;
    };
    const QRect small = litPixels(base);
    const QRect large = litPixels(base * 2);
    ASSERT_FALSE(small.isEmpty());
    EXPECT_NEAR(large.width(), 2 * small.width(), 4);
    EXPECT_NEAR(large.height(), 2 * small.height(), 4);
    EXPECT_NEAR(large.left(), 2 * small.left(), 4);
    // A wide, flat window: the digits fit the height and stay centred.
    const QRect wide = litPixels(QSize(base.width() * 3, base.height()));
    EXPECT_NEAR(wide.width(), small.width(), 3);
    EXPECT_NEAR(wide.center().x(), base.width() * 3 / 2, base.width() / 10);
}

// Memory as rows of 16 bytes ------------------------------------------------

// A Memory Dump panel of its own, 12 rows high, switched to rows of 16 bytes
// through its context menu.
class HexRows : public Workspace {
protected:
    void SetUp() override {
        Workspace::SetUp();
        for (int a = 0; a < 0x40; ++a)
            host.machine.memory[a] = static_cast<std::uint8_t>(0x30 + a);
        host.machine.memory[0x1234] = 0x07;
        panel = MakePanel();
        Switch(*panel);
    }
    std::unique_ptr<MemoryPanel> MakePanel() {
        auto p = std::make_unique<MemoryPanel>(host);
        p->resize(200, 12 * PanelList::RowHeightFor(p->font()) + 2 * p->frameWidth());
        p->show();
        p->Bind();
        p->Refresh();
        return p;
    }
    static void Switch(MemoryPanel& p) { p.HexAsciiAction()->trigger(); }
    // The middle of byte column's hex digits in row.
    QPoint ByteAt(int row, int column) const {
        const QFontMetrics fm(panel->font());
        const int x = panel->TextOrigin(row).x() +
                      fm.horizontalAdvance(panel->RowAt(row).text.left(6 + 3 * column)) +
                      fm.horizontalAdvance(QStringLiteral("0"));
        return {x, row * panel->RowHeight() + panel->RowHeight() / 2};
    }

    FakePanelHost host;
    std::unique_ptr<MemoryPanel> panel;
};

TEST_F(HexRows, ShowAddressSixteenBytesAndTheirCharactersAndAreRemembered) {
    ASSERT_TRUE(panel->IsHexAscii());
    EXPECT_EQ(panel->RowAt(0).text,
              "0000  30 31 32 33 34 35 36 37 38 39 3a 3b 3c 3d 3e 3f  0123456789:;<=>?");
    EXPECT_EQ(panel->RowAt(3).text,
              "0030  60 61 62 63 64 65 66 67 68 69 6a 6b 6c 6d 6e 6f  `abcdefghijklmno");
    EXPECT_EQ(panel->RowAt(4).text.right(16), "................") << "0 is not printable";
    EXPECT_EQ(panel->EndMarker(), 11) << "counts rows";
    EXPECT_GE(panel->width(), QFontMetrics(panel->font()).horizontalAdvance(panel->RowAt(0).text))
        << "the panel widens to hold a whole row";

    // End reaches the last row, 0xfff0.
    QTest::keyClick(panel.get(), Qt::Key_End);
    EXPECT_EQ(panel->RowAt(panel->CursorRow()).address, 0xfff0u);
    QTest::keyClick(panel.get(), Qt::Key_Home);

    // The next panel opens the same way; switching back gives one-byte rows
    // with the cursor's byte on view.
    auto next = MakePanel();
    EXPECT_TRUE(next->IsHexAscii());
    QTest::mouseClick(panel->viewport(), Qt::LeftButton, Qt::NoModifier, ByteAt(2, 5));
    EXPECT_EQ(panel->CursorByteAddress(), 0x25);
    Switch(*panel);
    EXPECT_FALSE(panel->IsHexAscii());
    EXPECT_EQ(panel->RowAt(panel->CursorRow()).text, "0025 55");
    EXPECT_FALSE(MakePanel()->IsHexAscii()) << "the one-byte rows are remembered too";
}

TEST_F(HexRows, ModifyGoToAndKeysActOnTheCursorByteAndMarkOnlyIt) {
    DialogAnswerer answers({QStringLiteral("0x41")});
    // A double click's first press picks the byte, the second opens Modify.
    QTest::mouseClick(panel->viewport(), Qt::LeftButton, Qt::NoModifier, ByteAt(1, 3));
    QTest::mouseDClick(panel->viewport(), Qt::LeftButton, Qt::NoModifier, ByteAt(1, 3));
    ASSERT_TRUE(answers.Done());
    EXPECT_EQ(answers.prompts.value(0), "Change data at 0x0013");
    EXPECT_EQ(answers.shownTexts.value(0), "0x0043");
    EXPECT_EQ(host.machine.memory[0x13], 0x41);
    EXPECT_EQ(panel->RowAt(1).text.mid(6 + 9, 2), "41");
    EXPECT_EQ(panel->RowAt(1).text.right(16).at(3), QLatin1Char('A'));
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(panel->ByteChanged(1, k), k == 3) << k;
    EXPECT_FALSE(panel->ByteChanged(0, 3));

    // Drawn in red: the changed byte's digits, nothing in the next row.
    const QImage image = panel->viewport()->grab().toImage();
    auto red = [&](int row, int x0, int x1) {
        int n = 0;
        for (int y = row * panel->RowHeight(); y < (row + 1) * panel->RowHeight(); ++y)
            for (int x = x0; x < x1; ++x)
                if (image.pixelColor(x, y) == panel->ChangedColour()) ++n;
        return n;
    };
    const int cw = QFontMetrics(panel->font()).horizontalAdvance(QStringLiteral("0"));
    EXPECT_GT(red(1, ByteAt(1, 3).x() - cw, ByteAt(1, 3).x() + cw), 5);
    EXPECT_EQ(red(1, 0, ByteAt(1, 2).x() + cw), 0) << "its neighbours stay black";
    EXPECT_EQ(red(2, 0, image.width()), 0);
    panel->Refresh();
    EXPECT_FALSE(panel->ByteChanged(1, 3)) << "unmarked at the next refresh";

    // Go to takes a byte address; the cursor lands on that byte.
    answers.Add(QStringLiteral("0x1234"));
    QTest::keyClick(panel.get(), Qt::Key_G);
    EXPECT_EQ(panel->CursorByteAddress(), 0x1234);
    EXPECT_EQ(panel->RowAt(panel->CursorRow()).address, 0x1230u);
    // Right and Left move along the bytes and over the row's end.
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(panel.get(), Qt::Key_Right);
    EXPECT_EQ(panel->CursorByteAddress(), 0x1240);
    QTest::keyClick(panel.get(), Qt::Key_Left);
    EXPECT_EQ(panel->CursorByteAddress(), 0x123f);
    for (int i = 0; i < 11; ++i)
        QTest::keyClick(panel.get(), Qt::Key_Left);
    QTest::keyClick(panel.get(), Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(host.machine.memory[0x1234], 0x08);
    EXPECT_TRUE(panel->ByteChanged(panel->CursorRow(), 4));
}

// Enter in the simulator window edits the byte under the cursor in either format.
TEST_F(Workspace, EnterEditsTheCursorByteInRowsOfSixteen) {
    Open();
    MemoryPanel* memory = window->GetMemoryPanel();
    memory->HexAsciiAction()->trigger();
    memory->setFocus();
    DialogAnswerer answers({QStringLiteral("0x1234"), QStringLiteral("0x99")});
    QTest::keyClick(memory, Qt::Key_G);
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(answers.Done());
    EXPECT_EQ(answers.prompts.value(1), "Change data at 0x1234");
    EXPECT_EQ(doc.GetMachine().memory[0x1234], 0x99);
    EXPECT_GE(window->width(), memory->minimumWidth()) << "the window made room for the rows";
}

// Waits shown in the caption ------------------------------------------------

// MVI A,0Ch; MVI C,1; CALL 0005h (two keypad keys into L); HLT.
TEST_F(Workspace, CaptionSaysSoWhileTheProgramWaitsForTheKeypad) {
    std::uint16_t at = 0;
    for (int b : {0x3E, 0x0C, 0x0E, 0x01, 0xCD, 0x05, 0x00, 0x76})
        doc.GetMachine().StoreByte(at++, static_cast<std::uint8_t>(b));
    Open();
    const QString title = window->windowTitle();
    EXPECT_TRUE(window->WaitText().isEmpty());
    window->Run();
    ASSERT_TRUE(WaitFor([&] { return window->windowTitle().endsWith("waiting for the keypad"); }))
        << window->windowTitle().toStdString();
    EXPECT_TRUE(
        window->windowTitle().startsWith(title.left(title.indexOf("[READY]")) + "[RUNNING]"));
    EXPECT_FALSE(window->GetLedWindow()->windowTitle().contains("waiting"))
        << "the LED caption keeps its form";
    DialogAnswerer answers({QStringLiteral("0x5a")});
    ASSERT_TRUE(WaitFor([&] { return !doc.RunControl().IsBusy(); }));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(doc.GetMachine().L, 0x5a);
    EXPECT_EQ(window->windowTitle(), title) << "READY again, the wait gone";
    EXPECT_TRUE(window->WaitText().isEmpty());
}

// A receive on COM1 set to the built-in terminal: the caption says so and the
// terminal comes up to type the byte into; a stop ends the wait and its text.
TEST_F(Workspace, ReceiveOnTheTerminalShowsTheWaitAndTheTerminal) {
    KitDeviceHub& hub = KitDeviceHub::Instance();
    const KitDeviceSettings saved = hub.Settings();
    KitDeviceSettings s = saved;
    s.com[0].kind = KitDeviceSettings::Serial::Kind::Terminal;
    QString error;
    ASSERT_TRUE(hub.Change(s, &error)) << error.toStdString();
    TerminalWindow* terminal = hub.Terminal(0);
    ASSERT_NE(terminal, nullptr);
    terminal->hide();

    // MVI A,0Eh; MVI C,0; CALL 0005h (receive from COM1 into B); HLT, twice.
    std::uint16_t at = 0;
    for (int round = 0; round < 2; ++round)
        for (int b : {0x3E, 0x0E, 0x0E, 0x00, 0xCD, 0x05, 0x00, 0x76})
            doc.GetMachine().StoreByte(at++, static_cast<std::uint8_t>(b));
    Open();
    window->Run();
    ASSERT_TRUE(WaitFor([&] { return window->windowTitle().endsWith("waiting for COM1"); }))
        << window->windowTitle().toStdString();
    // The terminal is raised by its own queued call, which may come just after
    // the caption's.
    EXPECT_TRUE(WaitFor([&] { return terminal->isVisible(); }))
        << "the terminal came up with the receive";
    QTest::keyClick(terminal->View(), 'Z');
    ASSERT_TRUE(WaitFor([&] { return !doc.RunControl().IsBusy(); }));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(doc.GetMachine().B, 'Z');
    EXPECT_FALSE(window->windowTitle().contains("waiting")) << window->windowTitle().toStdString();

    // The second receive: Stop ends it, and the caption with it.
    doc.GetMachine().PC = 8;
    window->Run();
    ASSERT_TRUE(WaitFor([&] { return window->WaitText() == "waiting for COM1"; }));
    window->Stop();
    ASSERT_TRUE(WaitFor([&] { return !doc.RunControl().IsBusy(); }));
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(window->WaitText().isEmpty());
    EXPECT_FALSE(window->windowTitle().contains("waiting"));

    CloseWindow();
    ASSERT_TRUE(hub.Change(saved, &error)) << error.toStdString();
}

// Symbols ---------------------------------------------------------------------

TEST_F(Workspace, SymbolsListLabelsAndConstantsSortedAndLeadToMemoryAndSource) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sym.85"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("        .equ count 300\n"
                "        .org 2000h\n"
                "start:  lxi h,count\n"
                "loop:   dcx h\n"
                "        jnz loop\n"
                "        hlt\n"
                "        .equ Alpha 10h\n");
    }
    ASSERT_NO_THROW(
        BuildProgram(doc.GetMachine(), doc.Parser(), doc.DebugData(), path.toStdString()));
    Open();
    SymbolList* list = window->GetSymbolList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->topLevelItemCount(), 4);
    auto column = [&](int c) {
        QStringList texts;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            texts << list->topLevelItem(i)->text(c);
        return texts;
    };
    // First by value: numbers compare as numbers (300 after 16).
    EXPECT_EQ(column(0), QStringList({"Alpha", "count", "start", "loop"}));
    EXPECT_EQ(column(1), QStringList({"0010", "012c", "2000", "2003"}));
    EXPECT_EQ(column(2), QStringList({"16", "300", "8192", "8195"}));
    // A click on a header sorts by that column.
    auto clickHeader = [&](int section) {
        QHeaderView* h = list->header();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(h->sectionViewportPosition(section) + 5, h->height() / 2));
    };
    clickHeader(SymbolList::NameColumn);
    EXPECT_EQ(column(0), QStringList({"Alpha", "count", "loop", "start"}));
    clickHeader(SymbolList::DecimalColumn);
    clickHeader(SymbolList::DecimalColumn);
    EXPECT_EQ(column(2), QStringList({"8195", "8192", "300", "16"})) << "descending";

    // Double click on a label: the Memory Dump panel goes to its address and
    // the editor to its line.
    auto doubleClick = [&](const QString& name) {
        QTreeWidgetItem* item = list->findItems(name, Qt::MatchExactly, 0).value(0);
        ASSERT_NE(item, nullptr);
        const QPoint at = list->visualItemRect(item).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    };
    MemoryPanel* memory = window->GetMemoryPanel();
    doubleClick("loop");
    EXPECT_EQ(memory->RowAt(memory->CursorRow()).address, 0x2003u);
    EXPECT_EQ(channel.sourceLines, std::vector<std::uint16_t>({0x2003}));
    // A constant: memory at its value, no source line.
    doubleClick("Alpha");
    EXPECT_EQ(memory->RowAt(memory->CursorRow()).address, 0x10u);
    EXPECT_EQ(channel.sourceLines.size(), 1u);
    // Rows of 16 bytes: the cursor lands on the byte itself.
    memory->HexAsciiAction()->trigger();
    doubleClick("count");
    EXPECT_EQ(memory->CursorByteAddress(), 300);
}

// A name too long for its column is elided in the middle and whole in its
// tooltip.
TEST(SymbolList, LongNamesAreWholeInTheTooltip) {
    QWidget frame;
    auto* listWidget = new SymbolList(&frame);
    SymbolList& list = *listWidget;
    const QString name = QStringLiteral("find_solution_for_every_case_1");
    list.SetSymbols({{name, 0x2000, true}, {QStringLiteral("limit"), 10, false}});
    frame.resize(400, 300);
    list.setGeometry(0, 0, QFontMetrics(list.font()).horizontalAdvance(name), 200);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    QCoreApplication::processEvents();
    EXPECT_LT(list.columnWidth(SymbolList::NameColumn),
              QFontMetrics(list.font()).horizontalAdvance(name))
        << "the name does not fit, so the test shows the elided case";
    EXPECT_EQ(list.textElideMode(), Qt::ElideMiddle);
    auto item = [&](const QString& text) {
        return list.findItems(text, Qt::MatchExactly, SymbolList::NameColumn).value(0);
    };
    ASSERT_NE(item(name), nullptr);
    EXPECT_EQ(item(name)->toolTip(SymbolList::NameColumn), name + QStringLiteral(" (label)"));
    EXPECT_EQ(item(QStringLiteral("limit"))->toolTip(SymbolList::NameColumn),
              QStringLiteral("limit (.equ)"));
}

// The assembler's table fills the list: labels and .equ names with their
// values, each marked as what it is.
TEST(SymbolList, FillsFromTheAssemblersTable) {
    auto table = std::make_unique<SymbolTable>();
    table->Add("start", 0x2000, SymbolTable::Kind::Label);
    table->Add("LIMIT", 300);
    SymbolList list;
    list.SetSymbols(*table);
    ASSERT_EQ(list.topLevelItemCount(), 2);
    list.sortByColumn(SymbolList::HexColumn, Qt::AscendingOrder);
    EXPECT_EQ(list.At(0).name, QStringLiteral("LIMIT"));
    EXPECT_EQ(list.At(0).value, 300);
    EXPECT_FALSE(list.At(0).label);
    EXPECT_EQ(list.At(1).name, QStringLiteral("start"));
    EXPECT_EQ(list.At(1).value, 0x2000);
    EXPECT_TRUE(list.At(1).label);
    table->Clear();
    list.SetSymbols(*table);
    EXPECT_EQ(list.topLevelItemCount(), 0);
}

// Kit devices under load -------------------------------------------------------

// VmRSS of this process in KiB.
long ResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// A program that prints "A" forever (a new line every 64 characters) on LPT1
// set to the printer window: after a million characters the window holds a
// bounded tail, and Stop ends the run at once.
TEST_F(Workspace, EndlessPrintingStaysBoundedAndStopEndsItAtOnce) {
    KitDeviceHub& hub = KitDeviceHub::Instance();
    const KitDeviceSettings saved = hub.Settings();
    KitDeviceSettings s = saved;
    s.lpt1.kind = KitDeviceSettings::Printer::Kind::Window;
    QString error;
    ASSERT_TRUE(hub.Change(s, &error)) << error.toStdString();
    PrinterWindow* printer = hub.GetPrinterWindow();
    ASSERT_NE(printer, nullptr);
    printer->SetShowOnOutput(false);
    printer->Clear();

    // 0000 mvi d,64; 0002 mvi a,10h; mvi c,0; mvi b,'A'; call 0005h; dcr d;
    // jnz 0002; mvi a,11h; call 0005h; jmp 0000
    std::uint16_t at = 0;
    for (int b : {0x16, 0x40, 0x3E, 0x10, 0x0E, 0x00, 0x06, 0x41, 0xCD, 0x05, 0x00, 0x15,
                  0xC2, 0x02, 0x00, 0x3E, 0x11, 0xCD, 0x05, 0x00, 0xC3, 0x00, 0x00})
        doc.GetMachine().StoreByte(at++, static_cast<std::uint8_t>(b));
    Open();
    const long before = ResidentKiB();
    QTest::keyClick(window, Qt::Key_F5);
    ASSERT_TRUE(doc.RunControl().IsRunning());
    ASSERT_TRUE(WaitFor([&] { return printer->TotalPrinted() >= 1'000'000; }, 120000))
        << printer->TotalPrinted();
    const long after = ResidentKiB();

    QElapsedTimer stop;
    stop.start();
    QTest::keyClick(window, Qt::Key_Pause, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor(
        [&] { return !doc.RunControl().IsBusy() && window->windowTitle().endsWith("[READY]"); },
        10000))
        << "Stop did not take effect";
    const qint64 stopMs = stop.elapsed();
    std::cout << "[ figures  ] printed " << printer->TotalPrinted() << " characters; resident "
              << before / 1024 << " MiB before, " << after / 1024 << " MiB after; Stop took "
              << stopMs << " ms" << std::endl;
    RecordProperty("StopMs", static_cast<int>(stopMs));

    EXPECT_LE(printer->ShownLineCount(), PrinterWindow::MaxLines);
    EXPECT_GT(printer->DroppedLines(), 0);
    EXPECT_LE(printer->Printed().size(), PrinterWindow::KeepBytes);
    EXPECT_LE(printer->DisplayText().size(),
              qsizetype(PrinterWindow::MaxLines + 1) * (MaxShownLineChars + 1));
    EXPECT_TRUE(printer->DisplayText().startsWith(
        QStringLiteral("%1 earlier lines dropped\n").arg(printer->DroppedLines())));

    CloseWindow();
    printer->Clear();
    ASSERT_TRUE(hub.Change(saved, &error)) << error.toStdString();
}

// Placement -------------------------------------------------------------------

// Remembered places from a larger screen, or sizes larger than the screen,
// are pulled back onto it when the windows open.
TEST_F(Workspace, WindowsOpenWhollyOnTheScreen) {
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    auto onScreen = [&](QWidget* w) {
        return avail.contains(w->frameGeometry())
                   ? testing::AssertionSuccess()
                   : testing::AssertionFailure()
                         << w->metaObject()->className() << " at " << w->frameGeometry().x() << ","
                         << w->frameGeometry().y() << " size " << w->frameGeometry().width() << "x"
                         << w->frameGeometry().height();
    };
    // The LED display as a larger monitor left it.
    {
        QWidget led;
        led.setGeometry(avail.right() + 900, avail.bottom() + 700, 500, 100);
        KitWindowPlacement::Save(&led, QStringLiteral("Led"));
    }
    window = new SimulatorWindow(doc, channel, nullptr);
    window->Open();
    const int height = std::max(500, window->minimumHeight()); // fits the screen
    window->setGeometry(avail.right() + 400, avail.bottom() + 300, avail.width() + 300, height);
    window->show();
    EXPECT_TRUE(onScreen(window));
    EXPECT_EQ(window->height(), height) << "a size that fits is kept";

    window->Action(ID_SIM_TOGGLE_LED)->trigger();
    ASSERT_TRUE(window->GetLedWindow()->isVisible());
    EXPECT_TRUE(onScreen(window->GetLedWindow()));
    EXPECT_EQ(window->GetLedWindow()->size(), QSize(500, 100));

    // A window partly above and left of the screen comes down and right.
    window->hide();
    window->move(avail.left() - 200, avail.top() - 100);
    window->show();
    EXPECT_TRUE(onScreen(window));
}

} // namespace
