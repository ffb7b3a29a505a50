#include "ShellFixture.h"
#include "SimTestSupport.h"

#include "res/Commands.h"
#include "shell/DockWorkspace.h"
#include "simulator/FlagPanel.h"
#include "simulator/InstructionPanel.h"
#include "simulator/KitDeviceHub.h"
#include "simulator/MemoryPanel.h"
#include "simulator/RegisterPanel.h"
#include "simulator/StackPanel.h"
#include "simulator/TStateBar.h"
#include "simulator/TerminalWindow.h"

#include <QAction>
#include <QDockWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSettings>
#include <QToolBar>

namespace {

const QByteArray program = "        .org 2000h\r\n"
                           "start:  mvi a, 5\r\n"
                           "        inr a\r\n"
                           "        hlt\r\n";

class OneWindow : public ShellTest {
protected:
    void TearDown() override {
        QSettings().remove(QLatin1String(DockWorkspace::LayoutKey));
        QSettings().remove(QLatin1String(DockWorkspace::DebugStateKey));
        ShellTest::TearDown();
    }

    // View > Layout's item, found through the menu bar as a user goes.
    static QAction* LayoutItem(MainWindow* frame, const char* name) {
        for (QAction* top : frame->menuBar()->actions()) {
            if (top->text() != QLatin1String("&View") || !top->menu()) continue;
            for (QAction* item : top->menu()->actions()) {
                if (!item->menu() || item->menu()->objectName() != QLatin1String("layoutMenu"))
                    continue;
                EXPECT_EQ(item->text(), QStringLiteral("La&yout"));
                for (QAction* choice : item->menu()->actions())
                    if (choice->objectName() == QLatin1String(name)) return choice;
            }
        }
        return nullptr;
    }

    void Choose(MainWindow* frame, const char* name) {
        QAction* item = LayoutItem(frame, name);
        ASSERT_NE(item, nullptr) << name;
        item->trigger();
    }

    SourceEditor* Editor(MainWindow* frame) {
        return qobject_cast<SourceEditor*>(frame->ActiveView());
    }

    // A key pressed where the focus is, as a user does.
    void Press(MainWindow* frame, QWidget* target, int key,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        frame->activateWindow();
        (void)QTest::qWaitForWindowActive(frame);
        target->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }

    bool Idle(SourceDocument& doc) {
        return WaitFor([&] { return !doc.RunControl().IsBusy(); }) &&
               (QCoreApplication::sendPostedEvents(), true);
    }
};

// View > Layout > One Window: F7 docks the simulator's panels, toolbar and
// T-state row around the editor instead of opening its window; F11 and F5
// in a docked panel are the simulator's; Shift+F5 in the editor closes it
// and the docks go. The choice is remembered; Separate Windows brings back
// the window of its own.
TEST_F(OneWindow, PanelsDockAroundTheEditorAndTheKeysWork) {
    MainWindow* frame = Start({MakeFile(QStringLiteral("prog.85"), program)});
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(LayoutItem(frame, "layoutSeparateWindows")->isChecked()) << "the default";
    Choose(frame, "layoutOneWindow");
    EXPECT_EQ(QSettings().value(QLatin1String(DockWorkspace::LayoutKey)).toString(),
              QStringLiteral("OneWindow"));

    QPointer<SimulatorWindow> sim = BuildAndOpen(frame);
    ASSERT_NE(sim, nullptr);
    SourceDocument& doc = *Editor(frame)->GetDocument();
    DockWorkspace& workspace = DockWorkspace::Of(*frame);
    EXPECT_EQ(workspace.Docked(), sim.data());
    EXPECT_FALSE(sim->isVisible()) << "no window of its own";
    const struct {
        const char* dock;
        QWidget* panel;
    } parts[] = {{"Instructions", sim->GetInstructionPanel()},
                 {"Memory", sim->GetMemoryPanel()},
                 {"Registers", sim->GetRegisterPanel()},
                 {"Flags", sim->GetFlagPanel()},
                 {"Stack", sim->GetStackPanel()},
                 {"TStates", sim->GetTStateBar()}};
    for (const auto& part : parts) {
        QDockWidget* dock = workspace.Dock(QLatin1String(part.dock));
        ASSERT_NE(dock, nullptr) << part.dock;
        EXPECT_TRUE(dock->isVisible()) << part.dock;
        EXPECT_TRUE(dock->isAncestorOf(part.panel)) << part.dock;
        EXPECT_EQ(part.panel->window(), frame) << part.dock;
    }
    EXPECT_EQ(sim->ToolBar()->window(), frame);
    EXPECT_TRUE(sim->ToolBar()->isVisible());

    // F11 in the docked Instructions panel steps; F5 there runs to HLT, whose
    // stop shows in the "Exception" box as in the window.
    doc.GetMachine().PC = 0x2000;
    sim->Refresh();
    Press(frame, sim->GetInstructionPanel(), Qt::Key_F11);
    ASSERT_TRUE(Idle(doc));
    EXPECT_EQ(doc.GetMachine().A, 5);
    EXPECT_EQ(doc.GetMachine().PC, 0x2002);
    Press(frame, sim->GetRegisterPanel(), Qt::Key_F5);
    ASSERT_TRUE(WaitFor([&] { return !messages.shown.empty(); }));
    ASSERT_TRUE(Idle(doc));
    EXPECT_EQ(messages.shown.front().caption, QStringLiteral("Exception"));
    EXPECT_EQ(doc.GetMachine().A, 6);

    // The LED button shows and hides the display's dock.
    QAction* led = sim->Action(ID_SIM_TOGGLE_LED);
    led->trigger();
    EXPECT_TRUE(workspace.Dock(QStringLiteral("Led"))->isVisible());
    EXPECT_TRUE(led->isChecked());
    led->trigger();
    EXPECT_FALSE(workspace.Dock(QStringLiteral("Led"))->isVisible());
    EXPECT_FALSE(led->isChecked());

    // The user closes the Flags dock; Shift+F5 in the editor ends debugging.
    workspace.Dock(QStringLiteral("Flags"))->close();
    Press(frame, Editor(frame), Qt::Key_F5, Qt::ShiftModifier);
    ASSERT_TRUE(WaitFor([&] { return sim.isNull(); }));
    Pump();
    EXPECT_EQ(workspace.Docked(), nullptr);
    EXPECT_TRUE(frame->findChildren<QDockWidget*>().isEmpty());
    EXPECT_EQ(frame->findChild<QToolBar*>(QStringLiteral("simulatorToolBar")), nullptr);

    // The Debug layout comes back as it was left.
    frame->UpdateCommandUI(); // F7 is enabled again
    sim = BuildAndOpen(frame);
    ASSERT_NE(sim, nullptr);
    EXPECT_EQ(workspace.Docked(), sim.data());
    EXPECT_FALSE(workspace.Dock(QStringLiteral("Flags"))->isVisible());
    EXPECT_TRUE(workspace.Dock(QStringLiteral("Registers"))->isVisible());

    // Back to Separate Windows while it is open: the window shows with its
    // panels, and its own keys work again.
    Choose(frame, "layoutSeparateWindows");
    EXPECT_EQ(workspace.Docked(), nullptr);
    ASSERT_TRUE(sim->isVisible());
    EXPECT_EQ(sim->GetInstructionPanel()->window(), sim.data());
    EXPECT_EQ(sim->ToolBar()->parentWidget(), sim.data());
    Pump();
    EXPECT_TRUE(frame->findChildren<QDockWidget*>().isEmpty());
    sim->activateWindow();
    (void)QTest::qWaitForWindowActive(sim);
    const std::uint16_t pc = doc.GetMachine().PC;
    doc.GetMachine().memory[pc] = 0x00; // a NOP to step over
    QTest::keyClick(sim, Qt::Key_F11);
    ASSERT_TRUE(Idle(doc));
    EXPECT_EQ(doc.GetMachine().PC, pc + 1);
    sim->Close();
    Pump();

    // Remembered across a restart.
    app.reset();
    Pump();
    frame = Start();
    EXPECT_TRUE(LayoutItem(frame, "layoutSeparateWindows")->isChecked());
    Choose(frame, "layoutOneWindow");
    app.reset();
    Pump();
    frame = Start();
    EXPECT_TRUE(LayoutItem(frame, "layoutOneWindow")->isChecked());
}

// A terminal shown while the simulator is docked docks beside the panels;
// when the simulator closes it is a window of its own again, still shown.
TEST_F(OneWindow, TerminalDocksWhileTheSimulatorIsDocked) {
    KitDeviceHub& hub = KitDeviceHub::Instance();
    const KitDeviceSettings before = hub.Settings();
    KitDeviceSettings settings = before;
    settings.com[0].kind = KitDeviceSettings::Serial::Kind::Terminal;
    QString error;
    ASSERT_TRUE(hub.Change(settings, &error)) << error.toStdString();
    MainWindow* frame = Start({MakeFile(QStringLiteral("prog.85"), program)});
    ASSERT_NE(frame, nullptr);
    Choose(frame, "layoutOneWindow");
    QPointer<SimulatorWindow> sim = BuildAndOpen(frame);
    ASSERT_NE(sim, nullptr);
    auto* show = sim->findChild<QAction*>(QStringLiteral("showTerminalCOM1"));
    ASSERT_NE(show, nullptr);
    show->trigger();
    QPointer<TerminalWindow> terminal = hub.Terminal(0);
    ASSERT_NE(terminal, nullptr);
    ASSERT_TRUE(WaitFor([&] { return !terminal->isWindow(); }));
    EXPECT_EQ(terminal->window(), frame);
    EXPECT_TRUE(terminal->isVisible());

    sim->Close();
    Pump();
    ASSERT_FALSE(terminal.isNull());
    EXPECT_TRUE(terminal->isWindow());
    EXPECT_TRUE(terminal->isVisible());
    terminal->hide();
    ASSERT_TRUE(hub.Change(before, &error)) << error.toStdString();
}

// At 1366x768 the One Window layout shows the editor, Instructions,
// Registers, Flags, Memory and Stack at once, none scrolled out of sight.
TEST_F(OneWindow, FitsALaptopScreen) {
    MainWindow* frame = Start({MakeFile(QStringLiteral("prog.85"), program)});
    ASSERT_NE(frame, nullptr);
    Choose(frame, "layoutOneWindow");
    frame->showNormal();
    frame->resize(1366, 768 - 30); // the screen less a panel of the desktop
    Pump();
    SimulatorWindow* sim = BuildAndOpen(frame);
    ASSERT_NE(sim, nullptr);
    Pump();
    EXPECT_LE(frame->minimumSizeHint().height(), 768 - 30);
    EXPECT_LE(frame->minimumSizeHint().width(), 1366);
    frame->resize(1366, 768 - 30);
    Pump();
    ASSERT_EQ(frame->size(), QSize(1366, 768 - 30));
    const QRect inside = frame->rect();
    auto shown = [&](QWidget* w, int minWidth, int minHeight) {
        const QRect r(w->mapTo(frame, QPoint(0, 0)), w->size());
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(inside.contains(r)) << w->metaObject()->className();
        EXPECT_GE(r.width(), minWidth) << w->metaObject()->className();
        EXPECT_GE(r.height(), minHeight) << w->metaObject()->className();
    };
    shown(frame->MdiArea(), 400, 150);
    shown(sim->GetInstructionPanel(), 150, 100);
    shown(sim->GetMemoryPanel(), 80, 100);
    shown(sim->GetStackPanel(), 60, 60);
    // Registers and Flags keep their whole size.
    shown(sim->GetRegisterPanel(), sim->GetRegisterPanel()->minimumWidth(),
          sim->GetRegisterPanel()->minimumHeight());
    shown(sim->GetFlagPanel(), sim->GetFlagPanel()->minimumWidth(),
          sim->GetFlagPanel()->minimumHeight());
    sim->Close();
    Pump();
}

} // namespace
