#include "EditorFixture.h"

#include "SimTestSupport.h"
#include "editor/EditorPreferences.h"
#include "editor/PreferencesDialog.h"
#include "res/Commands.h"

#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTimer>

#include <sys/fsuid.h>
#include <unistd.h>

namespace {

class EditorBuild : public EditorFixture {
protected:
    // Opens a source file in the fixture's document.
    void Open(const QByteArray& text) {
        path = WriteSource(QStringLiteral("prog.85"), text);
        ASSERT_TRUE(doc->OnOpenDocument(path));
    }

    std::pair<int, int> Caret() const {
        int column = 0, line = 0;
        view->CaretPosition(&column, &line);
        return {line, column};
    }

    QString path;
    RecordingMessages messages;
};

const QByteArray program = "        .org 2000h\r\n"
                           "start:  mvi a, 0ffh   ; load\r\n"
                           "        mov b, a\r\n"
                           "        hlt\r\n";

TEST_F(EditorBuild, F7AssemblesIntoTheMachineAndReportsReady) {
    Open(program);
    doc->GetMachine().memory[0x3000] = 0x55; // Reset clears what an earlier run left
    doc->GetMachine().A = 9;
    ASSERT_TRUE(view->IsCommandEnabled(ID_BUILD_F7).value_or(false));
    ASSERT_TRUE(view->HandleCommand(ID_BUILD_F7));

    EXPECT_TRUE(messages.shown.empty());
    const auto& m = doc->GetMachine();
    EXPECT_EQ(m.memory[0x2000], 0x3E);
    EXPECT_EQ(m.memory[0x2001], 0xFF);
    EXPECT_EQ(m.memory[0x2002], 0x47);
    EXPECT_EQ(m.memory[0x2003], 0x76);
    EXPECT_EQ(m.memory[0x3000], 0x00);
    EXPECT_EQ(m.A, 0);
    EXPECT_EQ(m.PC, m.startAddress);
    EXPECT_EQ(StatusBar::LastStatusText(), QStringLiteral("Ready"));
    ASSERT_NE(Simulator(), nullptr) << "the simulator window opened";
    EXPECT_TRUE(Simulator()->isVisible());
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".debug")));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(EditorBuild, ErrorJumpsToItsLineAndColumnOnOk) {
    Open("        .org 2000h\r\n"
         "        mvi a, 5\r\n"
         "        mvi q, 0x1Fh\r\n"
         "        hlt\r\n");
    view->setCursorPosition(0, 0);
    RecordingStatus status;
    messages.Answer(QMessageBox::Ok);
    ASSERT_TRUE(view->HandleCommand(ID_BUILD));
    QApplication::processEvents();

    ASSERT_EQ(messages.shown.size(), 1u);
    const auto& box = messages.shown[0];
    EXPECT_EQ(box.caption, QStringLiteral("8085 ZOZ"));
    EXPECT_EQ(box.buttons, QMessageBox::Ok | QMessageBox::Cancel);
    ASSERT_TRUE(box.text.endsWith(QStringLiteral("\n\nPress OK to goto source")));
    const QString message = box.text.left(box.text.size() - 25);
    // The message goes to the status bar before the box; the jump then shows
    // the mini help of the line it lands on.
    ASSERT_FALSE(status.texts.isEmpty());
    EXPECT_EQ(status.texts.front(), message);
    EXPECT_EQ(status.texts.back(), view->GetHelpText(2).value_or(QString()));
    const auto place =
        QRegularExpression(QStringLiteral("Line - (\\d+) Column - (\\d+)")).match(message);
    ASSERT_TRUE(place.hasMatch()) << message.toStdString();
    EXPECT_EQ(place.captured(1).toInt(), 3);
    EXPECT_EQ(Caret(), std::make_pair(2, place.captured(2).toInt() - 1));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(EditorBuild, ErrorLeavesTheCaretOnCancel) {
    Open("mvi a, 5\r\nbogus a\r\n");
    view->setCursorPosition(0, 3);
    messages.Answer(QMessageBox::Cancel);
    view->Build();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("8085 ZOZ"));
    EXPECT_EQ(Caret(), std::make_pair(0, 3));
    EXPECT_TRUE(messages.shown[0].text.startsWith(StatusBar::LastStatusText()));
}

TEST_F(EditorBuild, ReportBuildErrorPlacesTheCaretOnlyForAPosition) {
    SetText("mvi a, 5\r\n  hlt\r\nnop\r\n");
    struct Case {
        const char* message;
        int line, column; // the error's place, -1 for none
        QMessageBox::StandardButton answer;
        std::pair<int, int> caret; // expected (line, column) after, from (0, 1)
    };
    const Case cases[] = {
        {"Line - 2 Column - 3 Illegal Instruction", 2, 3, QMessageBox::Ok, {1, 2}},
        {"Line - 2 Column - 3 Illegal Instruction", 2, 3, QMessageBox::Cancel, {0, 1}},
        {"Line - 2 Column - 40 Past the end", 2, 40, QMessageBox::Ok, {1, 5}}, // stays on its line
        {"Line - 0 Column - 3 No line", 0, 3, QMessageBox::Ok, {0, 1}},
        {"Could not open the file", -1, -1, QMessageBox::Ok, {0, 1}},
        {"Could not open /tmp/Line2 Column3/a.85", -1, -1, QMessageBox::Ok, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        view->setCursorPosition(0, 1);
        messages.shown.clear();
        messages.Answer(c.answer);
        view->ReportBuildError(Diagnostic(1, 15, c.message, c.line, c.column));
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text,
                  QString::fromLatin1(c.message) + QStringLiteral("\n\nPress OK to goto source"));
        EXPECT_EQ(Caret(), c.caret);
    }
}

TEST_F(EditorBuild, AsksToSaveAndAssemblesWhatIsOnDisk) {
    Open(program);
    view->setCursorPosition(3, 8);
    view->insert(QStringLiteral("nop\r\n        "));
    ASSERT_TRUE(doc->IsModified());

    messages.Answer(QMessageBox::No); // not saved: the file on disk is built
    view->Build();
    ASSERT_GE(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("Save changes to prog.85?"));
    EXPECT_EQ(doc->GetMachine().memory[0x2003], 0x76);
    EXPECT_TRUE(doc->IsModified());
    CloseSimulator();

    messages.shown.clear();
    messages.Answer(QMessageBox::Yes);
    view->Build();
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetMachine().memory[0x2003], 0x00); // the nop
    EXPECT_EQ(doc->GetMachine().memory[0x2004], 0x76);
    CloseSimulator();

    // Cancel ends the command: nothing is built.
    view->insert(QStringLiteral("; x"));
    messages.shown.clear();
    messages.Answer(QMessageBox::Cancel);
    doc->GetMachine().memory[0x2004] = 0;
    StatusBar::SetStatusText(QString());
    view->Build();
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(doc->GetMachine().memory[0x2004], 0);
    EXPECT_EQ(Simulator(), nullptr);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_NE(StatusBar::LastStatusText(), QStringLiteral("Ready"));
}

TEST_F(EditorBuild, UnsavedDocumentReportsTheAssemblersError) {
    SetText("hlt\r\n");
    view->Build();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("8085 ZOZ"));
    EXPECT_FALSE(StatusBar::LastStatusText().isEmpty());
    EXPECT_NE(StatusBar::LastStatusText(), QStringLiteral("Ready"));
}

TEST_F(EditorBuild, RunAndStepKeysBuildFirstWithoutASimulatorWindow) {
    Open(program);
    for (int id : {ID_RUN_F5, ID_STEP_INTO, ID_STEP_OVER_F10, ID_DEBUG_COMPILE}) {
        SCOPED_TRACE(id);
        doc->GetMachine().memory[0x2000] = 0;
        ASSERT_TRUE(view->HandleCommand(id));
        EXPECT_NE(Simulator(), nullptr) << "the simulator window opened";
        CloseSimulator();
        EXPECT_EQ(doc->GetMachine().memory[0x2000], 0x3E);
    }
    // A failed assembly reports its error and nothing else happens.
    Open("bogus\r\n");
    ASSERT_TRUE(view->HandleCommand(ID_RUN_F5));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("8085 ZOZ"));
    EXPECT_FALSE(doc->simulatorOpen);
}

TEST_F(EditorBuild, NothingHappensWhileTheSimulatorIsOpen) {
    Open(program);
    doc->simulatorOpen = true;
    EXPECT_FALSE(view->IsCommandEnabled(ID_BUILD).value_or(true));
    EXPECT_FALSE(view->IsCommandEnabled(ID_BUILD_F7).value_or(true));
    EXPECT_FALSE(view->IsCommandEnabled(ID_DEBUG_COMPILE).value_or(true));
    EXPECT_TRUE(view->IsCommandEnabled(ID_RUN_F5).value_or(false));
    {
        EndlessRun running(*doc);
        EXPECT_FALSE(view->IsCommandEnabled(ID_RUN_F5).value_or(true));
        EXPECT_FALSE(view->IsCommandEnabled(ID_DEBUG_STEP_INTO).value_or(true));
        EXPECT_FALSE(view->EnsureSimulator());
        view->HandleCommand(ID_BUILD_F7);
        view->HandleCommand(ID_DEBUG_COMPILE);
        EXPECT_EQ(doc->GetMachine().memory[0x2000], 0x00);
        EXPECT_TRUE(messages.shown.empty());
    }
    EXPECT_TRUE(view->EnsureSimulator());
    doc->simulatorOpen = false;
}

// The program assembles but its debug information cannot be read back: one
// error box, the breakpoints of the marks dropped as invalid, and the
// simulator window still opens on the program.
TEST_F(EditorBuild, UnreadableDebugInformationShowsOneErrorBoxAndTheWindowOpens) {
    Open(program);
    view->MarkLine(2, LINE_BREAKPOINT, true);
    // A debug file that may be written but not read. Root reads anything, so
    // the build runs with the file permissions of an ordinary user.
    const QString debugPath = path + QStringLiteral(".debug");
    QFile debugFile(debugPath);
    ASSERT_TRUE(debugFile.open(QIODevice::WriteOnly));
    debugFile.close();
    ASSERT_TRUE(debugFile.setPermissions(QFileDevice::WriteOwner | QFileDevice::WriteGroup |
                                         QFileDevice::WriteOther));
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // The folder stays writable: the debug file is written to a temporary
    // file beside it and renamed over it (keeping its permissions).
    ASSERT_TRUE(QFile::setPermissions(
        dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther));
    const bool root = geteuid() == 0;
    if (root) setfsuid(65534);
    const bool handled = view->HandleCommand(ID_BUILD_F7);
    if (root) setfsuid(0);
    ASSERT_TRUE(handled);

    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("Orvanta"));
    EXPECT_EQ(
        messages.shown[0].text,
        QStringLiteral("CdebugData::Error could not open debug info file <%1>").arg(debugPath));
    EXPECT_EQ(messages.shown[0].icon, QMessageBox::Warning);
    EXPECT_EQ(messages.shown[1].text,
              QStringLiteral("One or more invalid breakpoints have been removed"));
    EXPECT_EQ(view->LineFlags(2) & LINE_BREAKPOINT, 0u);
    EXPECT_EQ(doc->GetMachine().memory[0x2000], 0x3E);
    EXPECT_EQ(doc->GetMachine().PC, doc->GetMachine().startAddress);
    EXPECT_EQ(StatusBar::LastStatusText(), QStringLiteral("Ready"));
    ASSERT_NE(Simulator(), nullptr);
    EXPECT_TRUE(Simulator()->isVisible());
}

TEST_F(EditorBuild, ExecutionLineFollowsTheDebugInformation) {
    Open(program);
    view->Build();
    ASSERT_TRUE(messages.shown.empty());

    view->ShowSourceLine(0x2002); // mov b, a: the caret goes there
    EXPECT_EQ(Caret(), std::make_pair(2, 0));
    EXPECT_EQ(view->LineFlags(2), 0u) << "Show Source leaves the execution line alone";
    doc->GetMachine().PC = 0x2003;
    view->ShowExecutionLine();
    view->ShowExecutionLine(); // again: still marked, never toggled
    EXPECT_EQ(view->LineFlags(3), LINE_EXECUTION);
    EXPECT_EQ(Caret(), std::make_pair(3, 0));
    doc->GetMachine().PC = 0x2000;
    view->ShowExecutionLine();
    EXPECT_EQ(view->LineFlags(1), LINE_EXECUTION);
    EXPECT_EQ(view->LineFlags(3), 0u);
    EXPECT_THROW(view->ShowSourceLine(0x1234), Diagnostic);
    doc->GetMachine().PC = 0x1234; // no source line: no line stays marked
    EXPECT_THROW(view->ShowExecutionLine(), Diagnostic);
    EXPECT_EQ(view->LineFlags(1), 0u);
    CloseSimulator();
}

// A program whose start has no source line (bytes, not instructions) opens
// the simulator with no line marked and no box; a step there says so in the
// status bar.
TEST_F(EditorBuild, StartWithoutASourceLineMarksNothing) {
    Open("        .org 2000h\r\n"
         "        db 0, 0, 0\r\n");
    view->Build();
    ASSERT_NE(Simulator(), nullptr);
    EXPECT_TRUE(messages.shown.empty());
    for (int line = 0; line < view->LineCount(); ++line)
        EXPECT_EQ(view->LineFlags(line) & LINE_EXECUTION, 0u) << line;
    SimulatorWindow* sim = Simulator();
    sim->activateWindow();
    (void)QTest::qWaitForWindowActive(sim);
    const std::uint16_t pc = doc->GetMachine().PC;
    QTest::keyClick(sim, Qt::Key_F11);
    ASSERT_TRUE(WaitFor([&] { return !doc->RunControl().IsBusy(); }));
    ASSERT_EQ(doc->GetMachine().PC, pc + 1); // a NOP
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(StatusBar::LastStatusText(), QStringLiteral("No equivalent source line"));
    EXPECT_TRUE(messages.shown.empty());
    CloseSimulator();
}

// A closed window deleted only after the next one opened (a Restart under
// load) leaves the new one open.
TEST_F(EditorBuild, LateDeletionOfAClosedWindowKeepsTheNextOpen) {
    Open(program);
    view->Build();
    QPointer<SimulatorWindow> first = Simulator();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->Close()); // deleted later
    // The Build waits for the closed window to go, then opens the next one,
    // which its predecessor's late deletion must not mark closed.
    view->Build();
    ASSERT_TRUE(WaitFor([&] { return first.isNull() && Simulator() != nullptr; }));
    SimulatorWindow* second = Simulator();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(doc->simulatorOpen);
    EXPECT_EQ(Simulator(), second);
    CloseSimulator();
}

// At most one execution line, PC's while the simulator window is open; none
// once the window has closed or the text has changed.
TEST_F(EditorBuild, OneExecutionLineThatNeverGoesStale) {
    Open("start:  mvi a, 1\r\n"
         "here:   jmp here\r\n");
    auto marked = [this] {
        QList<int> lines;
        for (int line = 0; line < view->LineCount(); ++line)
            if (view->LineFlags(line) & LINE_EXECUTION) lines << line;
        return lines;
    };
    auto step = [this] {
        SimulatorWindow* sim = Simulator();
        sim->activateWindow();
        (void)QTest::qWaitForWindowActive(sim);
        QTest::keyClick(sim, Qt::Key_F11);
        ASSERT_TRUE(WaitFor([&] { return !doc->RunControl().IsBusy(); }));
        QCoreApplication::sendPostedEvents();
    };
    view->Build();
    ASSERT_NE(Simulator(), nullptr);
    EXPECT_EQ(marked(), QList<int>{0}) << "PC's line from the start";
    step();
    EXPECT_EQ(marked(), QList<int>{1});
    step(); // jmp here: PC stays on the marked line, which stays marked
    EXPECT_EQ(marked(), QList<int>{1});

    view->setCursorPosition(0, 0);
    QTest::keyClick(view.get(), Qt::Key_Space); // an edit
    QTest::qWait(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(marked(), QList<int>{}) << "the text changed";
    step();
    EXPECT_EQ(marked(), QList<int>{1});

    Simulator()->Action(ID_SIM_CLOSE)->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(Simulator(), nullptr);
    EXPECT_EQ(marked(), QList<int>{}) << "no execution line without the window";

    // A successful rebuild marks the start line only.
    view->Build();
    ASSERT_NE(Simulator(), nullptr);
    EXPECT_EQ(marked(), QList<int>{0});
    CloseSimulator();
    EXPECT_EQ(marked(), QList<int>{});
}

} // namespace

namespace {

// Lines a macro produces count as the line of its call: F11 through the
// expansion stays on the call line of the open file.
TEST_F(EditorBuild, F11ThroughAMacroCallStaysOnTheCallLine) {
    Open("DOUBLE  MACRO r\r\n"
         "        add r\r\n"
         "        add r\r\n"
         "        ENDM\r\n"
         "start:  mvi a, 1\r\n"
         "        DOUBLE a\r\n"
         "        hlt\r\n");
    auto marked = [this] {
        QList<int> lines;
        for (int line = 0; line < view->LineCount(); ++line)
            if (view->LineFlags(line) & LINE_EXECUTION) lines << line;
        return lines;
    };
    auto step = [this] {
        SimulatorWindow* sim = Simulator();
        sim->activateWindow();
        (void)QTest::qWaitForWindowActive(sim);
        QTest::keyClick(sim, Qt::Key_F11);
        ASSERT_TRUE(WaitFor([&] { return !doc->RunControl().IsBusy(); }));
        QCoreApplication::sendPostedEvents();
    };
    ASSERT_TRUE(view->HandleCommand(ID_BUILD_F7));
    ASSERT_NE(Simulator(), nullptr);
    EXPECT_EQ(marked(), QList<int>{4});
    step(); // mvi
    EXPECT_EQ(marked(), QList<int>{5});
    EXPECT_EQ(doc->GetMachine().PC, 2);
    step(); // the first add of the expansion
    EXPECT_EQ(marked(), QList<int>{5});
    EXPECT_EQ(doc->GetMachine().PC, 3);
    step(); // the second
    EXPECT_EQ(marked(), QList<int>{6});
    EXPECT_EQ(doc->GetMachine().A, 4);
    CloseSimulator();
}

// "Load programs without ORG at" places such a program for Build.
TEST_F(EditorBuild, ProgramsWithoutOrgGoWhereThePreferenceSays) {
    Open("        lxi h, data\r\n"
         "        hlt\r\n"
         "data:   db 7\r\n");
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<PreferencesDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->OriginBox()->value(), 0);
        EXPECT_EQ(dlg->OriginBox()->text(), QStringLiteral("0h"));
        dlg->OriginBox()->setValue(0x4200);
        dlg->Buttons()->button(QDialogButtonBox::Ok)->click();
    });
    ASSERT_TRUE(view->HandleCommand(ID_EDIT_PREFERENCES));
    EXPECT_EQ(EditorPreferences::ProgramOrigin(), 0x4200);
    ASSERT_TRUE(view->HandleCommand(ID_BUILD_F7));
    const auto& m = doc->GetMachine();
    EXPECT_EQ(m.memory[0x4200], 0x21);
    EXPECT_EQ(m.memory[0x4201], 0x04);
    EXPECT_EQ(m.memory[0x4202], 0x42);
    EXPECT_EQ(m.memory[0x4204], 0x07);
    EXPECT_EQ(m.memory[0x0000], 0x00);
    EXPECT_EQ(m.PC, 0x4200);
    CloseSimulator();
    EditorPreferences::SetProgramOrigin(0);
}

} // namespace
