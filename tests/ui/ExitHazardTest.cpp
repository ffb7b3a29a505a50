// Quitting while a program runs in a simulator window: the windows go before
// the documents they show, whatever order the user's commands arrive in.

#include "ShellFixture.h"

#include "res/Commands.h"

#include <QPointer>

namespace {
constexpr char Loop[] = "again: jmp again\r\n";
} // namespace

// Stop Debugging closes the window a moment later; an Exit already on its way
// then finds no window open and closes the document.
TEST_F(ShellTest, ExitRightAfterStopDebuggingDuringARun) {
    MainWindow* frame = Start({MakeFile(QStringLiteral("loop.85"), Loop)});
    QPointer<SimulatorWindow> sim = BuildAndOpen(frame);
    ASSERT_NE(sim, nullptr);
    QTest::keyClick(sim, Qt::Key_F5);
    ASSERT_TRUE(sim->IsRunning());
    QTest::keyClick(frame->ActiveView(), Qt::Key_F5, Qt::ShiftModifier);
    QMetaObject::invokeMethod(frame->Action(ID_APP_EXIT), &QAction::trigger, Qt::QueuedConnection);
    Pump();
    EXPECT_TRUE(sim.isNull());
    EXPECT_TRUE(app->Documents().isEmpty());
}

// The application ends (the session ends, or the event loop is told to quit)
// while the program still runs.
TEST_F(ShellTest, QuitWithARunInProgress) {
    MainWindow* frame = Start({MakeFile(QStringLiteral("loop.85"), Loop)});
    QPointer<SimulatorWindow> sim = BuildAndOpen(frame);
    ASSERT_NE(sim, nullptr);
    QTest::keyClick(sim, Qt::Key_F5);
    ASSERT_TRUE(sim->IsRunning());
    app.reset();
    EXPECT_TRUE(sim.isNull());
}
