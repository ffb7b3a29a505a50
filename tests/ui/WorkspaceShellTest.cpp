// The main window's workspace: Debug menu and toolbar, line numbers, the
// editor font, themes and window placement, driven through the real main
// window's actions and keys.

#include "ShellFixture.h"
#include "SimTestSupport.h"

#include "core/RunController.h"
#include "editor/EditorPreferences.h"
#include "editor/FindReplaceDialog.h"
#include "editor/PreferencesDialog.h"
#include "editor/SourceEditor.h"
#include "editor/SourceLexer.h"
#include "isa/Keywords.h"
#include "res/Commands.h"
#include "session/RunCommands.h"
#include "session/Theme.h"
#include "shell/DebugBridge.h"
#include "simulator/InterruptPanel.h"
#include "simulator/LedWindow.h"
#include "simulator/MemoryPanel.h"
#include "simulator/SimulatorWindow.h"

#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <vector>

namespace {

class MainWorkspace : public ShellTest {
protected:
    void TearDown() override {
        ShellTest::TearDown();
        // Process-wide choices go back to their defaults for the next test.
        EditorPreferences::SetLineNumbers(true);
        EditorPreferences::SetFont(QString(), 0);
        Theme::Apply(Theme::Choice::System);
    }

    SourceEditor* Editor(MainWindow* frame) {
        return qobject_cast<SourceEditor*>(frame->ActiveView());
    }
    // A key on the focused editor of the main window.
    void Key(MainWindow* frame, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        SourceEditor* editor = Editor(frame);
        ASSERT_NE(editor, nullptr);
        if (!frame->isActiveWindow()) {
            frame->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
        }
        editor->setFocus();
        frame->UpdateCommandUI(); // current already: they follow the state
        QTest::keyClick(editor, key, mods);
    }
    bool Enabled(MainWindow* frame, int id) {
        frame->UpdateCommandUI();
        return frame->Action(id)->isEnabled();
    }
    int LineNumberWidth(SourceEditor* editor) { return editor->marginWidth(2); }
};

// The Debug menu's run commands, top to bottom.
const int DebugIds[] = {ID_DEBUG_COMPILE,        ID_DEBUG_RUN,         ID_DEBUG_STEP_INTO,
                        ID_DEBUG_STEP_OVER,      ID_DEBUG_STEP_OUT,    ID_RUN_TO_CURSOR_F10,
                        ID_DEBUG_ANIMATE,        ID_STOP_DEBUGGING,    ID_DEBUG_RESTART,
                        ID_TOGGLE_BREAKPOINT_F9, ID_ENABLE_BREAKPOINT, ID_DEBUG_BREAKPOINTS};

// Every run command is in the Debug menu, showing its key; the Debug toolbar
// holds the very same actions with the simulator's pictures.
TEST_F(MainWorkspace, DebugMenuListsEveryRunCommandWithItsKey) {
    MainWindow* frame = Start({MakeFile(QStringLiteral("k.85"), "hlt\n")});
    QMenu* debug = frame->DebugMenu();
    ASSERT_NE(debug, nullptr);
    ASSERT_TRUE(frame->menuBar()->actions().contains(debug->menuAction()));
    for (int id : DebugIds)
        EXPECT_TRUE(debug->actions().contains(frame->Action(id))) << id;
    const struct {
        int id;
        QKeySequence key;
    } keys[] = {
        {ID_STOP_DEBUGGING, QKeySequence(Qt::SHIFT | Qt::Key_F5)},
        {ID_DEBUG_STEP_OUT, QKeySequence(Qt::SHIFT | Qt::Key_F11)},
        {ID_RUN_TO_CURSOR_F10, QKeySequence(Qt::CTRL | Qt::Key_F10)},
        {ID_TOGGLE_BREAKPOINT_F9, QKeySequence(Qt::Key_F9)},
        {ID_ENABLE_BREAKPOINT, QKeySequence(Qt::CTRL | Qt::Key_F9)},
    };
    for (const auto& k : keys)
        EXPECT_EQ(frame->Action(k.id)->shortcut(), k.key) << k.id;
    // The existing entries keep their texts, which carry their keys.
    EXPECT_EQ(frame->Action(ID_DEBUG_RUN)->text(), QStringLiteral("&Run (F5)"));
    EXPECT_EQ(frame->Action(ID_DEBUG_STEP_INTO)->text(), QStringLiteral("&Step Into (F11)"));
    EXPECT_EQ(frame->Action(ID_DEBUG_STEP_OVER)->text(), QStringLiteral("Step &Over (F10)"));

    QToolBar* bar = frame->DebugToolBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    int buttons = 0;
    for (QAction* a : bar->actions()) {
        if (a->isSeparator()) continue;
        ++buttons;
        EXPECT_TRUE(debug->actions().contains(a)) << a->text().toStdString();
        EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
    }
    EXPECT_EQ(buttons, 10);
}

// Enable rules of the Debug menu in every state of a program, and the
// simulator window's buttons agree wherever a command is one of them.
TEST_F(MainWorkspace, DebugMenuFollowsTheSimulatorsEnableRules) {
    const QString endless = MakeFile(QStringLiteral("loop.85"), "loop: jmp loop\n");
    const QString halting = MakeFile(QStringLiteral("halt.85"), "mvi a,1\nhlt\n");
    MainWindow* frame = Start({endless});

    enum { Off = 0, On = 1 };
    struct Case {
        const char* state;
        int compile, run, stepInto, stepOver, stepOut, runToCursor, animate, stop, restart, bp;
    };
    const Case cases[] = {
        {"no document", Off, Off, Off, Off, Off, Off, Off, Off, Off, Off},
        {"not built", On, On, On, On, Off, On, On, Off, Off, On},
        {"stopped", Off, On, On, On, On, On, On, On, On, On},
        {"running", Off, Off, Off, Off, Off, Off, Off, On, Off, On},
        {"halted", Off, On, On, On, On, On, On, On, On, On},
    };
    auto check = [&](const Case& c) {
        SCOPED_TRACE(c.state);
        const int expected[] = {c.compile, c.run,  c.stepInto, c.stepOver, c.stepOut, c.runToCursor,
                                c.animate, c.stop, c.restart,  c.bp,       c.bp,      c.bp};
        for (std::size_t i = 0; i < std::size(DebugIds); ++i)
            EXPECT_EQ(Enabled(frame, DebugIds[i]), expected[i] == On) << DebugIds[i];
        // One source of truth: the simulator's button for the same command.
        SourceDocument* doc = frame->ActiveDocument();
        SimulatorWindow* sim = doc ? DebugBridge::Of(*doc).Window() : nullptr;
        if (!sim) return;
        sim->UpdateToolbar();
        for (int id : DebugIds)
            if (int button = RunCommands::SimulatorButtonOf(id)) {
                EXPECT_EQ(sim->Action(button)->isEnabled(), Enabled(frame, id)) << id;
            }
    };

    check(cases[1]);
    Key(frame, Qt::Key_F7);
    SourceDocument* doc = frame->ActiveDocument();
    ASSERT_TRUE(doc->simulatorOpen);
    check(cases[2]);
    Key(frame, Qt::Key_F5);
    ASSERT_TRUE(WaitFor([&] { return doc->RunControl().IsRunning(); }));
    check(cases[3]);
    // Stop Debugging from the menu's action ends the run and the window.
    frame->Action(ID_STOP_DEBUGGING)->trigger();
    ASSERT_TRUE(WaitFor([&] { return !doc->simulatorOpen; }));
    check(cases[1]);

    frame->Action(ID_FILE_CLOSE)->trigger();
    Pump();
    ASSERT_EQ(frame->ActiveDocument(), nullptr);
    check(cases[0]);

    ASSERT_TRUE(app->OpenDocumentFile(halting));
    Pump();
    Key(frame, Qt::Key_F7);
    doc = frame->ActiveDocument();
    ASSERT_TRUE(doc->simulatorOpen);
    frame->Action(ID_DEBUG_RUN)->trigger();
    ASSERT_TRUE(WaitFor([&] { return !doc->RunControl().IsBusy() && !messages.shown.empty(); }));
    Pump();
    EXPECT_EQ(messages.shown.back().caption, QStringLiteral("Exception"));
    check(cases[4]);
    EXPECT_EQ(doc->GetMachine().A, 1);

    // Restart builds afresh and runs again to the halt.
    doc->GetMachine().A = 0;
    const std::size_t boxes = messages.shown.size();
    frame->Action(ID_DEBUG_RESTART)->trigger();
    ASSERT_TRUE(WaitFor([&] {
        return doc->simulatorOpen && !doc->RunControl().IsBusy() && messages.shown.size() > boxes;
    }));
    EXPECT_EQ(doc->GetMachine().A, 1);
}

// Debug > Interrupts: off until the program is built, then it brings the
// simulator window forward with its Interrupts panel, during a run too; off
// again once the window closes.
TEST_F(MainWorkspace, DebugInterruptsShowsTheSimulatorsPanel) {
    MainWindow* frame = Start({MakeFile(QStringLiteral("irq.85"), "loop: jmp loop\n")});
    QAction* irq = frame->Action(ID_DEBUG_INTERRUPTS);
    ASSERT_NE(irq, nullptr);
    EXPECT_TRUE(frame->DebugMenu()->actions().contains(irq));
    EXPECT_EQ(irq->text(), QStringLiteral("&Interrupts..."));
    EXPECT_FALSE(Enabled(frame, ID_DEBUG_INTERRUPTS));

    Key(frame, Qt::Key_F7);
    SourceDocument* doc = frame->ActiveDocument();
    ASSERT_TRUE(doc->simulatorOpen);
    SimulatorWindow* sim = DebugBridge::Of(*doc).Window();
    ASSERT_NE(sim, nullptr);
    InterruptPanel* panel = sim->GetInterruptPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isVisible());

    // From the focused editor of the main window, the simulator window
    // minimised behind it.
    auto trigger = [&] {
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
        Editor(frame)->setFocus();
        ASSERT_TRUE(Enabled(frame, ID_DEBUG_INTERRUPTS));
        irq->trigger();
    };
    sim->showMinimized();
    trigger();
    ASSERT_TRUE(WaitFor([&] { return panel->isVisible(); }));
    EXPECT_FALSE(sim->isMinimized());
    EXPECT_TRUE(sim->isVisible());
    EXPECT_TRUE(panel->screen()->availableGeometry().contains(panel->frameGeometry()));

    panel->hide();
    Key(frame, Qt::Key_F5);
    ASSERT_TRUE(WaitFor([&] { return doc->RunControl().IsRunning(); }));
    trigger();
    ASSERT_TRUE(WaitFor([&] { return panel->isVisible(); }));
    EXPECT_TRUE(doc->RunControl().IsRunning());

    frame->Action(ID_STOP_DEBUGGING)->trigger();
    ASSERT_TRUE(WaitFor([&] { return !doc->simulatorOpen; }));
    EXPECT_FALSE(Enabled(frame, ID_DEBUG_INTERRUPTS));
}

// The Debug toolbar's buttons give the same commands as the menu: Step Into
// steps and moves the execution line, Step Out and Animate run from there,
// and each animated step moves the editor's execution line too.
TEST_F(MainWorkspace, DebugToolbarStepsAndAnimateMovesTheExecutionLine) {
    MainWindow* frame = Start(
        {MakeFile(QStringLiteral("anim.85"), "start: mvi a,0\nloop: inr a\n      jmp loop\n")});
    SourceEditor* editor = Editor(frame);
    Key(frame, Qt::Key_F7);
    SourceDocument* doc = frame->ActiveDocument();
    ASSERT_TRUE(doc->simulatorOpen);
    auto executionLine = [&] {
        for (int line = 0; line < editor->LineCount(); ++line)
            if (editor->LineFlags(line) & LINE_EXECUTION) return line;
        return -1;
    };
    EXPECT_EQ(executionLine(), 0);

    QToolBar* bar = frame->DebugToolBar();
    auto click = [&](int id) {
        frame->UpdateCommandUI();
        QWidget* button = bar->widgetForAction(frame->Action(id));
        ASSERT_NE(button, nullptr) << id;
        ASSERT_TRUE(button->isEnabled()) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    };
    click(ID_DEBUG_STEP_INTO);
    ASSERT_TRUE(WaitFor([&] { return !doc->RunControl().IsBusy() && executionLine() == 1; }));
    EXPECT_EQ(doc->GetMachine().PC, 0x0002);

    click(ID_DEBUG_ANIMATE);
    ASSERT_TRUE(WaitFor([&] { return doc->RunControl().IsRunning(); }));
    // The line moves with each animated step: down to the jump, back up to
    // the increment.
    std::vector<int> lines{executionLine()};
    ASSERT_TRUE(WaitFor(
        [&] {
            if (executionLine() != lines.back()) lines.push_back(executionLine());
            return lines.size() >= 3 && lines[lines.size() - 2] == 2 && lines.back() == 1;
        },
        8000));
    EXPECT_TRUE(doc->RunControl().IsRunning());
    click(ID_STOP_DEBUGGING);
    ASSERT_TRUE(WaitFor([&] { return !doc->simulatorOpen; }));
    EXPECT_FALSE(doc->RunControl().IsBusy());
}

// Line numbers: on by default, switched by View > Line Numbers in every
// editor, remembered for the next start; the mark margin stays as it was.
TEST_F(MainWorkspace, LineNumbersFollowTheViewMenuAndAreRemembered) {
    MainWindow* frame = Start({MakeFile(QStringLiteral("n.85"), "nop\nnop\nhlt\n")});
    frame->Action(ID_WINDOW_NEW)->trigger();
    Pump();
    const QList<ChildFrame*> frames = frame->Frames();
    ASSERT_EQ(frames.size(), 2);
    auto* first = qobject_cast<SourceEditor*>(frames[0]->CurrentView());
    auto* second = qobject_cast<SourceEditor*>(frames[1]->CurrentView());
    QAction* lineNumbers = frame->Action(ID_VIEW_LINE_NUMBERS);
    frame->UpdateCommandUI();
    EXPECT_TRUE(lineNumbers->isCheckable());
    EXPECT_TRUE(lineNumbers->isChecked());
    EXPECT_GT(LineNumberWidth(first), 0);
    const int markMargin = first->marginWidth(1);

    lineNumbers->trigger();
    frame->UpdateCommandUI();
    EXPECT_FALSE(lineNumbers->isChecked());
    EXPECT_EQ(LineNumberWidth(first), 0);
    EXPECT_EQ(LineNumberWidth(second), 0);
    EXPECT_EQ(first->marginWidth(1), markMargin);

    app.reset();
    Pump();
    frame = Start({Path(QStringLiteral("n.85"))});
    frame->UpdateCommandUI();
    EXPECT_FALSE(frame->Action(ID_VIEW_LINE_NUMBERS)->isChecked()) << "remembered";
    EXPECT_EQ(LineNumberWidth(Editor(frame)), 0);
    frame->Action(ID_VIEW_LINE_NUMBERS)->trigger();
    EXPECT_GT(LineNumberWidth(Editor(frame)), 0);
    EXPECT_EQ(Editor(frame)->marginWidth(1), markMargin);
}

// Edit > Preferences sets the editor's face and size: every open editor
// takes them at once, the next start too; Cancel changes nothing.
TEST_F(MainWorkspace, PreferencesFontAppliesToEveryEditorAndIsRemembered) {
    MainWindow* frame = Start({MakeFile(QStringLiteral("f.85"), "nop\n")});
    frame->Action(ID_WINDOW_NEW)->trigger();
    Pump();
    ASSERT_EQ(frame->Frames().size(), 2);

    QString chosen;
    auto answer = [&](int size, bool ok) {
        QTimer::singleShot(0, [&, size, ok] {
            auto* dlg = qobject_cast<PreferencesDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            // Whatever fixed-pitch faces this machine has: another than shown.
            QFontComboBox* faces = dlg->FontBox();
            const QString shown = faces->currentFont().family();
            for (int i = 0; i < faces->count() && chosen.isEmpty(); ++i)
                if (faces->itemText(i) != shown) chosen = faces->itemText(i);
            if (chosen.isEmpty()) chosen = shown;
            faces->setCurrentFont(QFont(chosen));
            dlg->SizeBox()->setValue(size);
            dlg->Buttons()->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        });
    };
    answer(17, true);
    frame->Action(ID_EDIT_PREFERENCES)->trigger();
    ASSERT_FALSE(chosen.isEmpty());
    auto fontOf = [](ChildFrame* f) {
        auto* editor = qobject_cast<SourceEditor*>(f->CurrentView());
        return editor->lexer()->font(KeywordColour::Mnemonic);
    };
    for (ChildFrame* f : frame->Frames()) {
        EXPECT_EQ(fontOf(f).pointSize(), 17);
        EXPECT_EQ(fontOf(f).family(), chosen);
    }

    answer(9, false);
    frame->Action(ID_EDIT_PREFERENCES)->trigger();
    EXPECT_EQ(fontOf(frame->Frames()[0]).pointSize(), 17) << "Cancel keeps the font";

    app.reset();
    Pump();
    frame = Start({Path(QStringLiteral("f.85"))});
    EXPECT_EQ(fontOf(frame->Frames()[0]).pointSize(), 17);
    EXPECT_EQ(fontOf(frame->Frames()[0]).family(), chosen);
}

// View > Theme: Dark turns every window dark at once (main window, editor
// scheme, simulator panels, LED display), is remembered, and Light and
// System bring the light colours back.
TEST_F(MainWorkspace, ThemeSwitchesEveryWindowAndIsRemembered) {
    MainWindow* frame = Start({MakeFile(QStringLiteral("t.85"), "mvi a,1\nhlt\n")});
    SourceEditor* editor = Editor(frame);
    Key(frame, Qt::Key_F7);
    SourceDocument* doc = frame->ActiveDocument();
    SimulatorWindow* sim = DebugBridge::Of(*doc).Window();
    ASSERT_NE(sim, nullptr);
    sim->Action(ID_SIM_TOGGLE_LED)->trigger();
    LedWindow* led = sim->GetLedWindow();
    ASSERT_TRUE(led->isVisible());
    const QColor systemWindow = frame->palette().color(QPalette::Window);
    EXPECT_FALSE(Theme::IsDark(frame->palette()));

    auto themeAction = [&](int id) {
        frame->UpdateCommandUI();
        return frame->Action(id);
    };
    themeAction(ID_VIEW_THEME_DARK)->trigger();
    Pump();
    EXPECT_TRUE(themeAction(ID_VIEW_THEME_DARK)->isChecked());
    EXPECT_FALSE(themeAction(ID_VIEW_THEME_SYSTEM)->isChecked());
    for (QWidget* w :
         std::initializer_list<QWidget*>{frame, editor, sim, led, sim->GetMemoryPanel()})
        EXPECT_TRUE(Theme::IsDark(w->palette().color(QPalette::Window)) ||
                    Theme::IsDark(w->palette()))
            << w->metaObject()->className();
    EXPECT_EQ(editor->lexer()->paper(KeywordColour::Normal), SourceLexer::SchemePaper(true));
    EXPECT_EQ(editor->lexer()->color(KeywordColour::Mnemonic),
              SourceLexer::SchemeColour(KeywordColour::Mnemonic, true));
    EXPECT_EQ(sim->GetMemoryPanel()->ChangedColour(), Theme::ChangeMark(QColor(30, 30, 30)));

    app.reset();
    Pump();
    frame = Start({Path(QStringLiteral("t.85"))});
    EXPECT_EQ(Theme::Current(), Theme::Choice::Dark) << "remembered";
    EXPECT_TRUE(themeAction(ID_VIEW_THEME_DARK)->isChecked());
    editor = Editor(frame);
    EXPECT_EQ(editor->lexer()->color(KeywordColour::Comment),
              SourceLexer::SchemeColour(KeywordColour::Comment, true));

    themeAction(ID_VIEW_THEME_LIGHT)->trigger();
    Pump();
    EXPECT_FALSE(Theme::IsDark(frame->palette()));
    EXPECT_EQ(editor->lexer()->color(KeywordColour::Mnemonic), QColor(0, 0, 255));
    EXPECT_EQ(editor->lexer()->paper(KeywordColour::Normal),
              frame->palette().color(QPalette::Base));

    themeAction(ID_VIEW_THEME_SYSTEM)->trigger();
    Pump();
    EXPECT_TRUE(themeAction(ID_VIEW_THEME_SYSTEM)->isChecked());
    EXPECT_EQ(frame->palette().color(QPalette::Window), systemWindow);
}

namespace {
// The share of a picture's visibly opaque pixels whose colour reaches 3:1
// (WCAG non-text contrast) against background.
double ReadableShare(const QIcon& icon, QSize size, const QColor& background) {
    const QImage image = icon.pixmap(size, 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    int opaque = 0, readable = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            if (qAlpha(px) < 128) continue;
            ++opaque;
            readable += Theme::Contrast(QColor::fromRgb(px | 0xff000000u), background) >= 3.0;
        }
    return opaque ? double(readable) / opaque : 1.0;
}

struct ToolPicture {
    QWidget* window;
    QToolBar* bar;
    QAction* action;
    QImage original;
};

std::vector<ToolPicture> ToolPictures(std::initializer_list<QWidget*> windows) {
    std::vector<ToolPicture> pictures;
    QSet<QToolBar*> seen; // a window inside another is listed first
    for (QWidget* window : windows)
        for (QToolBar* bar : window->findChildren<QToolBar*>()) {
            if (seen.contains(bar)) continue;
            seen.insert(bar);
            for (QAction* action : bar->actions())
                if (!action->icon().isNull())
                    pictures.push_back({window, bar, action,
                                        action->icon().pixmap(bar->iconSize(), 1.0).toImage()});
        }
    return pictures;
}
} // namespace

// In the dark theme every toolbar picture of the main window (editor and Debug
// toolbars) and of the simulator reads on the toolbar, dark ink turned light
// and colours kept; back in the light theme they are the pictures they were.
TEST_F(MainWorkspace, ToolbarPicturesReadInTheDarkThemeAndComeBackInTheLight) {
    MainWindow* frame = Start({MakeFile(QStringLiteral("t.85"), "mvi a,1\nhlt\n")});
    Key(frame, Qt::Key_F7);
    SimulatorWindow* sim = DebugBridge::Of(*frame->ActiveDocument()).Window();
    ASSERT_NE(sim, nullptr);
    const std::vector<ToolPicture> pictures = ToolPictures({sim, frame});
    auto pictureOf = [&](QWidget* window, const QString& text) -> const ToolPicture* {
        for (const ToolPicture& p : pictures)
            if (p.window == window && p.action->text() == text) return &p;
        return nullptr;
    };
    // The measure tells the pictures apart that do not read on dark: the
    // black binoculars of Find and the navy box of the C1 terminal.
    const ToolPicture* find = nullptr;
    for (const ToolPicture& p : pictures)
        if (p.action == frame->Action(ID_EDIT_FIND)) find = &p;
    const ToolPicture* c1 = pictureOf(sim, QStringLiteral("COM1 Terminal"));
    const ToolPicture* run = pictureOf(sim, sim->Action(ID_SIM_RUN)->text());
    const ToolPicture* stop = pictureOf(sim, sim->Action(ID_SIM_STOP)->text());
    ASSERT_TRUE(find && c1 && run && stop);
    const QColor darkWindow = Theme::DarkPalette().color(QPalette::Window);
    for (const ToolPicture* p : {find, c1})
        EXPECT_LT(ReadableShare(p->action->icon(), p->bar->iconSize(), darkWindow), 0.5)
            << p->action->text().toStdString();
    for (QString bar : {QStringLiteral("editorToolBar"), QStringLiteral("debugToolBar")})
        EXPECT_NE(frame->findChild<QToolBar*>(bar), nullptr) << bar.toStdString();

    frame->UpdateCommandUI();
    frame->Action(ID_VIEW_THEME_DARK)->trigger();
    Pump();
    for (const ToolPicture& p : pictures) {
        const QColor background = p.bar->palette().color(QPalette::Window);
        ASSERT_TRUE(Theme::IsDark(background));
        EXPECT_GE(ReadableShare(p.action->icon(), p.bar->iconSize(), background), 0.9)
            << p.bar->objectName().toStdString() << " " << p.action->text().toStdString();
    }
    // Run stays green and Stop red.
    auto hueOf = [](const ToolPicture* p) {
        const QImage image = p->action->icon().pixmap(p->bar->iconSize(), 1.0).toImage();
        return QColor(image.pixel(image.width() / 2, image.height() / 2)).hslHue();
    };
    EXPECT_NEAR(hueOf(run), 120, 10);
    EXPECT_TRUE(hueOf(stop) <= 10 || hueOf(stop) >= 350) << hueOf(stop);

    frame->UpdateCommandUI();
    frame->Action(ID_VIEW_THEME_LIGHT)->trigger();
    Pump();
    for (const ToolPicture& p : pictures)
        EXPECT_EQ(p.action->icon().pixmap(p.bar->iconSize(), 1.0).toImage(), p.original)
            << p.bar->objectName().toStdString() << " " << p.action->text().toStdString();

    // Windows made while the theme is already dark start with readable pictures.
    frame->UpdateCommandUI();
    frame->Action(ID_VIEW_THEME_DARK)->trigger();
    app.reset();
    Pump();
    frame = Start({Path(QStringLiteral("t.85"))});
    Key(frame, Qt::Key_F7);
    sim = DebugBridge::Of(*frame->ActiveDocument()).Window();
    ASSERT_NE(sim, nullptr);
    const QColor background = frame->palette().color(QPalette::Window);
    ASSERT_TRUE(Theme::IsDark(background));
    for (const ToolPicture& p : ToolPictures({sim, frame}))
        EXPECT_GE(ReadableShare(p.action->icon(), p.bar->iconSize(), background), 0.9)
            << p.bar->objectName().toStdString() << " " << p.action->text().toStdString();
}

// A place remembered on a larger screen comes back wholly on this one: the
// main window at start, a dialog when it shows again; a dialog never covers
// the main window's menu bar.
TEST_F(MainWorkspace, RememberedPlacesOffTheScreenArePulledBack) {
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    {
        QWidget old;
        old.setGeometry(avail.right() - 120, avail.bottom() - 60, avail.width() * 3 / 4,
                        avail.height() * 3 / 4);
        QSettings().setValue(QLatin1String(Settings::MainGeometry), old.saveGeometry());
    }
    MainWindow* frame = Start({MakeFile(QStringLiteral("p.85"), "nop\n")});
    ASSERT_TRUE(WaitFor([&] { return frame->isVisible(); }));
    EXPECT_TRUE(avail.contains(frame->frameGeometry()))
        << frame->frameGeometry().x() << "," << frame->frameGeometry().y();

    // The Find dialog opens where it was last: off this screen now.
    Key(frame, Qt::Key_F, Qt::ControlModifier);
    QPointer<FindReplaceDialog> find = Editor(frame)->FindDialog();
    ASSERT_NE(find, nullptr);
    ASSERT_TRUE(find->isVisible());
    find->move(avail.right() + 400, avail.bottom() + 300);
    find->close();
    Pump();
    Key(frame, Qt::Key_F, Qt::ControlModifier);
    Pump();
    find = Editor(frame)->FindDialog();
    ASSERT_NE(find, nullptr);
    ASSERT_TRUE(find->isVisible());
    EXPECT_TRUE(avail.contains(find->frameGeometry()))
        << find->frameGeometry().x() << "," << find->frameGeometry().y();

    // Last left where the menu bar is, it opens just below it.
    const QRect menu(frame->menuBar()->mapToGlobal(QPoint(0, 0)), frame->menuBar()->size());
    find->move(menu.left() + 10, menu.top());
    find->close();
    Pump();
    Key(frame, Qt::Key_F, Qt::ControlModifier);
    Pump();
    find = Editor(frame)->FindDialog();
    ASSERT_NE(find, nullptr);
    EXPECT_GT(find->frameGeometry().top(), menu.bottom());
    EXPECT_TRUE(avail.contains(find->frameGeometry()));
    find->close();

    // A dialog with no place of its own stays centred over the main window.
    QRect prefs;
    QTimer::singleShot(100, [&] {
        auto* dlg = qobject_cast<PreferencesDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        prefs = dlg->frameGeometry();
        dlg->reject();
    });
    frame->Action(ID_EDIT_PREFERENCES)->trigger();
    ASSERT_TRUE(prefs.isValid());
    EXPECT_LE((prefs.center() - frame->frameGeometry().center()).manhattanLength(), 4)
        << prefs.x() << "," << prefs.y();
    EXPECT_TRUE(avail.contains(prefs));
}

} // namespace
