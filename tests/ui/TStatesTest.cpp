#include "ShellFixture.h"
#include "SimTestSupport.h"
#include "UiTestSupport.h"

#include "core/RunController.h"
#include "editor/SourceEditor.h"
#include "res/Commands.h"
#include "session/RunSpeed.h"
#include "session/SourceDocument.h"
#include "shell/DebugBridge.h"
#include "simulator/KeypadPrompt.h"
#include "simulator/RegisterPanel.h"
#include "simulator/SimulatorWindow.h"
#include "simulator/TStateBar.h"

#include <QAction>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSettings>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>

namespace {

// Puts the speed back to full speed at 3.072 MHz, in the store and in the
// application's object, so that no other test runs paced.
void ResetSpeed() {
    RunSpeed::Instance().SetClockMHz(3.072);
    RunSpeed::Instance().SetKitClock(false);
}

// Answers the kit clock dialog with each text in turn, as a user types it.
class ClockDialogAnswerer {
public:
    explicit ClockDialogAnswerer(std::deque<QString> answers) : answers_(std::move(answers)) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (!dialog || answers_.empty()) return;
            shown << dialog->textValue();
            dialog->setTextValue(answers_.front());
            answers_.pop_front();
            dialog->accept();
        });
        timer_.start();
    }
    QStringList shown; // the text each dialog opened with

private:
    std::deque<QString> answers_;
    QTimer timer_;
};

// A document's simulator window over a small program, opened as Build opens it.
class TStates : public ::testing::Test {
protected:
    void SetUp() override { ResetSpeed(); }
    void TearDown() override {
        if (window) {
            window->Stop();
            WaitIdle();
            window->Close();
            WaitFor([&] { return window.isNull(); });
        }
        ResetSpeed();
    }
    void Load(std::initializer_list<int> bytes, std::uint16_t at = 0) {
        for (int b : bytes)
            doc.GetMachine().StoreByte(at++, static_cast<std::uint8_t>(b));
    }
    void Open() {
        window = new SimulatorWindow(doc, channel, nullptr);
        window->Open();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        window->Refresh();
    }
    bool WaitIdle(int ms = 15000) {
        const bool idle = WaitFor([&] { return !doc.RunControl().IsBusy(); }, ms);
        QCoreApplication::sendPostedEvents();
        return idle;
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window, key, modifiers);
        ASSERT_TRUE(WaitIdle());
    }
    TStateBar* Bar() { return window->GetTStateBar(); }
    std::string Total() { return Bar()->TotalLabel()->text().toStdString(); }
    std::string Last() { return Bar()->LastLabel()->text().toStdString(); }
    std::string Time() { return Bar()->TimeLabel()->text().toStdString(); }

    RecordingMessages messages;
    SourceDocument doc;
    RecordingChannel channel;
    QPointer<SimulatorWindow> window;
};

// 0000  mvi a,5      7
// 0002  call 0008   18
// 0005  hlt
// 0008  mvi b,2      7
// 000a  dcr b        4 (twice)
// 000b  jnz 000a    10 taken, 7 not taken
// 000e  ret         10
constexpr std::initializer_list<int> CallProgram = {0x3E, 0x05, 0xCD, 0x08, 0x00, 0x76, 0x00, 0x00,
                                                    0x06, 0x02, 0x05, 0xC2, 0x0A, 0x00, 0xC9};

// What a command took counts from the total it started at; after Zero from
// 0; a total below the start (zeroed during the command) shows 0.
TEST(TStateBarRow, LastCommandCountsFromItsStart) {
    QAction zero(QStringLiteral("Zero"));
    TStateBar bar(&zero, nullptr);
    const struct {
        std::uint64_t start;
        bool run;
        bool zeroed;
        std::uint64_t total;
        const char* last;
    } cases[] = {
        {100, false, false, 107, "Last step: 7"},
        {100, true, false, 1100, "Last run: 1000"},
        {100, false, true, 10, "Last step: 10"},
        {100, false, false, 40, "Last step: 0"},
    };
    for (const auto& c : cases) {
        bar.BeginCommand(c.start, c.run);
        if (c.zeroed) bar.Zeroed();
        bar.ShowTotal(c.total, 3.072);
        EXPECT_EQ(bar.LastLabel()->text(), QString::fromLatin1(c.last));
        EXPECT_EQ(bar.TotalLabel()->text(), QStringLiteral("T-states: %1").arg(c.total));
    }
}

TEST_F(TStates, RowShowsTheTotalTheLastStepAndItsTimeAndZeroSetsItBack) {
    Load(CallProgram);
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(Total(), "T-states: 0");
    EXPECT_EQ(Time(), "0.000 ms at 3.072 MHz");
    Key(Qt::Key_F11); // mvi a,5
    EXPECT_EQ(Total(), "T-states: 7");
    EXPECT_EQ(Last(), "Last step: 7");
    EXPECT_EQ(Time(), "0.002 ms at 3.072 MHz");
    Key(Qt::Key_F10); // over the call: 18 + 7 + 4 + 10 + 4 + 7 + 10
    EXPECT_EQ(doc.GetMachine().PC, 0x0005);
    EXPECT_EQ(Total(), "T-states: 67");
    EXPECT_EQ(Last(), "Last step: 60");
    EXPECT_EQ(Time(), "0.022 ms at 3.072 MHz");

    QToolButton* zero = Bar()->ZeroButton();
    ASSERT_TRUE(zero->isEnabled());
    QTest::mouseClick(zero, Qt::LeftButton);
    EXPECT_EQ(doc.GetMachine().tstates, 0u);
    EXPECT_EQ(Total(), "T-states: 0");
    EXPECT_EQ(Last(), "Last step: 0");

    // HLT stops without a step: nothing is added.
    Key(Qt::Key_F11);
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(Total(), "T-states: 0");
}

// Step Out ends on the routine's RET, which has run: its 10 T-states count.
TEST_F(TStates, StepOutCountsTheReturnThatEndsIt) {
    Load(CallProgram);
    ASSERT_NO_FATAL_FAILURE(Open());
    Key(Qt::Key_F11); // mvi a,5
    Key(Qt::Key_F11); // into the call
    EXPECT_EQ(Total(), "T-states: 25");
    Key(Qt::Key_F11, Qt::ShiftModifier); // 7 + 4 + 10 + 4 + 7 + 10
    EXPECT_EQ(doc.GetMachine().PC, 0x0005);
    EXPECT_EQ(Total(), "T-states: 67");
    EXPECT_EQ(Last(), "Last step: 42");
    EXPECT_TRUE(messages.shown.empty()) << "the end of Step Out is silent";
}

// While the program waits for the keypad the panels, the T-state row and the
// editor's execution line show where it waits, not where the run started.
TEST_F(TStates, WaitInASystemCallShowsWhereTheProgramWaits) {
    // 0000 mvi b,50; 0002 dcr b; 0003 jnz 0002; 0006 mvi a,5; 0008 call 0005h; 000b hlt
    Load({0x06, 0x32, 0x05, 0xC2, 0x02, 0x00, 0x3E, 0x05, 0xCD, 0x05, 0x00, 0x76});
    ASSERT_NO_FATAL_FAILURE(Open());
    QTest::keyClick(window, Qt::Key_F5);
    ASSERT_TRUE(WaitFor([] { return KeypadPrompt::OpenForm() != nullptr; }));
    ASSERT_TRUE(WaitFor([&] { return Total() == "T-states: 711"; })) << Total();
    const RegisterPanel* registers = window->GetRegisterPanel();
    EXPECT_EQ(registers->RowAt(10).text, "PC 0008");
    EXPECT_EQ(registers->RowAt(1).text, "B  00");
    EXPECT_EQ(registers->RowAt(0).text, "A  05");
    ASSERT_FALSE(channel.executionLinesAt.empty());
    EXPECT_EQ(channel.executionLinesAt.back(), 0x0008);
    EXPECT_TRUE(window->windowTitle().contains("waiting for the keypad"));

    QTest::mouseClick(KeypadPrompt::OpenForm()->CancelButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.endsWith(" Halt executed"));
    EXPECT_EQ(Total(), "T-states: 739");
}

TEST_F(TStates, RowFollowsARunAndZeroWaitsForItsEnd) {
    Load({0xC3, 0x00, 0x00}); // jmp 0
    ASSERT_NO_FATAL_FAILURE(Open());
    QTest::keyClick(window, Qt::Key_F5);
    ASSERT_TRUE(doc.RunControl().IsRunning());
    EXPECT_FALSE(Bar()->ZeroButton()->isEnabled()) << "no edits while the program runs";
    // The published state reaches the row while the run goes on.
    EXPECT_TRUE(WaitFor([&] { return Total() != "T-states: 0" && Total() != "T-states: 10"; }));
    EXPECT_EQ(Last().rfind("Last run: ", 0), 0u);
    QTest::keyClick(window, Qt::Key_Pause, Qt::ControlModifier);
    ASSERT_TRUE(WaitIdle());
    const std::uint64_t total = doc.GetMachine().tstates;
    EXPECT_EQ(total % 10, 0u);
    EXPECT_EQ(Total(), "T-states: " + std::to_string(total));
    EXPECT_EQ(Last(), "Last run: " + std::to_string(total));
    ASSERT_TRUE(Bar()->ZeroButton()->isEnabled());
    QTest::mouseClick(Bar()->ZeroButton(), Qt::LeftButton);
    EXPECT_EQ(Total(), "T-states: 0");
}

// The window's Speed menu: the choice and the clock are kept in the settings
// and used by Run; a bad clock is refused with a message and asked again.
TEST_F(TStates, SpeedMenuChoiceIsRememberedAndPacesRun) {
    // lxi b,0d0h; loop: dcx b; mov a,b; ora c; jnz loop; hlt
    // 10 + 208 x 24 - 3 = 4,999 T-states: 49.99 ms at 0.1 MHz.
    Load({0x01, 0xD0, 0x00, 0x0B, 0x78, 0xB1, 0xC2, 0x03, 0x00, 0x76});
    ASSERT_NO_FATAL_FAILURE(Open());
    QAction* kit = window->Action(ID_SPEED_KIT_CLOCK);
    QAction* full = window->Action(ID_SPEED_FULL);
    ASSERT_TRUE(kit && full);
    EXPECT_TRUE(full->isChecked());
    EXPECT_EQ(kit->text(), "&Kit clock (3.072 MHz)");
    QAction* speed = window->Action(ID_SIM_SPEED);
    auto* speedButton = qobject_cast<QToolButton*>(window->ToolBar()->widgetForAction(speed));
    ASSERT_NE(speedButton, nullptr) << "a toolbar button";
    EXPECT_EQ(speedButton->popupMode(), QToolButton::InstantPopup);
    ASSERT_NE(speed->menu<QMenu*>(), nullptr);
    EXPECT_TRUE(speed->menu<QMenu*>()->actions().contains(kit));

    {
        ClockDialogAnswerer answers({QStringLiteral("fast"), QStringLiteral(" 0.1 ")});
        window->Action(ID_SPEED_SET_CLOCK)->trigger();
        EXPECT_EQ(answers.shown, (QStringList{"3.072", "fast"}));
    }
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text,
              "'fast' is not a kit clock. Write the clock in MHz as a number from 0.001 to 100, "
              "such as 3.072.");
    EXPECT_EQ(kit->text(), "&Kit clock (0.1 MHz)");
    EXPECT_EQ(Time(), "0.000 ms at 0.1 MHz");
    EXPECT_TRUE(full->isChecked()) << "setting the clock does not choose it";

    EXPECT_EQ(speed->toolTip(), "Speed: Full speed");
    kit->trigger();
    EXPECT_EQ(speed->toolTip(), "Speed: Kit clock (0.1 MHz)");
    EXPECT_TRUE(kit->isChecked());
    EXPECT_FALSE(full->isChecked());
    EXPECT_EQ(QSettings().value("Simulator/Speed").toString(), "kit");
    EXPECT_EQ(QSettings().value("Simulator/KitClockMHz").toString(), "0.1");
    EXPECT_DOUBLE_EQ(doc.RunControl().Clock(), 100000.0);

    window->activateWindow(); // back from the dialog
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QElapsedTimer wall;
    wall.start();
    QTest::keyClick(window, Qt::Key_F5);
    ASSERT_TRUE(WaitIdle());
    const qint64 took = wall.elapsed();
    EXPECT_EQ(doc.GetMachine().tstates, 4999u);
    EXPECT_EQ(Time(), "49.990 ms at 0.1 MHz");
    // Its first instruction is not paced: 4,989 T-states take 49.89 ms at least.
    EXPECT_GE(took, 49);

    // Remembered: read back from the store as at the next start.
    RunSpeed::Instance().Reload();
    EXPECT_TRUE(RunSpeed::Instance().KitClock());
    EXPECT_DOUBLE_EQ(RunSpeed::Instance().ClockMHz(), 0.1);
    EXPECT_TRUE(kit->isChecked());

    full->trigger();
    EXPECT_EQ(QSettings().value("Simulator/Speed").toString(), "full");
    EXPECT_EQ(doc.RunControl().Clock(), 0.0);
}

// Debug > Speed of the main window is the same choice as the simulator
// window's; Build's restart shows a total of 0 again.
TEST_F(ShellTest, DebugSpeedMenuAndRestartShowsZero) {
    ResetSpeed();
    const QString path = MakeFile(QStringLiteral("t.85"), "        mvi a,1\r\n        hlt\r\n");
    MainWindow* frame = Start({path});
    ASSERT_NE(frame, nullptr);
    QMenu* debug = nullptr;
    for (QMenu* menu : frame->CurrentMenus())
        if (menu->title() == "&Debug") debug = menu;
    ASSERT_NE(debug, nullptr);
    QMenu* speed = debug->actions().last()->menu();
    ASSERT_NE(speed, nullptr) << "Speed comes last in the Debug menu";
    EXPECT_EQ(speed->title(), "S&peed"); // &S is Step Into's
    QStringList items;
    for (QAction* a : speed->actions())
        items << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(items, (QStringList{"&Full speed", "&Kit clock (3.072 MHz)", "-", "Set kit &clock...",
                                  "&History size..."}));
    speed->actions()[1]->trigger();
    EXPECT_TRUE(RunSpeed::Instance().KitClock());
    EXPECT_TRUE(speed->actions()[1]->isChecked());
    EXPECT_FALSE(speed->actions()[0]->isChecked());

    auto* editor = qobject_cast<SourceEditor*>(frame->ActiveView());
    ASSERT_NE(editor, nullptr);
    SourceDocument* doc = editor->GetDocument();
    QPointer<SimulatorWindow> sim = BuildAndOpen(frame);
    ASSERT_NE(sim, nullptr);
    EXPECT_TRUE(sim->Action(ID_SPEED_KIT_CLOCK)->isChecked()) << "one choice for every window";
    EXPECT_DOUBLE_EQ(doc->RunControl().Clock(), 3'072'000.0);
    sim->Action(ID_SPEED_FULL)->trigger();
    EXPECT_TRUE(speed->actions()[0]->isChecked());

    sim->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sim));
    QTest::keyClick(sim, Qt::Key_F11);
    ASSERT_TRUE(WaitFor([&] { return !doc->RunControl().IsBusy(); }));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(sim->GetTStateBar()->TotalLabel()->text(), "T-states: 7");
    QTest::keyClick(sim, Qt::Key_F5, Qt::ShiftModifier); // stop and close
    ASSERT_TRUE(WaitFor([&] { return sim.isNull(); }));
    sim = BuildAndOpen(frame);
    ASSERT_NE(sim, nullptr);
    EXPECT_EQ(doc->GetMachine().tstates, 0u);
    EXPECT_EQ(sim->GetTStateBar()->TotalLabel()->text(), "T-states: 0");
    sim->Close();
    Pump();
    ResetSpeed();
}

} // namespace
