/*
 * Tests drive the simulator window's interrupt panel with the example interrupts program, with the
 * hub's Interrupts setting turned on or off by each test. Build changes the process-wide hub
 * setting, builds the example into the document's machine, then opens and activates the window and
 * finds the panel inside it. Every test must call Build before anything else, because window and
 * panel stay null until it runs. Tests then press keys and panel buttons and poll with WaitFor for
 * the shown registers, the window title and the panel's labels. TearDown stops any run, waits for
 * the window to close and turns interrupts off again for the next test.
 */
#include "SimTestSupport.h"
#include "UiTestSupport.h"

#include "asm/Build.h"
#include "core/RunController.h"
#include "session/SourceDocument.h"
#include "session/StatusBar.h"
#include "simulator/InterruptPanel.h"
#include "simulator/KitDeviceHub.h"
#include "simulator/SimulatorWindow.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The example program in a simulator window, with the Interrupts setting as
// each test chooses it.
class InterruptPanelTest : public ::testing::Test {
protected:
    void Build(bool interrupts) {
        KitDeviceSettings s = KitDeviceHub::Instance().Settings();
        s.interrupts = interrupts;
        QString error;
        // Change reports its failure through error, and the text is printed with the failed
        // assertion.
        ASSERT_TRUE(KitDeviceHub::Instance().Change(s, &error)) << error.toStdString();
        ASSERT_NO_THROW(BuildProgram(doc.GetMachine(), doc.Parser(), doc.DebugData(),
                                     std::string(ORVANTA_SOURCE_DIR) + "/examples/interrupts.85",
                                     (dir.path() + "/interrupts.85.debug").toStdString()));
        // The window has no parent, and window is a QPointer, so it turns null by itself once the
        // window is deleted.
        window = new SimulatorWindow(doc, channel, nullptr);
        window->Open();
        window->show();
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window);
        window->Refresh();
        // The panel is found among the window's children by type; if none exists the test fails
        // here.
        panel = window->findChild<InterruptPanel*>();
        ASSERT_NE(panel, nullptr);
    }
    void TearDown() override {
        // window is null when Build never created it and also after the window deleted itself, so
        // both cases skip the shutdown.
        if (window) {
            // Stop is issued first, and the wait for the run controller to leave its busy state
            // comes before Close.
            window->Stop();
            WaitFor([&] { return !doc.RunControl().IsBusy(); });
            window->Close();
            // Close is followed by waiting until the QPointer reports the window gone.
            WaitFor([&] { return window.isNull(); });
        }
        // The hub is one shared instance, so interrupts are switched off again here; the result of
        // this Change is not checked.
        KitDeviceSettings s = KitDeviceHub::Instance().Settings();
        s.interrupts = false;
        KitDeviceHub::Instance().Change(s, nullptr);
    }
    // Looks in the submenu of the window's "interrupts" action for an entry with the given object
    // name; returns null when that action, its menu or the entry is missing.
    QAction* MenuAction(const char* name) {
        auto* irq = window->findChild<QAction*>(QStringLiteral("interrupts"));
        if (!irq || !irq->menu()) return nullptr;
        for (QAction* a : irq->menu()->actions())
            if (a->objectName() == QLatin1String(name)) return a;
        return nullptr;
    }
    // Gives the machine state as the window shows it, which can differ from doc.GetMachine() while
    // a run is going on.
    const Machine& Shown() { return window->ShownMachine(); }

    QTemporaryDir dir;
    RecordingMessages messages;
    SourceDocument doc;
    RecordingChannel channel;
    QPointer<SimulatorWindow> window;
    InterruptPanel* panel = nullptr;
};

TEST_F(InterruptPanelTest, Rst55ButtonDuringARunIsServedByTheExample) {
    Build(true);
    MenuAction("showInterrupts")->trigger();
    ASSERT_TRUE(WaitFor([&] { return panel->isVisible(); }));
    window->activateWindow();
    QTest::keyClick(window, Qt::Key_F5);
    ASSERT_TRUE(WaitFor([&] { return doc.RunControl().IsHaltWaiting(); }));
    EXPECT_TRUE(WaitFor([&] {
        return window->windowTitle().endsWith("[RUNNING]  halted, waiting for an interrupt");
    })) << window->windowTitle().toStdString();
    // The panel follows the published state: only M6.5 set.
    EXPECT_TRUE(WaitFor([&] { return panel->findChild<QLabel*>("masks")->text() == "0 1 0"; }))
        << panel->findChild<QLabel*>("masks")->text().toStdString();

    auto* rst55 = panel->findChild<QPushButton*>("levelRST55");
    ASSERT_NE(rst55, nullptr);
    QTest::mouseClick(rst55, Qt::LeftButton);
    // The routine counts in E; the level drops once accepted, its button comes up.
    ASSERT_TRUE(WaitFor([&] { return Shown().E == 1; })) << int(Shown().E);
    EXPECT_TRUE(WaitFor([&] { return !rst55->isChecked(); }));
    EXPECT_TRUE(doc.RunControl().IsRunning());
    EXPECT_EQ(Shown().D, 0);

    // The pulse's key, as the menu shows it, reaches RST 7.5's routine too.
    QAction* rst75 = MenuAction("pulseRst75");
    ASSERT_NE(rst75, nullptr);
    EXPECT_EQ(rst75->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_7));
    window->activateWindow();
    QTest::keyClick(window, Qt::Key_7, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(WaitFor([&] { return Shown().D == 1; }));

    // Stop ends the wait.
    ASSERT_TRUE(WaitFor([&] { return doc.RunControl().IsHaltWaiting(); }));
    // Ctrl+Pause is the stop key here; after it the controller goes idle and the title ends in
    // [READY].
    QTest::keyClick(window, Qt::Key_Pause, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return !doc.RunControl().IsBusy(); }));
    EXPECT_TRUE(WaitFor([&] { return window->windowTitle().endsWith("[READY]"); }))
        << window->windowTitle().toStdString();
    // After the stop the document's own machine is read, and both counters have kept their values.
    EXPECT_EQ(doc.GetMachine().E, 1);
    EXPECT_EQ(doc.GetMachine().D, 1);
}

// With interrupts off, the example's HLT ends the run: one message reports the halt and the status
// bar names the setting.
TEST_F(InterruptPanelTest, OffTheExampleHaltsAndTheStatusBarSaysWhere) {
    Build(false);
    QTest::keyClick(window, Qt::Key_F5);
    ASSERT_TRUE(WaitFor([&] { return !doc.RunControl().IsBusy(); }));
    ASSERT_TRUE(WaitFor([&] { return messages.shown.size() == 1; }));
    EXPECT_NE(messages.shown[0].text.indexOf("Halt executed"), -1);
    EXPECT_NE(StatusBar::LastStatusText().indexOf("Interrupts are off"), -1)
        << StatusBar::LastStatusText().toStdString();
}

} // namespace
