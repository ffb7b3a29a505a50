#include "InstructionTestSupport.h"
#include "SimTestSupport.h"

#include "editor/BreakpointsDialog.h"
#include "res/Commands.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolBar>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// Line numbers below are 0-based, as the editor counts them.
const QByteArray program = "        .org 2000h\r\n" // 0
                           "start:  mvi a, 5\r\n"   // 1: 0x2000
                           "; wait a little\r\n"    // 2
                           "loop:   dcr a\r\n"      // 3: 0x2002
                           "        jnz loop\r\n"   // 4: 0x2003
                           "        hlt\r\n";       // 5: 0x2006

class Breakpoints : public InstructionFixture {
protected:
    void Open(const QByteArray& text = program) {
        const QString path = WriteSource(QStringLiteral("prog.85"), text);
        ASSERT_TRUE(doc->OnOpenDocument(path));
    }
    void Build() {
        doc->simulatorOpen = false;
        ASSERT_TRUE(view->HandleCommand(ID_BUILD_F7));
        CloseSimulator(); // these tests stand in for the window themselves
    }
    // As when the simulator window has opened after the build.
    void BuildWithSimulator() {
        Build();
        doc->simulatorOpen = true;
    }
    void Mark(int line, std::uint32_t mark) { view->MarkLine(line, mark, true); }
    std::uint32_t Marks(int line) const {
        return view->LineFlags(line) & (LINE_BREAKPOINT | LINE_BREAKPOINT_OFF);
    }
    void Command(int line, int id) {
        view->MoveCaret(0, line);
        ASSERT_TRUE(view->HandleCommand(id));
    }
    const std::vector<BreakpointEntry>& List() const { return doc->Breakpoints(); }
    int CaretLine() const {
        int column = 0, line = 0;
        view->CaretPosition(&column, &line);
        return line;
    }
};

TEST_F(Breakpoints, BuildRebuildsTheListFromTheMarksAndDropsInvalidOnes) {
    Open();
    doc->ToggleBreakpoint(0x1234); // an entry from before the build
    Mark(0, LINE_BREAKPOINT);      // directive
    Mark(1, LINE_BREAKPOINT);
    Mark(2, LINE_BREAKPOINT_OFF); // comment
    Mark(3, LINE_BREAKPOINT_OFF);
    Mark(3, LINE_BREAKPOINT); // both bits: disabled
    Build();

    ASSERT_EQ(List().size(), 2u);
    EXPECT_EQ(List()[0].address, 0x2000);
    EXPECT_EQ(List()[0].line, 1);
    EXPECT_TRUE(List()[0].enabled);
    EXPECT_EQ(List()[1].address, 0x2002);
    EXPECT_EQ(List()[1].line, 3);
    EXPECT_FALSE(List()[1].enabled);
    EXPECT_EQ(Marks(0), 0u);
    EXPECT_EQ(Marks(2), 0u);
    EXPECT_EQ(CaretLine(), 2); // the last removed line
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text,
              QStringLiteral("One or more invalid breakpoints have been removed"));
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("Orvanta"));
    EXPECT_EQ(messages.shown[0].icon, QMessageBox::Warning);

    // A clean build says nothing.
    Build();
    EXPECT_EQ(List().size(), 2u);
    EXPECT_EQ(messages.shown.size(), 1u);
}

TEST_F(Breakpoints, F9WithoutSimulatorCyclesTheMarksOnly) {
    Open();
    Build();
    const struct {
        std::uint32_t before;
        std::uint32_t after;
    } cases[] = {
        {0, LINE_BREAKPOINT},
        {LINE_BREAKPOINT, 0},
        {LINE_BREAKPOINT_OFF, LINE_BREAKPOINT},
    };
    for (const auto& c : cases) {
        view->MarkLine(4, LINE_BREAKPOINT, false);
        view->MarkLine(4, LINE_BREAKPOINT_OFF, false);
        if (c.before) Mark(4, c.before);
        Command(4, ID_TOGGLE_BREAKPOINT_F9);
        EXPECT_EQ(Marks(4), c.after) << c.before;
    }
    EXPECT_TRUE(List().empty());
    // Ctrl+F9 without the simulator window changes nothing.
    Command(4, ID_ENABLE_BREAKPOINT);
    EXPECT_EQ(Marks(4), LINE_BREAKPOINT);
}

TEST_F(Breakpoints, F9WithSimulatorChangesListAndMarksTogether) {
    Open();
    Mark(3, LINE_BREAKPOINT_OFF);
    BuildWithSimulator();
    int refreshes = 0;
    QObject::connect(doc.get(), &SourceDocument::BreakpointsChanged, [&] { ++refreshes; });

    Command(4, ID_TOGGLE_BREAKPOINT_F9);
    ASSERT_EQ(List().size(), 2u);
    EXPECT_EQ(List()[1].address, 0x2003);
    EXPECT_EQ(List()[1].line, -1);
    EXPECT_EQ(Marks(4), LINE_BREAKPOINT);
    Command(4, ID_TOGGLE_BREAKPOINT_F9);
    EXPECT_EQ(List().size(), 1u);
    EXPECT_EQ(Marks(4), 0u);

    // A disabled breakpoint: its entry goes, its mark turns enabled.
    Command(3, ID_TOGGLE_BREAKPOINT_F9);
    EXPECT_TRUE(List().empty());
    EXPECT_EQ(Marks(3), LINE_BREAKPOINT);
    // A line without an instruction: nothing changes.
    Command(2, ID_TOGGLE_BREAKPOINT_F9);
    EXPECT_EQ(Marks(2), 0u);
    EXPECT_TRUE(List().empty());
    EXPECT_EQ(refreshes, 3);

    // The next build takes the enabled mark back in, with its line.
    Build();
    ASSERT_EQ(List().size(), 1u);
    EXPECT_TRUE(List()[0].enabled);
}

TEST_F(Breakpoints, CtrlF9SwitchesEntryAndMark) {
    Open();
    Mark(1, LINE_BREAKPOINT);
    BuildWithSimulator();
    Command(1, ID_ENABLE_BREAKPOINT);
    EXPECT_FALSE(doc->IsBreakpointEnabled(0x2000));
    EXPECT_EQ(Marks(1), LINE_BREAKPOINT_OFF);
    Command(1, ID_ENABLE_BREAKPOINT);
    EXPECT_TRUE(doc->IsBreakpointEnabled(0x2000));
    EXPECT_EQ(Marks(1), LINE_BREAKPOINT);
    // An instruction without an entry: nothing.
    Command(5, ID_ENABLE_BREAKPOINT);
    EXPECT_EQ(Marks(5), 0u);
    EXPECT_EQ(List().size(), 1u);
}

TEST_F(Breakpoints, PanelAndEditorShareOneSetOfBreakpoints) {
    Open();
    Mark(3, LINE_BREAKPOINT_OFF);
    BuildWithSimulator();
    MakeList();
    list->SetPC(0x2000);
    // The panel's toggle on a disabled breakpoint: entry gone, mark enabled.
    list->SetCursorRow(1); // 0x2002
    QTest::keyClick(list.get(), Qt::Key_F9);
    EXPECT_TRUE(List().empty());
    EXPECT_EQ(Marks(3), LINE_BREAKPOINT);
    // Toggle again from the panel: an entry without a line, the mark goes.
    QTest::keyClick(list.get(), Qt::Key_F9);
    ASSERT_EQ(List().size(), 1u);
    EXPECT_EQ(List()[0].line, -1);
    EXPECT_EQ(Marks(3), 0u);
    // Ctrl+F9 on the panel disables it; the editor line shows it disabled.
    view->MarkLine(3, LINE_BREAKPOINT, true);
    QTest::keyClick(list.get(), Qt::Key_F9, Qt::ControlModifier);
    EXPECT_FALSE(doc->IsBreakpointEnabled(0x2002));
    EXPECT_EQ(Marks(3), LINE_BREAKPOINT_OFF);

    // Show Source puts the caret on the instruction's line; no line: ErrorBox.
    list->SetCursorRow(2); // 0x2003
    list->ShowSource();
    EXPECT_EQ(CaretLine(), 4);
    list->SetPC(0x3000);
    list->ShowSource();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("Orvanta"));

    // Pictures of both sides for a look by eye, when asked for.
    if (const char* dir = std::getenv("ORVANTA_PICTURE_DIR")) {
        doc->ToggleBreakpoint(0x2000);
        view->MarkLine(1, LINE_BREAKPOINT, true);
        doc->GetMachine().PC = 0x2003;
        list->SetPC(0x2000);
        list->MarkAddress(0x2006);
        list->SetCursorRow(3);
        list->setFocus();
        view->resize(420, 160);
        EXPECT_TRUE(list->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/panel.png")));
        EXPECT_TRUE(view->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/editor.png")));
    }
}

TEST_F(Breakpoints, EnterAtTheStartOfALineTakesItsBreakpointAlong) {
    SetText("nop\n\tmvi a, 1\nhlt\n");
    const struct {
        int line, column;
        std::uint32_t mark;
        int markedLine; // where the mark is afterwards
    } cases[] = {
        {0, 0, LINE_BREAKPOINT, 1},     // at the start: moves with the text
        {1, 1, LINE_BREAKPOINT, 2},     // in the indentation
        {1, 3, LINE_BREAKPOINT, 1},     // in the middle: stays
        {1, 1, LINE_BREAKPOINT_OFF, 1}, // a disabled breakpoint in the indentation stays
    };
    for (const auto& c : cases) {
        SetText("nop\n\tmvi a, 1\nhlt\n");
        for (int i = 0; i < view->LineCount(); ++i) {
            view->MarkLine(i, LINE_BREAKPOINT, false);
            view->MarkLine(i, LINE_BREAKPOINT_OFF, false);
        }
        Mark(c.line, c.mark);
        view->setCursorPosition(c.line, c.column);
        QTest::keyClick(view.get(), Qt::Key_Return);
        for (int i = 0; i < view->LineCount(); ++i)
            EXPECT_EQ(Marks(i) != 0, i == c.markedLine)
                << "line " << c.line << " column " << c.column << ": mark on " << i;
    }
}

// The Breakpoints dialog, driven on an open simulator window.
class BreakpointsDialogTest : public Breakpoints {
protected:
    void SetUp() override {
        Breakpoints::SetUp();
        Open();
        Mark(1, LINE_BREAKPOINT);
        Mark(3, LINE_BREAKPOINT_OFF);
        BuildWithSimulator();
        Command(5, ID_TOGGLE_BREAKPOINT_F9); // 0x2006 without a line
    }
    QStringList Texts(const BreakpointsDialog& d) const {
        QStringList texts;
        for (int i = 0; i < d.List()->count(); ++i)
            texts << d.List()->item(i)->text();
        return texts;
    }
};

TEST_F(BreakpointsDialogTest, ListsEveryEntryWithOrWithoutItsLine) {
    BreakpointsDialog d(*doc, *view);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Breakpoints"));
    EXPECT_EQ(Texts(d), (QStringList{QStringLiteral("0x2000 mvi  a,05,  at Line 2"),
                                     QStringLiteral("0x2002 dcr  a,  at Line 4"),
                                     QStringLiteral("0x2006 hlt")}));
    EXPECT_EQ(d.List()->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(d.List()->item(1)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(d.RemoveButton()->isEnabled());
}

TEST_F(BreakpointsDialogTest, TenCharactersOfTheInstructionBeforeTheLine) {
    Open("        .org 2000h\r\n        lxi h, 1234h\r\n");
    Mark(1, LINE_BREAKPOINT);
    BuildWithSimulator();
    BreakpointsDialog d(*doc, *view);
    EXPECT_EQ(Texts(d), QStringList{QStringLiteral("0x2000 lxi  h,123,  at Line 2")});
}

TEST_F(BreakpointsDialogTest, RemoveAllThenCancelChangesNothing) {
    const auto before = List();
    BreakpointsDialog d(*doc, *view);
    QTest::mouseClick(d.RemoveAllButton(), Qt::LeftButton);
    EXPECT_EQ(d.List()->count(), 0);
    EXPECT_FALSE(d.RemoveButton()->isEnabled());
    EXPECT_FALSE(d.RemoveAllButton()->isEnabled());
    QTest::mouseClick(d.CancelButton(), Qt::LeftButton);
    ASSERT_EQ(List().size(), before.size());
    EXPECT_EQ(Marks(1), LINE_BREAKPOINT);
    EXPECT_EQ(Marks(3), LINE_BREAKPOINT_OFF);
    EXPECT_EQ(Marks(5), LINE_BREAKPOINT);
}

TEST_F(BreakpointsDialogTest, RemoveAllThenOkRemovesEverywhere) {
    BreakpointsDialog d(*doc, *view);
    QTest::mouseClick(d.RemoveAllButton(), Qt::LeftButton);
    QTest::mouseClick(d.OkButton(), Qt::LeftButton);
    EXPECT_TRUE(List().empty());
    for (int line : {1, 3, 5})
        EXPECT_EQ(Marks(line), 0u) << line;
}

TEST_F(BreakpointsDialogTest, RemoveSelectedAndUncheckApplyOnOk) {
    BreakpointsDialog d(*doc, *view);
    QTest::mouseClick(d.RemoveButton(), Qt::LeftButton); // nothing selected
    EXPECT_EQ(d.List()->count(), 3);
    d.List()->setCurrentRow(2);
    QTest::mouseClick(d.RemoveButton(), Qt::LeftButton);
    EXPECT_EQ(d.List()->count(), 2);
    EXPECT_EQ(d.List()->currentRow(), 1); // the last item is selected next
    d.List()->item(0)->setCheckState(Qt::Unchecked);
    d.List()->item(1)->setCheckState(Qt::Checked);
    QTest::mouseClick(d.OkButton(), Qt::LeftButton);
    ASSERT_EQ(List().size(), 2u);
    EXPECT_FALSE(doc->IsBreakpointEnabled(0x2000));
    EXPECT_TRUE(doc->IsBreakpointEnabled(0x2002));
    EXPECT_EQ(Marks(1), LINE_BREAKPOINT_OFF);
    EXPECT_EQ(Marks(3), LINE_BREAKPOINT);
    EXPECT_EQ(Marks(5), 0u);
}

TEST_F(BreakpointsDialogTest, CtrlBOpensItAndAnEmptyListDisablesRemoval) {
    BreakpointsDialog d(*doc, *view);
    QTest::mouseClick(d.RemoveAllButton(), Qt::LeftButton);
    QTest::mouseClick(d.OkButton(), Qt::LeftButton);
    bool opened = false;
    WhenModal<BreakpointsDialog>([&](BreakpointsDialog* shown) {
        opened = true;
        EXPECT_EQ(shown->List()->count(), 0);
        EXPECT_FALSE(shown->RemoveButton()->isEnabled());
        EXPECT_FALSE(shown->RemoveAllButton()->isEnabled());
        shown->reject();
    });
    ASSERT_TRUE(view->HandleCommand(ID_BREAKPOINTS_CTRL_B));
    EXPECT_TRUE(opened);
}

// Breakpoints edited while the program runs: the list and the traps in
// memory change together, under the run controller's lock.
TEST_F(Breakpoints, EditingDuringARunKeepsTrapsAndListTogether) {
    Open("        .org 2000h\r\n"
         "loop:   inr a\r\n"    // 1: 0x2000
         "        jmp loop\r\n" // 2: 0x2001
         "        hlt\r\n");    // 3: 0x2004
    Mark(3, LINE_BREAKPOINT);
    BuildWithSimulator();
    const std::uint8_t hlt = doc->GetMachine().memory[0x2004];
    RunController& run = doc->RunControl();
    ASSERT_TRUE(run.Run());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));

    // Removing the breakpoint off the path takes its trap out of memory.
    Command(3, ID_TOGGLE_BREAKPOINT_F9);
    EXPECT_TRUE(run.IsRunning());
    run.ReadBreakpoints([](const BreakpointList& l) { EXPECT_TRUE(l.Breakpoints().empty()); });
    // One set on the loop stops the run there.
    Command(2, ID_TOGGLE_BREAKPOINT_F9);
    run.Join();
    EXPECT_EQ(run.LastEnd().stop->GetCode(), ErrCode::Breakpoint);
    EXPECT_EQ(doc->GetMachine().PC, 0x2001);
    EXPECT_EQ(doc->GetMachine().memory[0x2001], 0xC3);
    EXPECT_EQ(doc->GetMachine().memory[0x2004], hlt);
    EXPECT_EQ(Marks(2), LINE_BREAKPOINT);
    EXPECT_EQ(Marks(3), 0u);
}

// The simulator toolbar's breakpoint buttons act on the Instructions panel's
// cursor row through the editor: the list and the line marks change together.
TEST_F(Breakpoints, SimulatorToolbarButtonsToggleAndSwitchAtThePanelsCursorRow) {
    Open();
    ASSERT_TRUE(view->HandleCommand(ID_BUILD_F7));
    SimulatorWindow* window = Simulator();
    ASSERT_NE(window, nullptr);
    InstructionPanel* panel = window->GetInstructionPanel();
    Command(1, ID_DISASSEMBLY); // the program's first instruction comes on view
    ASSERT_EQ(panel->MarkedAddress(), std::optional<std::uint16_t>(0x2000));
    ASSERT_EQ(panel->RowAt(1).address & 0xFFFF, 0x2002u);
    QTest::mouseClick(panel->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(InstructionPanel::LeftMargin + 10, panel->RowHeight() + 2));
    ASSERT_EQ(panel->CursorAddress(), 0x2002);
    const auto click = [&](int id) {
        QWidget* button = window->ToolBar()->widgetForAction(window->Action(id));
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    };

    click(ID_SIM_TOGGLE_BREAKPOINT);
    ASSERT_EQ(List().size(), 1u);
    EXPECT_EQ(List()[0].address, 0x2002);
    EXPECT_TRUE(List()[0].enabled);
    EXPECT_EQ(Marks(3), LINE_BREAKPOINT);

    click(ID_SIM_ENABLE_BREAKPOINT);
    ASSERT_EQ(List().size(), 1u);
    EXPECT_FALSE(doc->IsBreakpointEnabled(0x2002));
    EXPECT_EQ(Marks(3), LINE_BREAKPOINT_OFF);
    click(ID_SIM_ENABLE_BREAKPOINT);
    EXPECT_TRUE(doc->IsBreakpointEnabled(0x2002));
    EXPECT_EQ(Marks(3), LINE_BREAKPOINT);

    click(ID_SIM_TOGGLE_BREAKPOINT);
    EXPECT_TRUE(List().empty());
    EXPECT_EQ(Marks(3), 0u);
    // Enable/Disable on a row without a breakpoint makes none.
    click(ID_SIM_ENABLE_BREAKPOINT);
    EXPECT_TRUE(List().empty());
    EXPECT_EQ(Marks(3), 0u);
    EXPECT_TRUE(messages.shown.empty());
    CloseSimulator();
}

// In place of the simulator window: records what the editor asks of it,
// shows the disassembly in a real Instructions panel and hands the panel's
// breakpoint commands back to the editor, as the shell's bridge does.
class StandInWindow : public RecordingChannel {
public:
    bool IsSimulatorOpen() const override { return doc->simulatorOpen; }
    void ShowDisassemblyAt(std::uint16_t address) override { panel->MarkAddress(address); }
    void ToggleBreakpointAt(std::uint16_t address) override { view->ToggleBreakpointAt(address); }
    void SwitchBreakpointAt(std::uint16_t address) override { view->SwitchBreakpointAt(address); }
    SourceDocument* doc = nullptr;
    SourceEditor* view = nullptr;
    InstructionPanel* panel = nullptr;
};

class EditorToSimulator : public Breakpoints {
protected:
    void SetUp() override {
        Breakpoints::SetUp();
        view = std::make_unique<SourceEditor>(doc.get(), window, nullptr);
        view->show();
        window.doc = doc.get();
        window.view = view.get();
        Open();
        BuildWithSimulator();
        MakeList();
        window.panel = list.get();
    }
    StandInWindow window;
};

TEST_F(EditorToSimulator, RunToCursorAndDisassemblyUseTheCaretLinesAddress) {
    Command(3, ID_RUN_TO_CURSOR_F10);
    EXPECT_EQ(window.runTo, std::vector<std::uint16_t>{0x2002});
    Command(4, ID_DISASSEMBLY);
    EXPECT_EQ(list->MarkedAddress(), std::optional<std::uint16_t>(0x2003));
    EXPECT_LE(list->FirstAddress(), 0x2003);
    // A line without an instruction: the debug information's message.
    Command(2, ID_RUN_TO_CURSOR_F10);
    Command(2, ID_DISASSEMBLY);
    EXPECT_EQ(window.runTo.size(), 1u);
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_TRUE(
        messages.shown[0].text.contains(QStringLiteral("No equivalent 8085 memory address")))
        << messages.shown[0].text.toStdString();
    EXPECT_EQ(messages.shown[1].caption, QStringLiteral("Orvanta"));
    // While the program runs, Run to Cursor does nothing.
    {
        EndlessRun running(*doc);
        Command(3, ID_RUN_TO_CURSOR_F10);
    }
    EXPECT_EQ(window.runTo.size(), 1u);
    EXPECT_TRUE(view->IsCommandEnabled(ID_DISASSEMBLY).value_or(false));
}

TEST_F(EditorToSimulator, BreakpointChangesRefreshTheWindow) {
    Command(1, ID_TOGGLE_BREAKPOINT_F9);
    list->ToggleBreakpoint();
    EXPECT_EQ(window.refreshes, 2);
}

} // namespace
