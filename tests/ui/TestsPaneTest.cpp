#include "ShellFixture.h"
#include "WaitFor.h"

#include "editor/LineMarks.h"
#include "res/Commands.h"
#include "session/StatusBar.h"
#include "shell/TestsPane.h"

#include <QAction>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTreeWidget>

namespace {

// Adds the bytes at 2050h and 2051h into 2052h; B is overwritten on the way.
// A program runs from 0000h (no start directive), where it is put.
const QByteArray adder = "        .org 0000h\r\n"
                         "start:  lda 2050h\r\n"
                         "        mov b, a\r\n"
                         "        lda 2051h\r\n"
                         "        add b\r\n"
                         "        sta 2052h\r\n"
                         "        hlt\r\n";

// The first case passes; the second expects a sum the inputs do not make.
const QByteArray adderTests = R"(# two cases
[[case]]
name = "adds 05h and 0Ah"
weight = 2
[case.set]
"mem[2050h]" = "05 0A"
[case.expect]
"mem[2052h]" = "0F"

[[case]]
name = "adds 03h and 04h"
[case.set]
"mem[2050h]" = "03 04"
B = "09h"
[case.expect]
"mem[2052h]" = "0F"
)";

class TestsPaneTest : public ShellTest {
protected:
    SourceEditor* Editor(MainWindow* frame) {
        return qobject_cast<SourceEditor*>(frame->ActiveView());
    }

    // View > Tests, found through the menu bar as a user goes.
    static QAction* ViewTests(MainWindow* frame) {
        for (QAction* top : frame->menuBar()->actions()) {
            if (top->text() != QLatin1String("&View") || !top->menu()) continue;
            for (QAction* item : top->menu()->actions())
                if (item->text() == QLatin1String("&Tests")) return item;
        }
        return nullptr;
    }

    void PressInEditor(MainWindow* frame, int key, Qt::KeyboardModifiers modifiers) {
        SourceEditor* editor = Editor(frame);
        frame->activateWindow();
        (void)QTest::qWaitForWindowActive(frame);
        editor->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(editor, Qt::Key(key), modifiers);
    }

    // The pane run by Ctrl+T in the editor, to its end.
    TestsPane* RunByCtrlT(MainWindow* frame) {
        PressInEditor(frame, Qt::Key_T, Qt::ControlModifier);
        TestsPane* pane = frame->findChild<TestsPane*>();
        if (!pane) return nullptr;
        EXPECT_TRUE(WaitFor([&] { return !pane->IsRunning(); }));
        return pane;
    }

    bool Idle(SourceDocument& doc) {
        return WaitFor([&] { return !doc.RunControl().IsBusy(); }) &&
               (QCoreApplication::sendPostedEvents(), true);
    }

    // Opens a case as the keyboard does (Enter on the current row; a double
    // click activates the row the same way).
    void DoubleClick(QTreeWidget* tree, QTreeWidgetItem* item) {
        tree->window()->activateWindow();
        (void)QTest::qWaitForWindowActive(tree->window());
        tree->setFocus(Qt::OtherFocusReason);
        tree->setCurrentItem(item);
        QTest::keyClick(tree, Qt::Key_Return);
    }
};

// View > Tests shows the pane; Ctrl+T in the editor grades the document
// against prog.85.tests beside it, off the window thread ("running" until it
// ends; a second Ctrl+T meanwhile starts nothing), and shows each case green
// or red with what differed, as the command line's table says it.
TEST_F(TestsPaneTest, ViewTestsAndCtrlTShowEachCasePassedOrFailed) {
    const QString source = MakeFile(QStringLiteral("prog.85"), adder);
    MakeFile(QStringLiteral("prog.85.tests"), adderTests);
    MainWindow* frame = Start({source});
    ASSERT_NE(frame, nullptr);

    QAction* view = ViewTests(frame);
    ASSERT_NE(view, nullptr);
    view->trigger();
    TestsPane* pane = frame->findChild<TestsPane*>();
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->Dock()->isVisible());
    EXPECT_EQ(pane->Dock()->window(), frame);

    int finished = 0;
    QObject::connect(pane, &TestsPane::Finished, [&] { ++finished; });
    PressInEditor(frame, Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(pane->IsRunning());
    EXPECT_EQ(pane->StatusText(), QStringLiteral("running"));
    PressInEditor(frame, Qt::Key_T, Qt::ControlModifier); // ignored while running
    ASSERT_TRUE(WaitFor([&] { return !pane->IsRunning(); }));
    QTest::qWait(100);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(Editor(frame)->text(), QString::fromLatin1(adder)) << "Ctrl+T swaps no lines";

    QTreeWidget* cases = pane->Cases();
    ASSERT_EQ(cases->topLevelItemCount(), 2);
    QTreeWidgetItem* right = cases->topLevelItem(0);
    QTreeWidgetItem* wrong = cases->topLevelItem(1);
    EXPECT_EQ(right->text(0), QStringLiteral("adds 05h and 0Ah"));
    EXPECT_EQ(right->text(1), QStringLiteral("pass"));
    EXPECT_EQ(right->text(2), QString());
    EXPECT_EQ(wrong->text(1), QStringLiteral("FAIL"));
    EXPECT_EQ(wrong->text(2), QStringLiteral("mem[2052]: got 07, want 0F"));
    const QColor pass = right->background(1).color(), fail = wrong->background(1).color();
    EXPECT_GT(pass.green(), pass.red()) << "passed shows green";
    EXPECT_GT(fail.red(), fail.green()) << "failed shows red";
    EXPECT_EQ(pane->StatusText(), QStringLiteral("1 of 2 cases passed, 2 of 3 points"));

    // View > Tests again hides it.
    view->trigger();
    EXPECT_FALSE(pane->Dock()->isVisible());
}

// A test file with a mistake says where; a source without one beside it
// asks for the file, and Cancel runs nothing.
TEST_F(TestsPaneTest, TestFileMistakesAndMissingFiles) {
    const QString source = MakeFile(QStringLiteral("prog.85"), adder);
    MainWindow* frame = Start({source});
    ASSERT_NE(frame, nullptr);
    PressInEditor(frame, Qt::Key_T, Qt::ControlModifier);
    TestsPane* pane = frame->findChild<TestsPane*>();
    ASSERT_NE(pane, nullptr);
    EXPECT_FALSE(pane->IsRunning()) << "no file chosen";
    ASSERT_EQ(dialogs.filters.size(), 1);
    EXPECT_TRUE(dialogs.filters[0].contains(QStringLiteral("*.tests")));

    const QString bad = MakeFile(QStringLiteral("bad.tests"), "[[case]]\nname = \"x\"\n"
                                                              "[case.expect]\nQ = 1\n");
    dialogs.openAnswers.push_back({bad});
    ASSERT_NE(RunByCtrlT(frame), nullptr);
    EXPECT_TRUE(pane->StatusText().startsWith(bad + QStringLiteral(":4: ")))
        << pane->StatusText().toStdString();
    EXPECT_EQ(pane->Cases()->topLevelItemCount(), 0);
}

// A double click on the failing case builds the program, applies the case's
// setup in the simulator window's machine and stops at the first
// instruction; F11 then steps through the case. Another case double-clicked
// while the window is open builds afresh with that case's setup.
TEST_F(TestsPaneTest, DoubleClickOpensTheCaseAtItsFirstInstruction) {
    const QString source = MakeFile(QStringLiteral("prog.85"), adder);
    MakeFile(QStringLiteral("prog.85.tests"), adderTests);
    MainWindow* frame = Start({source});
    ASSERT_NE(frame, nullptr);
    TestsPane* pane = RunByCtrlT(frame);
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(pane->Cases()->topLevelItemCount(), 2);
    SourceDocument& doc = *Editor(frame)->GetDocument();

    DoubleClick(pane->Cases(), pane->Cases()->topLevelItem(1));
    QPointer<SimulatorWindow> sim;
    ASSERT_TRUE(WaitFor([&] { return (sim = DebugBridge::Of(doc).Window()) != nullptr; }));
    ASSERT_TRUE(Idle(doc));
    Machine& m = doc.GetMachine();
    EXPECT_EQ(m.PC, 0x0000);
    EXPECT_EQ(m.memory[0x2050], 0x03);
    EXPECT_EQ(m.memory[0x2051], 0x04);
    EXPECT_EQ(m.B, 0x09);
    EXPECT_EQ(m.memory[0x2052], 0x00) << "nothing ran yet";
    EXPECT_EQ(Editor(frame)->LineFlags(1), LINE_EXECUTION);
    EXPECT_TRUE(messages.shown.empty());

    // F11 in the simulator window steps the case: LDA 2050h loads its 03.
    sim->activateWindow();
    (void)QTest::qWaitForWindowActive(sim);
    QTest::keyClick(sim, Qt::Key_F11);
    ASSERT_TRUE(Idle(doc));
    EXPECT_EQ(m.A, 0x03);
    EXPECT_EQ(m.PC, 0x0003);

    DoubleClick(pane->Cases(), pane->Cases()->topLevelItem(0));
    ASSERT_TRUE(WaitFor([&] { return m.memory[0x2050] == 0x05; }));
    ASSERT_TRUE(Idle(doc));
    EXPECT_NE(DebugBridge::Of(doc).Window(), nullptr);
    EXPECT_EQ(m.PC, 0x0000);
    EXPECT_EQ(m.memory[0x2051], 0x0A);
    EXPECT_EQ(m.A, 0x00) << "a fresh build: the step of the other case is gone";
}

// A run in the simulator window that leaves the program's instructions is
// told so in the status bar and in the error pane under the editor, naming
// the line; a correct program gets no hint.
TEST_F(TestsPaneTest, HintsAfterARunShowInTheStatusBarAndTheErrorPane) {
    const struct {
        const char* name;
        QByteArray source;
        QString hint; // empty: none
    } programs[] = {
        {"noHalt",
         "        .org 0000h\r\n"
         "start:  mvi a, 5\r\n"
         "        .org 0010h\r\n"
         "        hlt\r\n",
         QStringLiteral("PC 0002h is outside the program (its last instruction is at line 2). "
                        "Is a HLT missing?")},
        {"correct",
         "        .org 0000h\r\n"
         "start:  mvi a, 5\r\n"
         "        hlt\r\n",
         QString()},
    };
    for (const auto& p : programs) {
        SCOPED_TRACE(p.name);
        const QString source =
            MakeFile(QString::fromLatin1(p.name) + QStringLiteral(".85"), p.source);
        MainWindow* frame = Start({source});
        ASSERT_NE(frame, nullptr);
        SourceDocument& doc = *Editor(frame)->GetDocument();
        messages.shown.clear();
        StatusBar::SetStatusText(QString());
        PressInEditor(frame, Qt::Key_F5, Qt::NoModifier); // builds, then runs to HLT
        ASSERT_TRUE(WaitFor([&] { return !messages.shown.empty(); }));
        ASSERT_TRUE(Idle(doc));
        EXPECT_EQ(messages.shown.back().caption, QStringLiteral("Exception"));
        auto* pane = frame->findChild<QTreeWidget*>(QStringLiteral("buildErrorPane"));
        ASSERT_NE(pane, nullptr);
        if (p.hint.isEmpty()) {
            EXPECT_FALSE(StatusBar::LastStatusText().contains(QStringLiteral("Hint")))
                << StatusBar::LastStatusText().toStdString();
            EXPECT_TRUE(pane->isHidden());
            EXPECT_TRUE(doc.RunHints().isEmpty());
        } else {
            EXPECT_EQ(StatusBar::LastStatusText(), QStringLiteral("Hint: ") + p.hint);
            ASSERT_FALSE(pane->isHidden());
            ASSERT_EQ(pane->topLevelItemCount(), 1);
            EXPECT_EQ(pane->topLevelItem(0)->text(1), QStringLiteral("2"));
            EXPECT_EQ(pane->topLevelItem(0)->text(3), p.hint);
            // The run itself went on as without the hint: through to the HLT.
            EXPECT_EQ(doc.GetMachine().A, 5);
            EXPECT_EQ(messages.shown.back().text.contains(QStringLiteral("Halt")), true);
        }
        app.reset();
        Pump();
    }
}

} // namespace
