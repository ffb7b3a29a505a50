// Step Back (Ctrl+Shift+F11) and Reverse Run (Ctrl+Shift+F5) through the
// editor's keys and the Debug menu: the machine, the panels,
// the T-state row and the execution line go back; Build and panel edits
// clear the history.
#include "ShellFixture.h"
#include "UiTestSupport.h"
#include "WaitFor.h"

#include "core/RunController.h"
#include "editor/LineMarks.h"
#include "res/Commands.h"
#include "session/RunSpeed.h"
#include "simulator/MemoryPanel.h"
#include "simulator/TStateBar.h"

#include <QLabel>

namespace {

// Line n (0-based) holds the instruction at the address in the comment.
const QByteArray program = "        .org 0\r\n"     // 0
                           "        mvi a, 1\r\n"   // 1  2000
                           "        sta 3000h\r\n"  // 2  2002
                           "        inr a\r\n"      // 3  2005
                           "        sta 3000h\r\n"  // 4  2006
                           "        mvi a, 16\r\n"  // 5  2009
                           "        mvi c, 0\r\n"   // 6  200B
                           "        mvi b, 'x'\r\n" // 7  200D
                           "        call 5\r\n"     // 8  200F
                           "        hlt\r\n";       // 9  2012

class StepBack : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        RunSpeed::Instance().SetHistorySteps(1000);
    }
    void TearDown() override {
        RunSpeed::Instance().SetHistorySteps(1'000'000);
        ShellTest::TearDown();
    }
    // The key goes to the target's window as a user's would: that window
    // active, the target focused (the windows have keys of their own).
    void Press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        target->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(target->window()));
        target->setFocus();
        QTest::keyClick(target, key, mods);
        ASSERT_TRUE(WaitFor([&] { return !doc->RunControl().IsBusy(); }, 5000));
        Pump();
    }
    // prog.85 opened in the main window and built into its simulator window.
    void OpenAndBuild() {
        frame = Start({MakeFile(QStringLiteral("prog.85"), program)});
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
        editor = qobject_cast<SourceEditor*>(frame->ActiveView());
        ASSERT_NE(editor, nullptr);
        doc = editor->GetDocument();
        sim = BuildAndOpen(frame);
        ASSERT_NE(sim, nullptr);
    }
    QString HistoryText() { return sim->GetTStateBar()->HistoryLabel()->text(); }
    bool ExecutionAt(int line) { return (editor->LineFlags(line) & LINE_EXECUTION) != 0; }

    MainWindow* frame = nullptr;
    SourceEditor* editor = nullptr;
    SourceDocument* doc = nullptr;
    SimulatorWindow* sim = nullptr;
};

TEST_F(StepBack, KeysUndoStepsAndReverseRunGoesToTheStart) {
    ASSERT_NO_FATAL_FAILURE(OpenAndBuild());
    Machine& m = doc->GetMachine();
    const std::uint64_t startTStates = m.tstates;
    EXPECT_EQ(HistoryText(), QStringLiteral("history: 0 steps back"));

    for (int i = 0; i < 4; ++i)
        Press(editor, Qt::Key_F11);
    EXPECT_EQ(m.PC, 0x0009);
    EXPECT_EQ(m.memory[0x3000], 2);
    EXPECT_EQ(HistoryText(), QStringLiteral("history: 4 steps back"));

    // In the editor: one instruction back, the second store undone.
    Press(editor, Qt::Key_F11, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(m.PC, 0x0006);
    EXPECT_EQ(m.memory[0x3000], 1);
    EXPECT_EQ(m.A, 2);
    EXPECT_EQ(HistoryText(), QStringLiteral("history: 3 steps back"));
    EXPECT_TRUE(ExecutionAt(4));
    EXPECT_FALSE(ExecutionAt(5));
    // Through the main window's Debug menu.
    ASSERT_TRUE(frame->Execute(ID_DEBUG_STEP_BACK));
    EXPECT_EQ(m.PC, 0x0005);
    EXPECT_EQ(m.A, 1);
    EXPECT_TRUE(ExecutionAt(3));

    // To the end (the print and the HLT), then back to the history's start.
    for (int i = 0; i < 6; ++i)
        Press(editor, Qt::Key_F11);
    EXPECT_EQ(m.PC, 0x0012);
    Press(editor, Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(m.PC, 0x0000);
    EXPECT_EQ(m.tstates, startTStates);
    EXPECT_EQ(m.memory[0x3000], 0);
    EXPECT_EQ(HistoryText(), QStringLiteral("history: 0 steps back"));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(StepBack, PanelEditsClearTheHistory) {
    ASSERT_NO_FATAL_FAILURE(OpenAndBuild());
    for (int i = 0; i < 3; ++i)
        Press(editor, Qt::Key_F11);
    EXPECT_EQ(doc->RunControl().HistoryDepth(), 3u);

    // A byte changed in the Memory panel (keypad +).
    MemoryPanel* memory = sim->GetMemoryPanel();
    memory->setFocus();
    QTest::keyClick(memory, Qt::Key_Plus, Qt::KeypadModifier);
    Pump();
    EXPECT_EQ(doc->RunControl().HistoryDepth(), 0u);
    EXPECT_EQ(HistoryText(), QStringLiteral("history: 0 steps back"));

    Press(editor, Qt::Key_F11, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(doc->GetMachine().PC, 0x0006);
    EXPECT_EQ(doc->RunControl().HistoryDepth(), 0u) << "an empty history undoes nothing";
}

} // namespace

// A new Build and a Restart start from a machine nothing can be stepped back to.
TEST_F(StepBack, BuildAndRestartClearTheHistory) {
    ASSERT_NO_FATAL_FAILURE(OpenAndBuild());
    for (int i = 0; i < 3; ++i)
        Press(editor, Qt::Key_F11);
    ASSERT_EQ(doc->RunControl().HistoryDepth(), 3u);

    // Shift+F5 stops and closes; F7 builds again.
    Press(editor, Qt::Key_F5, Qt::ShiftModifier);
    ASSERT_TRUE(WaitFor([&] { return DebugBridge::Of(*doc).Window() == nullptr; }, 5000));
    BuildAndOpen(frame);
    ASSERT_TRUE(WaitFor([&] { return DebugBridge::Of(*doc).Window() != nullptr; }, 5000));
    sim = DebugBridge::Of(*doc).Window();
    EXPECT_EQ(doc->RunControl().HistoryDepth(), 0u);
    EXPECT_EQ(HistoryText(), QStringLiteral("history: 0 steps back"));

    for (int i = 0; i < 2; ++i)
        Press(editor, Qt::Key_F11);
    ASSERT_EQ(doc->RunControl().HistoryDepth(), 2u);
    frame->Action(ID_DEBUG_RESTART)->trigger();
    ASSERT_TRUE(WaitFor(
        [&] {
            return DebugBridge::Of(*doc).Window() != nullptr && !doc->RunControl().IsBusy() &&
                   doc->GetMachine().PC == 0x0012;
        },
        10000));
    EXPECT_EQ(doc->RunControl().HistoryDepth(), 0u);
}
