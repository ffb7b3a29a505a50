#include "SimTestSupport.h"
#include "UiTestSupport.h"

#include "core/RunController.h"
#include "res/Commands.h"
#include "session/SourceDocument.h"
#include "session/StatusBar.h"
#include "simulator/InstructionPanel.h"
#include "simulator/LedWindow.h"
#include "simulator/MemoryPanel.h"
#include "simulator/RegisterPanel.h"
#include "simulator/SimulatorWindow.h"

#include "core/DefaultKitHost.h"
#include "tests/core/KitTestSupport.h"

#include <QAction>
#include <QEnterEvent>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <optional>

namespace {

// A document whose machine holds a small program at 0, and its simulator
// window, opened as Build opens it.
class SimWindow : public ::testing::Test {
protected:
    void Load(std::initializer_list<int> bytes, std::uint16_t at = 0) {
        for (int b : bytes)
            doc.GetMachine().StoreByte(at++, static_cast<std::uint8_t>(b));
    }
    void Open() {
        window = new SimulatorWindow(doc, channel, nullptr);
        window->Open();
        window->show();
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window);
        window->Refresh();
        window->Refresh();
    }
    void TearDown() override {
        if (window) {
            window->Stop();
            WaitIdle();
            window->Close();
            WaitFor([&] { return window.isNull(); });
        }
        KeypadPrompt::Release();
    }
    // The run's last reports are posted before its thread ends: deliver them.
    bool WaitIdle(int ms = 5000) {
        const bool idle = WaitFor([&] { return !doc.RunControl().IsBusy(); }, ms);
        QCoreApplication::sendPostedEvents();
        return idle;
    }
    // A command's instructions run on the run thread: wait for its end.
    void Complete(void (SimulatorWindow::*command)()) {
        (window->*command)();
        ASSERT_TRUE(WaitIdle());
    }
    QStringList Exceptions() const {
        QStringList texts;
        for (const auto& shown : messages.shown)
            if (shown.caption == "Exception") texts << shown.text;
        return texts;
    }
    Machine& M() { return doc.GetMachine(); }

    RecordingMessages messages;
    SourceDocument doc;
    RecordingChannel channel;
    QPointer<SimulatorWindow> window;
};

TEST_F(SimWindow, OpensReadyWithTheDocumentFlagsSet) {
    doc.SetTitle(QStringLiteral("demo.85"));
    Load({0x3E, 0x05, 0x76});
    Open();
    EXPECT_EQ(window->windowTitle(), " [demo.85]  [READY]");
    EXPECT_EQ(window->GetLedWindow()->windowTitle(), " [demo.85]  [READY]   LED Display ");
    EXPECT_TRUE(doc.simulatorOpen);
    EXPECT_EQ(doc.simulatorWindow, window.data());
    EXPECT_FALSE(window->GetLedWindow()->isVisible());
    EXPECT_FALSE(window->Action(ID_SIM_STOP)->isEnabled());
    for (int id : {ID_SIM_RUN, ID_STEP_INTO, ID_SIM_STEP_OVER, ID_SIM_STEP_OUT,
                   ID_SIM_RUN_TO_CURSOR, ID_SIM_CLOSE, ID_SIM_ANIMATE, ID_SIM_REFRESH,
                   ID_SIM_TOGGLE_LED, ID_SIM_TOGGLE_BREAKPOINT, ID_SIM_ENABLE_BREAKPOINT})
        EXPECT_TRUE(window->Action(id)->isEnabled()) << id;
    EXPECT_EQ(window->Action(ID_SIM_RUN)->toolTip(), "Run(F5)");
    EXPECT_EQ(window->Action(ID_SIM_RUN)->statusTip(), "Run the Simulator");
}

TEST_F(SimWindow, StepIntoMarksTheChangedRegistersInRed) {
    Load({0x3E, 0x05, 0x06, 0x07, 0x76}); // mvi a,05; mvi b,07; hlt
    Open();
    QTest::keyClick(window, Qt::Key_F11);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(M().A, 0x05);
    RegisterPanel* regs = window->GetRegisterPanel();
    EXPECT_EQ(regs->RowAt(0).text, "A  05");
    EXPECT_TRUE(regs->RowAt(0).changed);
    EXPECT_FALSE(regs->RowAt(1).changed);
    EXPECT_TRUE(regs->RowAt(RegisterPanel::PcRow).changed);
    Complete(&SimulatorWindow::StepInto);
    EXPECT_FALSE(regs->RowAt(0).changed) << "A kept its value";
    EXPECT_TRUE(regs->RowAt(1).changed);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(doc.RunControl().IsRunning());
}

TEST_F(SimWindow, RunToHaltShowsTheStopAndComesBackReady) {
    doc.SetTitle(QStringLiteral("t.85"));
    Load({0x3E, 0x05, 0x76});
    Open();
    QTest::keyClick(window, Qt::Key_F5);
    ASSERT_TRUE(WaitFor([&] { return !Exceptions().isEmpty(); }));
    EXPECT_EQ(Exceptions(), QStringList({"PC = 2 -   Halt executed"}));
    EXPECT_EQ(window->windowTitle(), " [t.85]  [READY]");
    EXPECT_TRUE(window->Action(ID_SIM_RUN)->isEnabled());
    EXPECT_FALSE(window->Action(ID_SIM_STOP)->isEnabled());
    EXPECT_EQ(window->GetRegisterPanel()->RowAt(RegisterPanel::PcRow).text, "PC 0002");
    EXPECT_FALSE(doc.RunControl().IsRunning());
    EXPECT_FALSE(doc.RunControl().IsRunThreadActive());
}

TEST_F(SimWindow, RunStopsSilentlyOnABreakpointWithMemoryRestored) {
    Load({0x00, 0x00, 0x3C, 0x76}); // nop; nop; inr a; hlt
    Open();
    doc.AddBreakpoint(0x0002, -1, true);
    doc.AddBreakpoint(0x0000, -1, true); // under PC: the first step goes past it
    window->Run();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(M().PC, 0x0002);
    EXPECT_EQ(M().memory[2], 0x3C);
    EXPECT_EQ(M().memory[0], 0x00);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(window->GetMemoryPanel()->RowAt(2).text, "0002 3c") << "no trap on view";
}

TEST_F(SimWindow, StepOverRunsACalledRoutineAndStopsAfterIt) {
    Load({0xCD, 0x10, 0x00, 0x76});   // call 0010; hlt
    Load({0x3C, 0x3C, 0xC9}, 0x0010); // inr a; inr a; ret
    Open();
    QTest::keyClick(window, Qt::Key_F10);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(M().PC, 0x0003);
    EXPECT_EQ(M().A, 2);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(doc.Breakpoints().empty()) << "the temporary breakpoint is gone";

    // Step Over on HLT: the first step raises; no run, no breakpoint left.
    Complete(&SimulatorWindow::StepOver);
    EXPECT_TRUE(window->StepFailed());
    EXPECT_EQ(Exceptions(), QStringList({"PC = 3 -   Halt executed"}));
    EXPECT_FALSE(window->IsRunThreadActive());
    EXPECT_TRUE(doc.Breakpoints().empty());
}

TEST_F(SimWindow, InstructionPanelFollowsPcAndTheExecutionLineIsShownAfterEachStep) {
    Load({0xC3, 0x00, 0x40});         // jmp 4000
    Load({0x3C, 0x3C, 0x76}, 0x4000); // inr a; inr a; hlt
    Open();
    const int& executionLines = channel.executionLines;
    InstructionPanel* panel = window->GetInstructionPanel();
    ASSERT_EQ(panel->FirstAddress(), 0x0000);

    Complete(&SimulatorWindow::StepInto); // PC leaves the view: the panel scrolls to it
    ASSERT_EQ(M().PC, 0x4000);
    EXPECT_EQ(panel->FirstAddress(), 0x4000);
    EXPECT_EQ(panel->RowAt(0).text, "4000 inr  a");
    EXPECT_GE(executionLines, 1);

    const int before = executionLines;
    QTest::keyClick(window, Qt::Key_F11); // PC stays on view: no scrolling
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(M().PC, 0x4001);
    EXPECT_EQ(panel->FirstAddress(), 0x4000);
    EXPECT_EQ(panel->RowAt(1).address & 0xFFFF, 0x4001u);
    EXPECT_GT(executionLines, before);

    // The editor's Disassembly marks the address in the panel.
    window->ShowDisassemblyAt(0x0000);
    EXPECT_EQ(panel->MarkedAddress(), std::optional<std::uint16_t>(0x0000));
    EXPECT_EQ(panel->FirstAddress(), 0x0000);
}

TEST_F(SimWindow, RunToCursorStopsOnThePanelsCursorRowAndRestoresMemory) {
    Load({0x3E, 0x01, 0x3C, 0x3C, 0x3C, 0x76}); // mvi a,01; inr a x3; hlt
    Open();
    const int& executionLines = channel.executionLines;
    InstructionPanel* panel = window->GetInstructionPanel();
    ASSERT_EQ(panel->RowAt(2).address & 0xFFFF, 0x0003u);
    QTest::mouseClick(panel->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(InstructionPanel::LeftMargin + 10, 2 * panel->RowHeight() + 2));
    ASSERT_EQ(panel->CursorAddress(), 0x0003);

    window->Action(ID_SIM_RUN_TO_CURSOR)->trigger();
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(WaitFor([&] { return executionLines > 0; }));
    EXPECT_EQ(M().PC, 0x0003);
    EXPECT_EQ(M().A, 2);
    EXPECT_EQ(M().memory[3], 0x3C) << "the trap byte is taken out again";
    EXPECT_EQ(M().memory[2], 0x3C);
    EXPECT_TRUE(doc.Breakpoints().empty());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(panel->RowAt(2).text, "0003 inr  a");
}

TEST_F(SimWindow, StepOutLeavesTheRoutineItWasGivenIn) {
    Load({0xCD, 0x10, 0x00, 0x76});             // call 0010; hlt
    Load({0xCD, 0x20, 0x00, 0x3C, 0xC9}, 0x10); // call 0020; inr a; ret
    Load({0x04, 0xC9}, 0x20);                   // inr b; ret
    Open();
    Complete(&SimulatorWindow::StepInto);
    Complete(&SimulatorWindow::StepInto); // now inside the inner routine
    ASSERT_EQ(M().PC, 0x0020);
    QTest::keyClick(window, Qt::Key_F11, Qt::ShiftModifier);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(M().PC, 0x0013);
    window->StepOut();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(M().PC, 0x0003);
    EXPECT_EQ(M().A, 1);
    EXPECT_EQ(M().B, 1);
    EXPECT_TRUE(messages.shown.empty()) << "Step Out ends silently";
}

TEST_F(SimWindow, AnimateRefreshesAsItGoesAndStopEndsIt) {
    doc.SetTitle(QStringLiteral("a.85"));
    Load({0x3C, 0xC3, 0x00, 0x00}); // loop: inr a; jmp loop
    Open();
    window->Animate();
    EXPECT_EQ(window->windowTitle(), " [a.85]  [RUNNING]");
    EXPECT_TRUE(window->Action(ID_SIM_STOP)->isEnabled());
    EXPECT_FALSE(window->Action(ID_SIM_RUN)->isEnabled());
    EXPECT_FALSE(window->Action(ID_SIM_CLOSE)->isEnabled());
    EXPECT_TRUE(window->Action(ID_SIM_REFRESH)->isEnabled());
    EXPECT_TRUE(doc.RunControl().IsRunning());
    // The panels follow the run from what it publishes.
    ASSERT_TRUE(
        WaitFor([&] { return window->GetRegisterPanel()->RowAt(0).text == "A  01"; }, 3000));
    window->Stop();
    ASSERT_TRUE(WaitIdle(2000));
    EXPECT_EQ(window->windowTitle(), " [a.85]  [READY]");
    const std::uint8_t a = M().A;
    EXPECT_LE(a, 3);
    QTest::qWait(500);
    EXPECT_EQ(M().A, a) << "nothing runs after Stop";
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SimWindow, CloseIsRefusedWhileRunningAndShiftF5StopsAndCloses) {
    Load({0x3C, 0xC3, 0x00, 0x00});
    Open();
    window->Run();
    ASSERT_TRUE(doc.RunControl().IsRunning());
    EXPECT_FALSE(window->Close());
    window->close(); // the frame's close box
    QTest::qWait(20);
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible());
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible()) << "Esc never closes";

    QTest::keyClick(window, Qt::Key_F5, Qt::ShiftModifier);
    ASSERT_TRUE(WaitFor([&] { return window.isNull(); }));
    EXPECT_FALSE(doc.simulatorOpen);
    EXPECT_FALSE(doc.RunControl().IsRunning());
    EXPECT_FALSE(doc.RunControl().IsBusy());
    EXPECT_TRUE(doc.Breakpoints().empty());
}

TEST_F(SimWindow, KeypadSystemCallIsAnsweredThroughThePrompt) {
    Load({0x3E, 0x05, 0xCD, 0x05, 0x00, 0x76}); // mvi a,05; call 0005; hlt
    Open();
    DialogAnswerer answers({QStringLiteral("16"), QStringLiteral("0x0C")});
    window->Run();
    ASSERT_TRUE(WaitFor([&] { return !Exceptions().isEmpty(); }));
    EXPECT_EQ(answers.prompts.value(0),
              "Read a key from keyboard and return the key code in reg 'A'");
    EXPECT_EQ(answers.shownTexts, QStringList({"0x0005", "0x0005"}));
    EXPECT_EQ(messages.shown.front().text, "Number should be within 0 and 15");
    EXPECT_EQ(M().A, 0x0C);
    EXPECT_EQ(Exceptions(), QStringList({"PC = 5 -   Halt executed"}));
}

TEST_F(SimWindow, ClosingCancelsAKeypadPromptTheRunThreadWaitsIn) {
    Load({0x3E, 0x05, 0xCD, 0x05, 0x00, 0x76});
    Open();
    window->Run();
    ASSERT_TRUE(WaitFor([&] { return KeypadPrompt::OpenForm() != nullptr; }));
    window->Stop(); // the run thread stays in the prompt
    EXPECT_TRUE(window->IsRunThreadActive());
    EXPECT_TRUE(window->Close());
    ASSERT_TRUE(WaitFor([&] { return window.isNull(); }));
    EXPECT_EQ(KeypadPrompt::OpenForm(), nullptr);
    EXPECT_FALSE(doc.RunControl().IsBusy());
    EXPECT_EQ(M().A, 0x05) << "a cancelled prompt leaves A";
}

TEST_F(SimWindow, EditsThroughTheDialogsAndEnterAsModify) {
    Load({0x00});
    Open();
    DialogAnswerer answers({QStringLiteral("0x1FF"), QStringLiteral("0x2A"), QStringLiteral("x"),
                            QStringLiteral("0x41")});
    RegisterPanel* regs = window->GetRegisterPanel();
    QTest::mouseClick(regs->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(5, 6 * regs->RowHeight() + 2)); // L
    QTest::keyClick(regs, Qt::Key_Return);
    EXPECT_EQ(M().L, 0x2A);
    EXPECT_TRUE(regs->RowAt(6).changed);
    MemoryPanel* mem = window->GetMemoryPanel();
    QTest::mouseClick(mem->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(5, 3 * mem->RowHeight() + 2));
    QTest::keyClick(mem, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(M().memory[3], 0x41);
    EXPECT_TRUE(answers.Done());
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].text, "Number should be within 0 and 255");
    EXPECT_EQ(messages.shown[1].text, "Invalid Number ");
}

TEST_F(SimWindow, LedWindowComesUpWhenTheProgramWritesTheDisplay) {
    // mvi a,01; mvi c,03; call 0005 (clear all digits); hlt
    M().Reset(); // the digits read 1 to 8
    Load({0x3E, 0x01, 0x0E, 0x03, 0xCD, 0x05, 0x00, 0x76});
    Open();
    ASSERT_FALSE(window->GetLedWindow()->isVisible());
    window->Run();
    ASSERT_TRUE(WaitFor([&] { return !Exceptions().isEmpty(); }));
    LedWindow* led = window->GetLedWindow();
    EXPECT_TRUE(led->isVisible());
    const QImage image = led->grab().toImage();
    for (int digit : {0, 7}) {
        const LedSegment& a = led->Digit(digit).Segment(0);
        const QPoint centre((a.points[0].x() + a.points[3].x()) / 2, a.points[0].y());
        EXPECT_EQ(image.pixelColor(centre), QColor(66, 0, 0)) << "digit " << digit << " dark";
    }
    window->Action(ID_SIM_TOGGLE_LED)->trigger();
    EXPECT_FALSE(led->isVisible());
    window->Action(ID_SIM_TOGGLE_LED)->trigger();
    EXPECT_TRUE(led->isVisible());
}

// The digits a running program writes reach the display while it runs on.
TEST_F(SimWindow, LedWindowFollowsTheProgramDuringARun) {
    // mvi a,01; mvi c,03; call 0005 (clear all digits); loop: jmp loop
    M().Reset();
    Load({0x3E, 0x01, 0x0E, 0x03, 0xCD, 0x05, 0x00, 0xC3, 0x07, 0x00});
    Open();
    LedWindow* led = window->GetLedWindow();
    ASSERT_FALSE(led->isVisible());
    QTest::keyClick(window, Qt::Key_F5);
    ASSERT_TRUE(WaitFor([&] { return led->isVisible(); }));
    EXPECT_TRUE(doc.RunControl().IsRunning());
    const QImage image = led->grab().toImage();
    const LedSegment& a = led->Digit(0).Segment(0);
    const QPoint centre((a.points[0].x() + a.points[3].x()) / 2, a.points[0].y());
    EXPECT_EQ(image.pixelColor(centre), QColor(66, 0, 0)) << "digit 0 cleared";
    window->Stop();
    ASSERT_TRUE(WaitIdle());
}

} // namespace

namespace {

// A single step into a system call that waits leaves the window working:
// the caption turns RUNNING, Refresh works, Stop ends the wait and the step
// completes; stepping into it again, Shift+F5 ends the wait and closes.
TEST_F(SimWindow, AStepThatWaitsLeavesTheWindowResponsive) {
    doc.SetTitle(QStringLiteral("d.85"));
    Load({0x3E, 0x09, 0x21, 0xFF, 0xFF, 0xCD, 0x05, 0x00, 0x76});
    Open();
    for (int i = 0; i < 2; ++i) {
        QTest::keyClick(window, Qt::Key_F11);
        ASSERT_TRUE(WaitIdle());
    }
    QTest::keyClick(window, Qt::Key_F11); // into the delay: returns at once
    EXPECT_TRUE(doc.RunControl().IsRunning());
    ASSERT_TRUE(WaitFor([&] { return window->windowTitle() == " [d.85]  [RUNNING]"; }, 3000));
    EXPECT_TRUE(window->Action(ID_SIM_STOP)->isEnabled());
    window->Action(ID_SIM_REFRESH)->trigger();
    EXPECT_EQ(window->GetRegisterPanel()->RowAt(5).text.right(2).toLower(), "ff")
        << "H as published";
    QTest::keyClick(window, Qt::Key_Pause, Qt::ControlModifier); // Stop
    ASSERT_TRUE(WaitIdle(3000));
    EXPECT_EQ(M().PC, 0x0008) << "the call completed";
    EXPECT_EQ(window->windowTitle(), " [d.85]  [READY]");
    EXPECT_TRUE(messages.shown.empty());

    M().PC = 0x0005;
    QTest::keyClick(window, Qt::Key_F11);
    EXPECT_TRUE(doc.RunControl().IsRunning());
    QTest::keyClick(window, Qt::Key_F5, Qt::ShiftModifier);
    ASSERT_TRUE(WaitFor([&] { return window.isNull(); }, 3000));
    EXPECT_FALSE(doc.RunControl().IsBusy());
}

// The keypad prompt of a single step comes up while the window goes on; the
// answer completes the step, which then shows like any other.
TEST_F(SimWindow, AStepIntoTheKeypadPromptWaitsForTheAnswer) {
    Load({0x3E, 0x05, 0xCD, 0x05, 0x00, 0x76}); // mvi a,05; call 0005; hlt
    Open();
    QTest::keyClick(window, Qt::Key_F11);
    ASSERT_TRUE(WaitIdle());
    const int lines = channel.executionLines;
    QTest::keyClick(window, Qt::Key_F11);
    ASSERT_TRUE(WaitFor([&] { return KeypadPrompt::OpenForm() != nullptr; }));
    EXPECT_TRUE(doc.RunControl().IsRunning());
    DialogAnswerer answers({QStringLiteral("0x0C")});
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(M().A, 0x0C);
    EXPECT_EQ(M().PC, 0x0005);
    EXPECT_GT(channel.executionLines, lines);
    EXPECT_EQ(window->GetRegisterPanel()->RowAt(0).text.toLower(), "a  0c");
}

// After Stop ended a run that waited in a serial receive (PC still on the
// CALL), the next F5 runs that CALL on the run thread: the window does not
// wait for the byte.
TEST_F(SimWindow, RunAgainAfterAStoppedReceiveDoesNotBlock) {
    Load({0x3E, 0x0E, 0x0E, 0x00, 0xCD, 0x05, 0x00, 0x76}); // mvi a,14; mvi c,0; call 5; hlt
    Open();
    kittest::PtyPair pty;
    static_cast<DefaultKitHost&>(M().GetKitHost()).SetSerialPath("COM1", pty.SlavePath());
    QTest::keyClick(window, Qt::Key_F5);
    ASSERT_TRUE(WaitFor([&] { return M().PC == 0x0004; }));
    QTest::qWait(50);
    // A receive on COM1 brings its built-in terminal (the default) forward:
    // Stop is pressed in the simulator window.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Pause, Qt::ControlModifier);
    ASSERT_TRUE(WaitIdle(3000));
    ASSERT_EQ(M().PC, 0x0004);
    messages.shown.clear();
    QTest::keyClick(window, Qt::Key_F5); // returns although no byte has come
    EXPECT_TRUE(doc.RunControl().IsRunning());
    pty.Send(0x5A);
    ASSERT_TRUE(WaitFor([&] { return !Exceptions().isEmpty(); }));
    EXPECT_EQ(Exceptions(), QStringList({"PC = 7 -   Halt executed"}));
    EXPECT_EQ(M().B, 0x5A);
}

// Refresh during a run shows what the run has reached, again and again, and
// the Instructions panel stays with the running PC.
TEST_F(SimWindow, RefreshDuringARunShowsTheRunsLatestState) {
    Load({0x23, 0xC3, 0x00, 0x20}, 0x2000); // loop: inx h; jmp loop
    M().PC = 0x2000;
    Open();
    InstructionPanel* panel = window->GetInstructionPanel();
    RegisterPanel* regs = window->GetRegisterPanel();
    QTest::keyClick(window, Qt::Key_F5);
    ASSERT_TRUE(doc.RunControl().IsRunning());
    auto hl = [&] { return regs->RowAt(5).text + regs->RowAt(6).text; };
    QAction* refresh = window->Action(ID_SIM_REFRESH);
    for (int i = 0; i < 2; ++i) {
        const QString before = hl();
        ASSERT_TRUE(WaitFor([&] {
            refresh->trigger();
            return hl() != before;
        })) << "HL stays "
            << before.toStdString();
        EXPECT_EQ(panel->FirstAddress(), 0x2000) << "the panel stays with PC";
    }
    window->Stop();
    ASSERT_TRUE(WaitIdle());
}

// Commands that use the Instructions panel's cursor row do nothing on the
// unfilled strip below the last row.
TEST_F(SimWindow, CursorRowCommandsIgnoreTheUnfilledStrip) {
    Load({0x00, 0x3C, 0x76}); // nop; inr a; hlt
    Open();
    InstructionPanel* panel = window->GetInstructionPanel();
    const int rows = panel->VisibleRows();
    const int rh = panel->RowHeight();
    // Make sure a strip of half a row is left below the last full row.
    panel->setFixedHeight(panel->height() - panel->viewport()->height() + rows * rh + rh / 2);
    ASSERT_EQ(panel->VisibleRows(), rows);
    QTest::mouseClick(panel->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(InstructionPanel::LeftMargin + 10, rows * rh + 1));
    ASSERT_FALSE(panel->CursorRowValid());
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window);
    QTest::keyClick(window, Qt::Key_F10, Qt::ControlModifier);
    window->Action(ID_SIM_RUN_TO_CURSOR)->trigger();
    window->Action(ID_SIM_TOGGLE_BREAKPOINT)->trigger();
    window->Action(ID_SIM_ENABLE_BREAKPOINT)->trigger();
    QTest::keyClick(panel, Qt::Key_F9);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(M().PC, 0x0000);
    EXPECT_EQ(M().A, 0);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(channel.toggled.empty());
    EXPECT_TRUE(channel.switched.empty());
    EXPECT_TRUE(doc.Breakpoints().empty());
}

// A toolbar button's prompt is in the main status bar while the pointer is on
// it, and goes when the pointer leaves or the window closes.
TEST_F(SimWindow, ToolbarPromptsLeaveWithThePointer) {
    Load({0x76});
    Open();
    StatusBar::SetStatusText(QStringLiteral("Ready"));
    QWidget* run = window->ToolBar()->widgetForAction(window->Action(ID_SIM_RUN));
    ASSERT_NE(run, nullptr);
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), run->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(run, &enter);
    EXPECT_EQ(StatusBar::LastPrompt(), "Run the Simulator");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(run, &leave);
    EXPECT_EQ(StatusBar::LastPrompt(), "");
    EXPECT_EQ(StatusBar::LastStatusText(), "Ready");

    QApplication::sendEvent(run, &enter);
    ASSERT_EQ(StatusBar::LastPrompt(), "Run the Simulator");
    window->Action(ID_SIM_CLOSE)->trigger();
    EXPECT_EQ(StatusBar::LastPrompt(), "") << "gone with the window";
    EXPECT_EQ(StatusBar::LastStatusText(), "Ready");
}

// Toggle LED Display is down exactly while the display shows.
TEST_F(SimWindow, ToggleLedDisplayShowsTheDisplaysState) {
    Load({0x3E, 0x04, 0xCD, 0x05, 0x00, 0x76}); // mvi a,4; call 0005 (Err); hlt
    Open();
    QAction* toggle = window->Action(ID_SIM_TOGGLE_LED);
    auto* button = qobject_cast<QToolButton*>(window->ToolBar()->widgetForAction(toggle));
    ASSERT_NE(button, nullptr);
    LedWindow* led = window->GetLedWindow();
    EXPECT_TRUE(toggle->isCheckable());
    EXPECT_FALSE(button->isChecked());
    // The program's first write brings the display up, and the button down.
    window->Run();
    ASSERT_TRUE(WaitFor([&] { return !Exceptions().isEmpty(); }));
    EXPECT_TRUE(led->isVisible());
    EXPECT_TRUE(button->isChecked());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(led->isVisible());
    EXPECT_FALSE(button->isChecked());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(led->isVisible());
    EXPECT_TRUE(button->isChecked());
    led->close(); // its own close box
    EXPECT_FALSE(led->isVisible());
    EXPECT_FALSE(button->isChecked());
}

// The window's keys decide by the key and the Shift and Ctrl state: every
// Shift/Ctrl variant reaches the command of the key table.
TEST_F(SimWindow, KeyVariantsFollowTheKeyTable) {
    Load({0x76}); // hlt: every command ends at once
    Open();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int id; // 0: none of them
    } keys[] = {
        {Qt::Key_F5, Qt::NoModifier, ID_SIM_RUN},
        {Qt::Key_F5, Qt::ControlModifier, 0},
        {Qt::Key_F10, Qt::NoModifier, ID_SIM_STEP_OVER},
        {Qt::Key_F10, Qt::ShiftModifier, ID_SIM_STEP_OVER},
        {Qt::Key_F10, Qt::ControlModifier, ID_SIM_RUN_TO_CURSOR},
        {Qt::Key_F10, Qt::ControlModifier | Qt::ShiftModifier, ID_SIM_RUN_TO_CURSOR},
        {Qt::Key_F11, Qt::NoModifier, ID_STEP_INTO},
        {Qt::Key_F11, Qt::ControlModifier, ID_STEP_INTO},
        {Qt::Key_F11, Qt::ShiftModifier, ID_SIM_STEP_OUT},
        {Qt::Key_F11, Qt::ControlModifier | Qt::ShiftModifier, ID_SIM_STEP_BACK},
        {Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier, ID_SIM_REVERSE_RUN},
    };
    const int ids[] = {ID_SIM_RUN,   ID_SIM_STEP_OVER, ID_SIM_RUN_TO_CURSOR,
                       ID_STEP_INTO, ID_SIM_STEP_OUT,  ID_STOP_DEBUGGING,
                       ID_SIM_STOP,  ID_SIM_STEP_BACK, ID_SIM_REVERSE_RUN};
    for (const auto& k : keys) {
        SCOPED_TRACE(QKeySequence(k.key | k.modifiers).toString().toStdString());
        std::map<int, int> triggered;
        std::vector<QMetaObject::Connection> connections;
        for (int id : ids)
            connections.push_back(QObject::connect(window->Action(id), &QAction::triggered,
                                                   [&triggered, id] { ++triggered[id]; }));
        QTest::keyClick(window, k.key, k.modifiers);
        ASSERT_TRUE(WaitIdle());
        for (const auto& c : connections)
            QObject::disconnect(c);
        std::map<int, int> expected;
        if (k.id) expected[k.id] = 1;
        EXPECT_EQ(triggered, expected);
    }
    // Ctrl+Shift+Break stops a run; Shift+F5 stops and closes.
    Load({0xC3, 0x00, 0x00}); // jmp 0
    M().PC = 0;
    QTest::keyClick(window, Qt::Key_F5);
    ASSERT_TRUE(doc.RunControl().IsRunning());
    QTest::keyClick(window, Qt::Key_Pause, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(WaitIdle());
    QTest::keyClick(window, Qt::Key_F5);
    ASSERT_TRUE(doc.RunControl().IsRunning());
    QTest::keyClick(window, Qt::Key_F5, Qt::ShiftModifier);
    ASSERT_TRUE(WaitFor([&] { return window.isNull(); }));
    EXPECT_FALSE(doc.RunControl().IsBusy());
}

} // namespace
