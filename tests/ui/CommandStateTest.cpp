// The main window's enable states follow the state they depend on at once:
// a run started or ended in the simulator window, a selection or an edit in
// the editor, another document window activated. No test here lets time pass
// before it looks, so a state that waited for a poll would fail.

#include "ShellFixture.h"

#include "SimTestSupport.h"
#include "res/Commands.h"

#include <QMdiArea>
#include <QPointer>

namespace {
constexpr char Loop[] = "again: jmp again\r\n";
} // namespace

TEST_F(ShellTest, RunCommandsFollowTheSimulatorAtOnce) {
    MainWindow* frame = Start({MakeFile(QStringLiteral("loop.85"), Loop)});
    // Restart: with the program built and not running; Compile: before the
    // simulator window opens.
    QAction* restart = frame->Action(ID_DEBUG_RESTART);
    QAction* compile = frame->Action(ID_DEBUG_COMPILE);
    QAction* stop = frame->Action(ID_STOP_DEBUGGING);
    EXPECT_FALSE(restart->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_TRUE(compile->isEnabled());

    QPointer<SimulatorWindow> sim = BuildAndOpen(frame); // F7
    ASSERT_NE(sim, nullptr);
    EXPECT_TRUE(restart->isEnabled());
    EXPECT_FALSE(compile->isEnabled());
    EXPECT_TRUE(stop->isEnabled());

    // F5 and Stop in the simulator window: the main window's Debug toolbar
    // follows the run.
    QTest::keyClick(sim, Qt::Key_F5);
    ASSERT_TRUE(sim->IsRunning());
    EXPECT_FALSE(restart->isEnabled());
    EXPECT_FALSE(frame->Action(ID_DEBUG_RUN)->isEnabled());
    EXPECT_FALSE(frame->Action(ID_DEBUG_STEP_INTO)->isEnabled());
    sim->Action(ID_SIM_STOP)->trigger();
    // The run ends on its thread and reports to the window; the moment the
    // window's own Run button comes back, so does the main window's.
    ASSERT_TRUE(WaitFor([&] { return sim->Action(ID_SIM_RUN)->isEnabled(); }));
    EXPECT_TRUE(restart->isEnabled());
    EXPECT_TRUE(frame->Action(ID_DEBUG_RUN)->isEnabled());
    EXPECT_TRUE(frame->Action(ID_DEBUG_STEP_INTO)->isEnabled());

    // Shift+F5 in the editor closes the window: back to "not built".
    QTest::keyClick(frame->ActiveView(), Qt::Key_F5, Qt::ShiftModifier);
    ASSERT_TRUE(WaitFor([&] { return sim.isNull(); }));
    EXPECT_FALSE(restart->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_TRUE(compile->isEnabled());
}

TEST_F(ShellTest, EditCommandsFollowTheEditorAtOnce) {
    MainWindow* frame = Start({MakeFile(QStringLiteral("p.85"), "nop\r\n")});
    QWidget* editor = frame->ActiveView();
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    QAction* cut = frame->Action(ID_EDIT_CUT);
    QAction* copy = frame->Action(ID_EDIT_COPY);
    QAction* undo = frame->Action(ID_EDIT_UNDO);
    EXPECT_FALSE(cut->isEnabled());
    EXPECT_FALSE(undo->isEnabled());

    QTest::keyClick(editor, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_TRUE(cut->isEnabled());
    EXPECT_TRUE(copy->isEnabled());
    QTest::keyClick(editor, Qt::Key_Right);
    EXPECT_FALSE(cut->isEnabled());

    QTest::keyClick(editor, Qt::Key_X);
    EXPECT_TRUE(undo->isEnabled());
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier); // the Undo action's key
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(frame->Action(ID_EDIT_REDO)->isEnabled());
}

// The Debug toolbar speaks for the active document window.
TEST_F(ShellTest, RunCommandsFollowTheActiveDocumentWindow) {
    MainWindow* frame = Start({MakeFile(QStringLiteral("a.85"), Loop)});
    ChildFrame* first = frame->ActiveChildFrame();
    ASSERT_NE(BuildAndOpen(frame), nullptr);
    ASSERT_TRUE(frame->Execute(ID_FILE_NEW));
    ChildFrame* second = frame->ActiveChildFrame();
    ASSERT_NE(second, first);
    QAction* stop = frame->Action(ID_STOP_DEBUGGING);
    EXPECT_FALSE(stop->isEnabled());
    frame->MdiArea()->setActiveSubWindow(first);
    EXPECT_TRUE(stop->isEnabled());
    frame->MdiArea()->setActiveSubWindow(second);
    EXPECT_FALSE(stop->isEnabled());
}
