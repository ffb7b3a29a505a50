/*
 * Drives the whole shell through its menus and keys with one source file, prog.85, written to the
 * test folder and opened at start. The tests cover the Edit menu, the save question that guards
 * the build and run keys, the build error pane, breakpoint marks across a close and reopen, the
 * Breakpoints dialog, the warning before saving an oversized file, removal of stale temporary
 * files, and run keys given while a simulator window is still closing. Message boxes are answered
 * ahead of the command that shows them and land in messages.shown. Open dialogs take paths from
 * dialogs.openAnswers. Modal dialogs are handled by a callback queued before the key that opens
 * them.
 */
#include "ShellFixture.h"

#include "EditorFixture.h"

#include "editor/BreakpointsDialog.h"
#include "editor/FindReplaceDialog.h"
#include "res/Commands.h"
#include "session/AtomicFile.h"

#include <QAction>
#include <QDateTime>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

namespace {

// Lines end in CRLF because the tests compare these exact bytes with the selection and with the
// file on disk. The .org places code at 2000h. mvi takes two bytes and mov takes one, so hlt is
// assembled at 2003h, which is the address the save-question test reads back.
const QByteArray program = "        .org 2000h\r\n"
                           "        mvi a, 1\r\n"
                           "        mov b, a\r\n"
                           "        hlt\r\n";

class EditorShell : public ShellTest {
protected:
    // Activates the frame and waits for it, so that keys sent by Press reach this frame's editor
    // and not some other window.
    MainWindow* StartWith(const QByteArray& text) {
        path = MakeFile(QStringLiteral("prog.85"), text);
        MainWindow* frame = Start({path});
        frame->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(frame));
        return frame;
    }
    // qobject_cast gives null when the active view is not a SourceEditor or there is no active
    // view.
    SourceEditor* Editor(MainWindow* frame) {
        return qobject_cast<SourceEditor*>(frame->ActiveView());
    }
    // The action as a menu shows it: with its enable state brought up to date.
    QAction* Action(MainWindow* frame, int id) {
        // UpdateCommandUI runs first so that isEnabled reflects the current state and not the
        // state at the last refresh. findChild gives null when no action carries the object name
        // cmd<id>.
        frame->UpdateCommandUI();
        return frame->findChild<QAction*>(QStringLiteral("cmd%1").arg(id));
    }
    void Press(SourceEditor* editor, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Gives the editor focus first, so the key is handled as though it were typed in this
        // editor.
        editor->setFocus();
        QTest::keyClick(editor, key, mods);
    }
    // Runs with the modal dialog that the next command opens.
    void OnModal(std::function<void(QWidget*)> handle) {
        // A zero-delay timer fires only once the command's dialog is inside its own exec loop,
        // because that loop blocks the test until the dialog closes. An ASSERT inside the lambda
        // only returns from the lambda: handle is then skipped and the test goes on.
        QTimer::singleShot(0, [handle] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            handle(modal);
        });
    }
    SimulatorWindow* Window(SourceEditor* editor) {
        // Null while no simulator window is open for the editor's document. The tests use this to
        // tell whether a Build or run key actually went through.
        return DebugBridge::Of(*editor->GetDocument()).Window();
    }
    // CaretPosition fills in the column first and the line second. The pair is returned as (line,
    // column) so it compares directly with make_pair(line, column).
    std::pair<int, int> Caret(SourceEditor* editor) {
        int column = 0, line = 0;
        editor->CaretPosition(&column, &line);
        return {line, column};
    }

    QString path;
};

TEST_F(EditorShell, EditMenuRedoSelectAllFindNextAndGoToLine) {
    MainWindow* frame = StartWith(program);
    SourceEditor* editor = Editor(frame);
    ASSERT_NE(editor, nullptr);

    Action(frame, ID_EDIT_SELECT_ALL)->trigger();
    EXPECT_EQ(editor->selectedText().toLatin1(), program);
    // With all text selected, the typed x replaces the whole program. One undo therefore brings
    // back every byte, and redo leaves only "x".
    Press(editor, Qt::Key_X);
    Action(frame, ID_EDIT_UNDO)->trigger();
    EXPECT_EQ(editor->GetDocument()->Text(), program);
    ASSERT_TRUE(Action(frame, ID_EDIT_REDO)->isEnabled());
    Action(frame, ID_EDIT_REDO)->trigger();
    EXPECT_EQ(editor->GetDocument()->Text(), QByteArray("x"));
    // This undo restores the program so the search below has text to work on.
    Action(frame, ID_EDIT_UNDO)->trigger();

    SearchOptions{QStringLiteral("mov"), {}, false, false, true}.Save();
    editor->setCursorPosition(0, 0);
    Action(frame, ID_EDIT_REPEAT)->trigger();
    EXPECT_EQ(Caret(editor), std::make_pair(2, 11));

    QString label;
    OnModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QInputDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        label = dialog->labelText();
        dialog->setIntValue(4);
        dialog->accept();
    });
    Press(editor, Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(label, QStringLiteral("Line number (1 - 5):"));
    EXPECT_EQ(Caret(editor), std::make_pair(3, 0));
}

TEST_F(EditorShell, CancelOnTheSaveQuestionCancelsTheBuildAndTheRun) {
    MainWindow* frame = StartWith(program);
    SourceEditor* editor = Editor(frame);
    SourceDocument* doc = editor->GetDocument();
    editor->setCursorPosition(3, 0);
    editor->insert(QStringLiteral("        nop\r\n"));
    // Each build and run key first asks to save the changed buffer. Cancel must open no window,
    // assemble nothing at 2000h and leave the buffer modified.
    for (Qt::Key key : {Qt::Key_F7, Qt::Key_F5, Qt::Key_F10, Qt::Key_F11}) {
        SCOPED_TRACE(key);
        messages.shown.clear();
        messages.Answer(QMessageBox::Cancel);
        Press(editor, key);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, QStringLiteral("Save changes to prog.85?"));
        EXPECT_EQ(Window(editor), nullptr);
        EXPECT_EQ(doc->GetMachine().memory[0x2000], 0) << "nothing was assembled";
        EXPECT_TRUE(doc->IsModified());
    }
    // None of the four Cancels wrote to disk.
    EXPECT_EQ(ReadAll(path), program);

    // No builds the file on disk, as before.
    messages.Answer(QMessageBox::No);
    // The answer No builds the file as it is on disk. 2003h therefore holds the last byte of the
    // saved program, not the nop that was inserted only in the buffer.
    Press(editor, Qt::Key_F7);
    SimulatorWindow* sim = Window(editor);
    ASSERT_NE(sim, nullptr);
    EXPECT_EQ(doc->GetMachine().memory[0x2003], 0x76);

    // Debug > Restart asks first; Cancel keeps the window and its program.
    doc->GetMachine().memory[0x3000] = 0x55;
    // The marker byte at 3000h shows whether the machine was reset. Cancel must keep it at 55h and
    // keep the same window.
    messages.shown.clear();
    messages.Answer(QMessageBox::Cancel);
    Action(frame, ID_DEBUG_RESTART)->trigger();
    ASSERT_EQ(messages.shown.size(), 1u);
    Pump();
    EXPECT_EQ(Window(editor), sim);
    EXPECT_EQ(doc->GetMachine().memory[0x3000], 0x55);

    // Yes saves, then builds and runs the saved text without asking again.
    messages.shown.clear();
    messages.Answer(QMessageBox::Yes);
    Action(frame, ID_DEBUG_RESTART)->trigger();
    // Yes saves at once. The rebuild comes later, so the test waits up to 15 seconds for the
    // marker to be cleared and a window to exist.
    EXPECT_FALSE(doc->IsModified());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return doc->GetMachine().memory[0x3000] == 0 && Window(editor) != nullptr; }, 15000));
    // The inserted nop sits at 2003h and pushes the final byte to 2004h.
    EXPECT_EQ(doc->GetMachine().memory[0x2003], 0x00); // the nop
    EXPECT_EQ(doc->GetMachine().memory[0x2004], 0x76);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("Save changes to prog.85?"));
    // Only the first message is the save question. Any later message is something else, so the
    // restart that follows the save does not ask again.
    for (std::size_t i = 1; i < messages.shown.size(); ++i)
        EXPECT_NE(messages.shown[i].text, QStringLiteral("Save changes to prog.85?"));
}

TEST_F(EditorShell, EditingWhileTheSimulatorIsOpenSaysWhichProgramItShows) {
    MainWindow* frame = StartWith(program);
    SourceEditor* editor = Editor(frame);
    SimulatorWindow* sim = BuildAndOpen(frame);
    ASSERT_NE(sim, nullptr);
    EXPECT_FALSE(sim->windowTitle().contains(QStringLiteral("Restart")));

    editor->setCursorPosition(0, 0);
    // Typing into the source while the window is open both sets the status text and marks the
    // window title.
    QTest::keyClicks(editor, QStringLiteral("; x"));
    EXPECT_EQ(frame->StatusText(),
              QStringLiteral("The simulator window shows the program as last built, not the "
                             "changed source. Debug > Restart builds again."));
    EXPECT_TRUE(sim->windowTitle().contains(
        QStringLiteral("program as last built, source changed since (Debug > Restart builds "
                       "again)")))
        << sim->windowTitle().toStdString();

    // Clears the status first, so the text checked next can only have come from the F7.
    StatusBar::SetStatusText(QString());
    Press(editor, Qt::Key_F7);
    EXPECT_EQ(frame->StatusText(),
              QStringLiteral("The simulator window shows the program as last built: Build is off "
                             "while it is open. Debug > Restart builds again."));
    // F7 builds nothing while the window is open, and the same window stays.
    EXPECT_EQ(Window(editor), sim);
}

TEST_F(EditorShell, LastBuildErrorStaysInAPaneAndADoubleClickJumpsToIt) {
    MainWindow* frame = StartWith("        .org 2000h\r\n        mvi q, 1\r\n        hlt\r\n");
    SourceEditor* editor = Editor(frame);
    auto* pane = frame->findChild<QTreeWidget*>(QStringLiteral("buildErrorPane"));
    ASSERT_NE(pane, nullptr);
    EXPECT_FALSE(pane->isVisible());

    messages.Answer(QMessageBox::Cancel); // the "8085 ZOZ" box: the caret stays
    Press(editor, Qt::Key_F7);
    ASSERT_EQ(messages.shown.size(), 1u);
    ASSERT_TRUE(pane->isVisible());
    // Each row holds the file name, the one-based line, a column of at least 1, and text that
    // begins the error box's message.
    ASSERT_EQ(pane->topLevelItemCount(), 1);
    QTreeWidgetItem* item = pane->topLevelItem(0);
    EXPECT_EQ(item->text(0), QStringLiteral("prog.85"));
    EXPECT_EQ(item->text(1), QStringLiteral("2"));
    EXPECT_GE(item->text(2).toInt(), 1);
    EXPECT_TRUE(messages.shown[0].text.startsWith(item->text(3)));

    // Moving about keeps it; a double click puts the caret on the error.
    editor->setCursorPosition(2, 3);
    Press(editor, Qt::Key_Up);
    EXPECT_TRUE(pane->isVisible());
    const QPoint at = pane->visualItemRect(item).center();
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(pane->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(Caret(editor), std::make_pair(1, item->text(2).toInt() - 1));

    // A Build without error empties it.
    editor->setText(QString::fromLatin1(program));
    messages.Answer(QMessageBox::Yes);
    // setText modified the buffer, so F7 asks to save. Yes saves and builds the good program, and
    // that success hides the pane.
    Press(editor, Qt::Key_F7);
    ASSERT_NE(Window(editor), nullptr);
    EXPECT_FALSE(pane->isVisible());
}

TEST_F(EditorShell, BreakpointMarksComeBackWhenTheFileIsOpenedAgain) {
    MainWindow* frame = StartWith(program);
    SourceEditor* editor = Editor(frame);
    editor->setCursorPosition(1, 0);
    Press(editor, Qt::Key_F9);
    editor->setCursorPosition(3, 0);
    Press(editor, Qt::Key_F9);
    editor->MarkLine(2, LINE_BREAKPOINT_OFF, true); // a disabled one

    // Close must leave no document open, so Open builds a new document and view. The marks they
    // show can only come from what was kept for the file.
    auto reopen = [&] {
        Action(frame, ID_FILE_CLOSE)->trigger();
        Pump();
        EXPECT_TRUE(app->Documents().isEmpty());
        dialogs.openAnswers.push_back({path});
        Action(frame, ID_FILE_OPEN)->trigger();
        Pump();
        // Refreshes the pointer, because the view it pointed to was closed.
        editor = Editor(frame);
        EXPECT_NE(editor, nullptr);
    };
    auto marks = [&] {
        // Keeps only the two breakpoint bits of each line, so execution or bookmark bits cannot
        // disturb the comparison.
        std::vector<std::uint32_t> flags;
        for (int line = 0; line < editor->LineCount(); ++line)
            flags.push_back(editor->LineFlags(line) & (LINE_BREAKPOINT | LINE_BREAKPOINT_OFF));
        return flags;
    };
    reopen();
    ASSERT_NE(editor, nullptr);
    // There are five entries: four program lines plus the empty line after the last CRLF.
    EXPECT_EQ(marks(), (std::vector<std::uint32_t>{0, LINE_BREAKPOINT, LINE_BREAKPOINT_OFF,
                                                   LINE_BREAKPOINT, 0}));

    // The file got shorter elsewhere: the mark past its end is dropped.
    Action(frame, ID_FILE_CLOSE)->trigger();
    Pump();
    WriteAll(path, "        mvi a, 1\r\n        mov b, a\r\n        hlt");
    dialogs.openAnswers.push_back({path});
    Action(frame, ID_FILE_OPEN)->trigger();
    Pump();
    editor = Editor(frame);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(marks(), (std::vector<std::uint32_t>{0, LINE_BREAKPOINT, LINE_BREAKPOINT_OFF}));
}

TEST_F(EditorShell, BreakpointsDialogBeforeABuildSaysWhereItsEntriesComeFrom) {
    MainWindow* frame = StartWith(program);
    SourceEditor* editor = Editor(frame);
    editor->setCursorPosition(1, 0);
    Press(editor, Qt::Key_F9);
    editor->setCursorPosition(2, 0);
    Press(editor, Qt::Key_F9);

    QString note;
    bool noteShown = false;
    int entries = -1;
    // Records what the dialog shows, then rejects it so its modal loop ends and the test can
    // continue.
    auto read = [&](QWidget* modal) {
        auto* dialog = qobject_cast<BreakpointsDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        noteShown = dialog->Note()->isVisible();
        note = dialog->Note()->text();
        entries = dialog->List()->count();
        dialog->reject();
    };
    OnModal(read);
    Press(editor, Qt::Key_B, Qt::ControlModifier);
    // Before any Build the list is empty and the note counts the two marked lines.
    EXPECT_TRUE(noteShown);
    EXPECT_EQ(note, QStringLiteral("2 lines are marked in the editor. A Build (F7) lists them here "
                                   "by address."));
    EXPECT_EQ(entries, 0);

    // After a Build the two marks become address entries and the note is hidden.
    ASSERT_NE(BuildAndOpen(frame), nullptr);
    OnModal(read);
    Press(editor, Qt::Key_B, Qt::ControlModifier);
    EXPECT_FALSE(noteShown);
    EXPECT_EQ(entries, 2);
}

TEST_F(EditorShell, SaveWarnsBeforeWritingAFileTooLargeToOpenAgain) {
    MainWindow* frame = StartWith(program);
    SourceEditor* editor = Editor(frame);
    // Each line is ";" plus 62 x plus CRLF, 65 bytes in all. The loop stops at the first total
    // above MaxReadBytes, so the text passes the limit by less than one line.
    const QByteArray line = QByteArray(62, 'x').prepend(';') + "\r\n";
    QByteArray big;
    big.reserve(MaxReadBytes + line.size());
    while (big.size() <= MaxReadBytes)
        big += line;
    // Appends the text in one call instead of as keystrokes. Clearing big afterwards releases its
    // memory.
    editor->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<unsigned long>(big.size()),
                          big.constData());
    big.clear();

    messages.Answer(QMessageBox::No);
    // Ctrl+S warns with only Yes and No. No writes nothing, so the file keeps the program and the
    // buffer stays modified.
    Press(editor, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("could not open this file again")))
        << messages.shown[0].text.toStdString();
    EXPECT_EQ(messages.shown[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(ReadAll(path), program);
    EXPECT_TRUE(editor->GetDocument()->IsModified());
}

TEST_F(EditorShell, OpeningRemovesStaleTemporaryFilesOfItsOwnName) {
    path = MakeFile(QStringLiteral("prog.85"), program);
    // The files meant to be removed are dated two minutes back. The one dated now must survive.
    const QDateTime old = QDateTime::currentDateTime().addSecs(-120);
    auto temporary = [&](const char* name, const QDateTime& when) {
        const QString p = Path(QString::fromLatin1(name));
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("left over");
        f.flush();
        EXPECT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
        return p;
    };
    // Names take the form "." + file name + "." + six characters, optionally with ".debug." in
    // between. The eight-character suffix, the other file's name, the fresh file and the held file
    // must all stay.
    const QString stale = temporary(".prog.85.Ab12Cd", old);
    const QString staleDebug = temporary(".prog.85.debug.x9Y8z7", old);
    const QString fresh = temporary(".prog.85.Fresh1", QDateTime::currentDateTime());
    const QString otherFile = temporary(".other.85.Ab12Cd", old);
    const QString notOurs = temporary(".prog.85.toolong1", old);
    const QString held = temporary(".prog.85.Held12", old);
    QFile holder(held); // another writer still has it open
    ASSERT_TRUE(holder.open(QIODevice::ReadOnly));

    // Start opens path; only the two stale files of its own name may be gone afterwards.
    Start({path});
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_FALSE(QFile::exists(staleDebug));
    for (const QString& kept : {fresh, otherFile, notOurs, held})
        EXPECT_TRUE(QFile::exists(kept)) << kept.toStdString();
}

// A run key given while the document's last simulator window is still
// closing (its run thread not yet ended) builds and runs only once that
// window has let go of the machine and the run controller; until then the
// machine is the run thread's.
TEST_F(EditorShell, RunKeysWaitUntilTheLastSimulatorWindowHasLetGoOfTheMachine) {
    MainWindow* frame = StartWith("        org 2000h\r\n"
                                  "        mvi a, 9\r\n"
                                  "        lxi h, 0ffffh\r\n"
                                  "        call 5\r\n"
                                  "        hlt\r\n");
    SourceEditor* editor = Editor(frame);
    SourceDocument* doc = editor->GetDocument();
    auto steppedTo = [&](std::uint16_t pc, int line) {
        return QTest::qWaitFor(
            [&] {
                return Window(editor) && !doc->RunControl().IsBusy() &&
                       doc->GetMachine().PC == pc && (editor->LineFlags(line) & LINE_EXECUTION);
            },
            15000);
    };

    // A run thread still going: F11 assembles nothing under it.
    {
        // EndlessRun keeps the run thread busy at FF00h for this block, so F11 must assemble
        // nothing. Leaving the block stops the run and restores the memory and PC; only then is
        // the F11 built and stepped.
        EndlessRun running(*doc);
        Press(editor, Qt::Key_F11);
        Pump();
        EXPECT_EQ(Window(editor), nullptr);
        EXPECT_EQ(doc->GetMachine().memory[0x2000], 0) << "nothing assembled under the run";
    }
    ASSERT_TRUE(steppedTo(0x2002, 2)) << "built and stepped once the run had ended";

    // The window closes while its run waits in the delay call: F11 given
    // during the close (while the window waits for its run thread, or before
    // it is deleted) opens a new window that steps like any other.
    QTest::keyClick(Window(editor), Qt::Key_F5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return doc->RunControl().IsRunning(); }, 15000));
    // QPointer turns null when the window is deleted, which is how the wait below sees the close
    // finish.
    QPointer<SimulatorWindow> old = Window(editor);
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    // Stop Debugging queues the close; the F11 comes while it runs.
    Action(frame, ID_STOP_DEBUGGING)->trigger();
    // With the editor as context, the lambda runs on the next event-loop turn, while the queued
    // close is still in progress. Step Into must already be enabled at that moment.
    QTimer::singleShot(0, editor, [&] {
        QAction* step = Action(frame, ID_STEP_INTO);
        ASSERT_TRUE(step->isEnabled());
        step->trigger();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return old.isNull(); }, 15000));
    ASSERT_TRUE(steppedTo(0x2002, 2));
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    ASSERT_TRUE(Action(frame, ID_STEP_INTO)->isEnabled());
    Press(editor, Qt::Key_F11);
    // The second F11 steps over the three-byte lxi. Reaching 2005h shows the new window receives
    // the steps.
    EXPECT_TRUE(steppedTo(0x2005, 3)) << "the new window hears of its steps";
    EXPECT_TRUE(messages.shown.empty());
}

} // namespace
