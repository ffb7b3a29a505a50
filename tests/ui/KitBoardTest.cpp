#include "ShellFixture.h"
#include "SimTestSupport.h"

#include "core/KitBoard.h"
#include "core/LedSegments.h"
#include "res/Commands.h"
#include "shell/DockWorkspace.h"
#include "simulator/KitBoardWindow.h"
#include "simulator/KitDeviceHub.h"

#include <QAction>
#include <QDockWidget>
#include <QPointer>
#include <QPushButton>
#include <QSettings>

namespace {

// MVI A,5; CALL 0005h (one key into A); MOV B,A; MVI A,0Ch; MVI C,0;
// CALL 0005h (four keys into HL); HLT.
const QByteArray keysProgram = "        .org 2000h\r\n"
                               "        mvi a, 5\r\n"
                               "        call 0005h\r\n"
                               "        mov b, a\r\n"
                               "        mvi a, 0ch\r\n"
                               "        mvi c, 0\r\n"
                               "        call 0005h\r\n"
                               "        hlt\r\n";

class KitBoardTest : public ShellTest {
protected:
    void TearDown() override {
        QSettings().remove(QLatin1String(KitBoardWindow::ShownKey));
        QSettings().remove(QLatin1String(DockWorkspace::LayoutKey));
        QSettings().remove(QLatin1String(DockWorkspace::DebugStateKey));
        ShellTest::TearDown();
    }

    // The program built and its simulator open, as F7 does.
    SimulatorWindow* Open(const QByteArray& program) {
        frame = Start({MakeFile(QStringLiteral("board.85"), program)});
        if (!frame) return nullptr;
        sim = BuildAndOpen(frame);
        if (sim) doc = qobject_cast<SourceEditor*>(frame->ActiveView())->GetDocument();
        return sim;
    }

    // Debug > Kit Board, from the main window's menu item.
    KitBoardWindow* ShowBoard() {
        QAction* item = frame->Action(ID_DEBUG_KIT_BOARD);
        EXPECT_TRUE(item->isEnabled());
        item->trigger();
        return sim->GetKitBoard();
    }

    bool Idle() {
        return WaitFor([&] { return !doc->RunControl().IsBusy(); }) &&
               (QCoreApplication::sendPostedEvents(), true);
    }

    MainWindow* frame = nullptr;
    QPointer<SimulatorWindow> sim;
    SourceDocument* doc = nullptr;
};

// Debug > Kit Board shows the board with the focus. The keys typed there, its
// clicked keys and switches reach the kit's board; the board's outputs and
// SOD light its lamps. Left shown, it comes back with the next window.
TEST_F(KitBoardTest, OpensByItsCommandAndTakesClicksAndKeys) {
    ASSERT_NE(Open(keysProgram), nullptr);
    EXPECT_EQ(frame->Action(ID_DEBUG_KIT_BOARD)->text(), QStringLiteral("&Kit Board"));
    KitBoardWindow* board = ShowBoard();
    ASSERT_NE(board, nullptr);
    ASSERT_TRUE(WaitFor([&] { return board->isVisible(); }));
    KitBoard& kit = doc->GetKit().Board();

    board->activateWindow();
    board->setFocus();
    QTest::keyClicks(board, QStringLiteral("3aF"));
    QTest::keyClick(board, Qt::Key_G); // not a hex key
    QTest::mouseClick(board->Key(0x0C), Qt::LeftButton);
    QTest::mouseClick(board->Key(KitBoard::FirstFunctionKey + 2), Qt::LeftButton);
    std::vector<int> pressed;
    for (std::uint8_t code = 0; kit.TakeKey(code);)
        pressed.push_back(code);
    EXPECT_EQ(pressed, (std::vector<int>{0x3, 0xA, 0xF, 0xC, 0x12}));

    QTest::mouseClick(board->Switch(0), Qt::LeftButton);
    QTest::mouseClick(board->Switch(7), Qt::LeftButton);
    EXPECT_EQ(kit.Switches(), 0x81);
    QTest::mouseClick(board->Switch(7), Qt::LeftButton);
    EXPECT_EQ(kit.Switches(), 0x01);

    kit.SetLeds(0x05);
    kit.SetUpperLeds(0x8);
    kit.SetTimerLed(true);
    ASSERT_TRUE(WaitFor([&] { return board->Led(0)->IsOn(); }));
    EXPECT_TRUE(board->Led(2)->IsOn());
    EXPECT_FALSE(board->Led(1)->IsOn());
    EXPECT_TRUE(board->UpperLed(3)->IsOn());
    EXPECT_FALSE(board->UpperLed(0)->IsOn());
    EXPECT_TRUE(board->TimerLed()->IsOn());
    EXPECT_FALSE(board->SodLamp()->IsOn());
    doc->GetMachine().irq.sod = true;
    EXPECT_TRUE(WaitFor([&] { return board->SodLamp()->IsOn(); }));
    kit.SetBeeperHz(440);
    ASSERT_TRUE(WaitFor([&] { return board->Beeper()->IsOn(); }));
    EXPECT_EQ(board->StatusText(), QStringLiteral("Beeper 440 Hz"));

    // Shift+F5 closes the simulator; the next build's window brings it back.
    frame->Action(ID_STOP_DEBUGGING)->trigger();
    ASSERT_TRUE(WaitFor([&] { return sim.isNull(); }));
    ASSERT_NE(BuildAndOpen(frame), nullptr);
    sim = DebugBridge::Of(*doc).Window();
    ASSERT_TRUE(WaitFor([&] { return sim->GetKitBoard()->isVisible(); }));
    // Its close box hides it for good.
    sim->GetKitBoard()->close();
    EXPECT_FALSE(QSettings().value(QLatin1String(KitBoardWindow::ShownKey)).toBool());
}

// While the board shows, the keypad services wait for its keys instead of the
// prompt: one key into A, then four into HL (a function key is passed over).
// The wait shows on the board and in the caption.
TEST_F(KitBoardTest, KeypadServicesTakeTheBoardsKeysDuringARun) {
    ASSERT_NE(Open(keysProgram), nullptr);
    KitBoardWindow* board = ShowBoard();
    ASSERT_TRUE(WaitFor([&] { return board->isVisible(); }));
    sim->Action(ID_SIM_RUN)->trigger();
    ASSERT_TRUE(WaitFor([&] { return board->StatusText() == QStringLiteral("Waiting for a key"); }))
        << board->StatusText().toStdString();
    EXPECT_TRUE(WaitFor([&] {
        return sim->windowTitle().endsWith(QStringLiteral("waiting for the keypad")) &&
               board->windowTitle().endsWith(QStringLiteral("waiting for the keypad"));
    })) << board->windowTitle().toStdString();
    EXPECT_EQ(KeypadPrompt::OpenForm(), nullptr) << "no prompt while the board shows";

    QTest::mouseClick(board->Key(7), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] {
        return board->StatusText() == QStringLiteral("Waiting for 4 keys: _ _ _ _");
    })) << board->StatusText().toStdString();
    for (int code : {1, 2, int{KitBoard::FirstFunctionKey}, 0xA})
        QTest::mouseClick(board->Key(code), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] {
        return board->StatusText() == QStringLiteral("Waiting for 4 keys: 1 2 A _");
    })) << board->StatusText().toStdString();
    QTest::mouseClick(board->Key(0xB), Qt::LeftButton);
    ASSERT_TRUE(Idle());
    const Machine& m = doc->GetMachine();
    EXPECT_EQ(m.B, 7);
    EXPECT_EQ(m.HL(), 0x12AB);
    EXPECT_EQ(m.ledDigits[2], LedSegments(1)) << "the service shows HL as it does";
    EXPECT_TRUE(WaitFor([&] {
        return !sim->windowTitle().contains(QStringLiteral("waiting")) &&
               board->StatusText().isEmpty();
    })) << board->StatusText().toStdString();
}

// Stop ends a wait on the board as a cancel; a board hidden during a wait
// hands it to the prompt.
TEST_F(KitBoardTest, StopOrHidingEndsTheBoardsWait) {
    ASSERT_NE(Open(keysProgram), nullptr);
    KitBoardWindow* board = ShowBoard();
    ASSERT_TRUE(WaitFor([&] { return board->isVisible(); }));
    sim->Action(ID_SIM_RUN)->trigger();
    ASSERT_TRUE(WaitFor([&] { return !board->StatusText().isEmpty(); }));
    sim->Action(ID_SIM_STOP)->trigger();
    ASSERT_TRUE(Idle());
    EXPECT_EQ(doc->GetMachine().A, 5) << "cancelled: A as it was";
    EXPECT_EQ(doc->GetMachine().PC, 0x2005) << "stopped after the CALL";

    sim->Action(ID_SIM_RUN)->trigger(); // on to the four keys
    ASSERT_TRUE(WaitFor([&] { return board->StatusText().startsWith("Waiting for 4 keys"); }));
    DialogAnswerer answers({QStringLiteral("0x1234")});
    board->close();
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(answers.Done());
    EXPECT_EQ(doc->GetMachine().HL(), 0x1234);
}

// One Window: the board docks with the other parts and takes its keys there.
TEST_F(KitBoardTest, DocksInTheOneWindowLayout) {
    frame = Start({MakeFile(QStringLiteral("board.85"), keysProgram)});
    ASSERT_NE(frame, nullptr);
    DockWorkspace::Of(*frame).SetLayout(DockWorkspace::Layout::OneWindow);
    sim = BuildAndOpen(frame);
    ASSERT_NE(sim, nullptr);
    doc = qobject_cast<SourceEditor*>(frame->ActiveView())->GetDocument();
    QDockWidget* dock = DockWorkspace::Of(*frame).Dock(QStringLiteral("KitBoard"));
    ASSERT_NE(dock, nullptr);
    EXPECT_FALSE(dock->isVisible()) << "until asked for";
    KitBoardWindow* board = ShowBoard();
    ASSERT_TRUE(WaitFor([&] { return dock->isVisible(); }));
    EXPECT_TRUE(dock->isAncestorOf(board));
    EXPECT_EQ(board->window(), frame);
    frame->activateWindow();
    (void)QTest::qWaitForWindowActive(frame);
    board->setFocus();
    QTest::keyClick(board, Qt::Key_9);
    std::uint8_t code = 0;
    ASSERT_TRUE(doc->GetKit().Board().TakeKey(code));
    EXPECT_EQ(code, 9);

    // The dock's close box hides the board: the prompt answers again.
    dock->close();
    EXPECT_FALSE(QSettings().value(QLatin1String(KitBoardWindow::ShownKey)).toBool());
    DialogAnswerer answers({QStringLiteral("3"), std::nullopt});
    sim->Action(ID_SIM_RUN)->trigger();
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(answers.Done());
    EXPECT_EQ(doc->GetMachine().B, 3);
}

// With the teaching profile, a program that copies the switches (8255 port
// B) to the LEDs (port A) and one that shows the 8279's keys there follow the
// board's clicks during the run.
TEST_F(KitBoardTest, TeachingProfileWiresTheBoardToTheChips) {
    KitDeviceHub& hub = KitDeviceHub::Instance();
    KitDeviceSettings teaching = hub.Settings();
    teaching.profile = QStringLiteral("teaching");
    QString error;
    ASSERT_TRUE(hub.Change(teaching, &error)) << error.toStdString();
    const QByteArray program = "        .org 2000h\r\n"
                               "        mvi a, 8bh\r\n" // A out, B in, C in
                               "        out 43h\r\n"
                               "copy:   in 41h\r\n"
                               "        out 40h\r\n"
                               "        in 19h\r\n" // 8279 status: keys waiting
                               "        ani 07h\r\n"
                               "        jz copy\r\n"
                               "        mvi a, 40h\r\n" // read the FIFO
                               "        out 19h\r\n"
                               "        in 18h\r\n"
                               "        out 40h\r\n"
                               "        hlt\r\n";
    ASSERT_NE(Open(program), nullptr);
    EXPECT_EQ(doc->GetKit().Profile().name, "teaching");
    KitBoardWindow* board = ShowBoard();
    ASSERT_TRUE(WaitFor([&] { return board->isVisible(); }));
    sim->Action(ID_SIM_RUN)->trigger();
    for (int bit : {0, 7})
        QTest::mouseClick(board->Switch(bit), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return board->Led(7)->IsOn() && board->Led(0)->IsOn(); }));
    EXPECT_FALSE(board->Led(1)->IsOn());
    EXPECT_EQ(doc->GetKit().Board().Leds(), 0x81);

    QTest::mouseClick(board->Key(KitBoard::FirstFunctionKey + 2), Qt::LeftButton);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(doc->GetKit().Board().Leds(), 0x12) << "the key's code through the 8279";
    EXPECT_TRUE(WaitFor([&] { return board->Led(4)->IsOn() && board->Led(1)->IsOn(); }));

    teaching.profile = QStringLiteral("none");
    EXPECT_TRUE(hub.Change(teaching, &error));
}

} // namespace
