// File > Export Listing, Export Intel HEX and Export Binary from the real
// menus, and Load Intel HEX from the simulator window's Memory panel and
// toolbar.
#include "tests/ui/ShellFixture.h"

#include "core/Machine.h"
#include "editor/SourceEditor.h"
#include "res/Commands.h"
#include "session/CommandTable.h"
#include "session/StatusBar.h"
#include "shell/DebugBridge.h"
#include "simulator/MemoryPanel.h"
#include "simulator/SimulatorWindow.h"
#include "tests/ui/SimTestSupport.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include <sys/stat.h>

namespace {

// The listing below shows the .db line's bytes at 2010h while hlt follows at 2005h, so the program
// leaves a gap from 2006h to 200Fh. Each export has to reproduce that gap.
const QByteArray Program = "        .org 2000h\r\n"
                           "start:  mvi a, 5\r\n"
                           "        jmp done\r\n"
                           "        .db 2010h, 1, 2\r\n"
                           "done:   hlt\r\n";

class ExportLoad : public ShellTest {
protected:
    // The File menu's item of a command, triggered as a click on it does.
    void TriggerFileMenu(MainWindow* frame, int id) {
        // QList::value(0) returns a null pointer when there are no menus, so the assert below
        // catches a missing File menu instead of crashing.
        QMenu* file = frame->CurrentMenus().value(0);
        // An ASSERT inside a void helper returns only from this helper, so the calling test
        // carries on after a failure here.
        ASSERT_NE(file, nullptr);
        emit file->aboutToShow(); // the enable states, as when the menu opens
        for (QAction* a : file->actions()) {
            // Items are matched by command id, not by label, so renaming a menu entry or changing
            // its accelerator does not break the lookup.
            if (CommandTable::IdOf(a) != id) continue;
            ASSERT_TRUE(a->isEnabled()) << a->text().toStdString();
            a->trigger();
            return;
        }
        // This line is reached only when no File menu item carries the id.
        FAIL() << "no File menu item " << id;
    }
};

// Worked checksum for the first record: 06+20+00+00+3E+05+C3+05+20+76 = 1C7h. Its low byte is C7h,
// and 100h−C7h = 39h. The second record gives 02+20+10+00+01+02 = 35h, so its checksum is CBh.
const QByteArray Hex = ":062000003E05C305207639\n"
                       ":022010000102CB\n"
                       ":00000001FF\n";

TEST_F(ExportLoad, TheFileMenuWritesListingHexAndBinaryOfTheFileOnDisk) {
    const QString source = MakeFile(QStringLiteral("prog.85"), Program);
    MainWindow* frame = Start({source});
    ASSERT_NE(frame, nullptr);
    // A run may have changed the simulator's memory: the export never reads it.
    SimulatorWindow* sim = BuildAndOpen(frame);
    ASSERT_NE(sim, nullptr);
    // This byte is overwritten after the build. The check at the end proves the exports assemble
    // the source rather than dumping memory.
    frame->ActiveDocument()->GetMachine().memory[0x2000] = 0xFF;

    // There is one answer per save dialog, in the order the three exports below ask for them: HEX,
    // then Binary, then Listing.
    dialogs.saveAnswers = {Path(QStringLiteral("out.hex")), Path(QStringLiteral("out")),
                           Path(QStringLiteral("out.lst"))};
    TriggerFileMenu(frame, ID_FILE_EXPORT_HEX);
    EXPECT_EQ(ReadAll(Path(QStringLiteral("out.hex"))), Hex);
    EXPECT_EQ(dialogs.suggestions.value(0), Path(QStringLiteral("prog.hex")));
    EXPECT_EQ(dialogs.filters.value(0),
              QStringLiteral("Intel HEX Files (*.hex *.ihx);;All Files (*)"));
    EXPECT_EQ(StatusBar::LastStatusText(), QStringLiteral("Intel HEX written to out.hex"));

    // A name without an extension gets ".bin"; the start address is told.
    TriggerFileMenu(frame, ID_FILE_EXPORT_BINARY);
    // The image is 2011h−2000h+1 = 18 bytes. Offsets 0–5 hold the code, 16–17 hold the .db bytes,
    // and the gap between them stays zero.
    QByteArray binary(18, '\0');
    binary.replace(0, 6, QByteArray("\x3E\x05\xC3\x05\x20\x76", 6));
    binary.replace(16, 2, QByteArray("\x01\x02", 2));
    EXPECT_EQ(ReadAll(Path(QStringLiteral("out.bin"))), binary);
    ASSERT_FALSE(messages.shown.empty());
    EXPECT_EQ(messages.shown.back().caption, QStringLiteral("Orvanta"));
    EXPECT_EQ(messages.shown.back().text,
              QStringLiteral("out.bin holds 18 bytes for the addresses 2000h to 2011h.\n"
                             "Load it at the start address 2000h."));

    TriggerFileMenu(frame, ID_FILE_EXPORT_LISTING);
    EXPECT_EQ(ReadAll(Path(QStringLiteral("out.lst"))),
              QByteArray("    1  2000                       .org 2000h\n"
                         "    2  2000  3E 05        start:  mvi a, 5\n"
                         "    3  2002  C3 05 20             jmp done\n"
                         "    4  2010  01 02                .db 2010h, 1, 2\n"
                         "    5  2005  76           done:   hlt\n"
                         "\n"
                         "Symbols\n"
                         "  done   2005\n"
                         "  start  2000\n"));
    EXPECT_EQ(frame->ActiveDocument()->GetMachine().memory[0x2000], 0xFF)
        << "the machine is left alone";
}

TEST_F(ExportLoad, FailuresAreReportedAndLeaveNoFile) {
    const QString source = MakeFile(QStringLiteral("prog.85"), Program);
    MainWindow* frame = Start({source});
    ASSERT_NE(frame, nullptr);
    // A folder that does not exist: a clear error, nothing written.
    const QString target = Path(QStringLiteral("missing/out.hex"));
    dialogs.saveAnswers = {target};
    TriggerFileMenu(frame, ID_FILE_EXPORT_HEX);
    // Exactly one message is expected, so the failure is reported once and nothing else pops up.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text,
              QStringLiteral("Intel HEX not written.\n%1: No such file or directory")
                  .arg(QFileInfo(target).absoluteFilePath()));
    EXPECT_FALSE(QFileInfo::exists(target));
    // The folder must list only the source, which shows that no partial output was left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
              QStringList{QStringLiteral("prog.85")})
        << "no debug information, no temporary file";

    // The source itself is never replaced.
    dialogs.saveAnswers = {source};
    TriggerFileMenu(frame, ID_FILE_EXPORT_LISTING);
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[1].text,
              QStringLiteral("prog.85 is the source file: choose another name for the Listing."));
    EXPECT_EQ(ReadAll(source), Program);
    // The refusal message is dropped so that the next step's count of 2 refers to the new message
    // only.
    messages.shown.pop_back();

    // An assembly error: the Build box, and no dialog asked.
    WriteAll(source, "nop\r\nmov m, m\r\n");
    Pump();
    dialogs.saveAnswers = {Path(QStringLiteral("bad.lst"))};
    TriggerFileMenu(frame, ID_FILE_EXPORT_LISTING);
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[1].caption, QStringLiteral("8085 ZOZ"));
    // Column 8 of "mov m, m" is the second m.
    EXPECT_TRUE(messages.shown[1].text.startsWith(QStringLiteral("Line - 2 Column - 8 ")))
        << messages.shown[1].text.toStdString();
    // The answer is still unused, so no save dialog was opened.
    EXPECT_EQ(dialogs.saveAnswers.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("bad.lst"))));
}

// The file on disk is exported: unsaved changes are offered for saving
// first, and Cancel stops the export; an untitled text cannot be exported.
TEST_F(ExportLoad, UnsavedChangesAreOfferedForSavingFirst) {
    const QString source = MakeFile(QStringLiteral("prog.85"), "hlt\r\n");
    MainWindow* frame = Start({source});
    auto* editor = qobject_cast<SourceEditor*>(frame->ActiveView());
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    editor->SendScintilla(QsciScintilla::SCI_DOCUMENTSTART);
    QTest::keyClicks(editor, "nop\r");
    ASSERT_TRUE(frame->ActiveDocument()->IsModified());

    // This is the reply to the save prompt. Cancel must stop the export before any file is
    // written.
    messages.Answer(QMessageBox::Cancel);
    dialogs.saveAnswers = {Path(QStringLiteral("out.hex"))};
    TriggerFileMenu(frame, ID_FILE_EXPORT_HEX);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("Save changes to prog.85?"));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("out.hex"))));

    messages.Answer(QMessageBox::Yes);
    // The out.hex answer set before the Cancel serves this export too. The record 00 76 shows that
    // the typed nop was saved and then assembled. Its checksum is 100h−(02+00+76)h = 88h.
    TriggerFileMenu(frame, ID_FILE_EXPORT_HEX);
    EXPECT_EQ(ReadAll(Path(QStringLiteral("out.hex"))),
              QByteArray(":02000000007688\n:00000001FF\n"));

    // OnFileNew makes an untitled document active, and Pump lets it open before the export is
    // tried.
    app->OnFileNew();
    Pump();
    dialogs.saveAnswers = {Path(QStringLiteral("new.hex"))};
    TriggerFileMenu(frame, ID_FILE_EXPORT_HEX);
    EXPECT_EQ(messages.shown.back().text, QStringLiteral("Save the document before exporting it."));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("new.hex"))));
}

TEST_F(ExportLoad, TheMemoryPanelMenuLoadsAHexFileIntoMemory) {
    const QString source = MakeFile(QStringLiteral("prog.85"), "hlt\r\n");
    MainWindow* frame = Start({source});
    SimulatorWindow* sim = BuildAndOpen(frame);
    ASSERT_NE(sim, nullptr);
    Machine& m = frame->ActiveDocument()->GetMachine();
    MemoryPanel* memory = sim->GetMemoryPanel();
    QAction* load = memory->LoadHexAction();
    ASSERT_TRUE(memory->ContextMenu()->actions().contains(load));
    EXPECT_EQ(load->text(), QStringLiteral("Load Intel &HEX..."));

    dialogs.openAnswers = {{MakeFile(QStringLiteral("in.hex"), Hex)}};
    load->trigger();
    EXPECT_EQ(dialogs.filters.value(0),
              QStringLiteral("Intel HEX Files (*.hex *.ihx);;All Files (*)"));
    // Address 0 holds hlt from building "hlt" at origin 0. Loading overlays the records and leaves
    // every other byte as it was.
    std::vector<std::uint8_t> expected(65536, 0);
    expected[0] = 0x76; // the program
    const std::uint8_t code[] = {0x3E, 0x05, 0xC3, 0x05, 0x20, 0x76};
    std::copy(std::begin(code), std::end(code), expected.begin() + 0x2000);
    expected[0x2010] = 1;
    expected[0x2011] = 2;
    // All 64K bytes are compared, so a stray write anywhere would fail this check.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), m.memory));
    // The panel shows the loaded bytes, changed ones in red.
    EXPECT_EQ(memory->CursorByteAddress(), 0x2000);
    const int row = memory->CursorRow();
    EXPECT_TRUE(memory->RowAt(row).text.contains(QStringLiteral("3e")));
    // Rows here go one per byte. Addresses 2000h–2005h were written, while 2006h and 2007h were
    // not.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(memory->RowAt(row + i).changed, i < 6) << "row of " << 0x2000 + i;
    // The count is 6+2 record bytes. The range spans the gap, from the lowest to the highest
    // address written.
    EXPECT_EQ(StatusBar::LastStatusText(),
              QStringLiteral("Loaded 8 bytes from in.hex (2000h to 2011h)"));

    // A bad checksum on line 2: refused with its place, nothing stored.
    const QString bad =
        MakeFile(QStringLiteral("bad.hex"), ":0130000011BE\r\n:01300100FFFF\r\n:00000001FF\r\n");
    dialogs.openAnswers = {{bad}};
    // This uses the window's own Load HEX command rather than the panel's context menu item,
    // exercising the second entry point.
    sim->Action(ID_SIM_LOAD_HEX)->trigger();
    ASSERT_FALSE(messages.shown.empty());
    EXPECT_EQ(messages.shown.back().text,
              QDir::toNativeSeparators(bad) + QStringLiteral(":2: bad checksum FF, expected CF"));
    EXPECT_EQ(m.memory[0x3000], 0);

    // A FIFO is refused at once rather than holding the window.
    const QString fifo = Path(QStringLiteral("pipe.hex"));
    // Opening a FIFO for reading blocks until a writer appears, which is why the load must refuse
    // it before reading.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    dialogs.openAnswers = {{fifo}};
    sim->Action(ID_SIM_LOAD_HEX)->trigger();
    EXPECT_EQ(messages.shown.back().text,
              QDir::toNativeSeparators(fifo) + QStringLiteral(": not a regular file"));
}

TEST_F(ExportLoad, NoLoadingWhileAProgramRuns) {
    MainWindow* frame = Start({MakeFile(QStringLiteral("loop.85"), "loop: jmp loop\r\n")});
    SimulatorWindow* sim = BuildAndOpen(frame);
    ASSERT_NE(sim, nullptr);
    sim->Action(ID_SIM_RUN)->trigger();
    // This waits up to 2000 ms for the run thread to start, so the state checks below happen
    // during a real run.
    ASSERT_TRUE(WaitFor([&] { return sim->IsRunThreadActive(); }, 2000));
    EXPECT_FALSE(sim->Action(ID_SIM_LOAD_HEX)->isEnabled());
    dialogs.openAnswers = {{MakeFile(QStringLiteral("in.hex"), Hex)}};
    sim->GetMemoryPanel()->LoadHexAction()->trigger(); // the window refuses even so
    // The open dialog records its filter when asked, so an empty list means no dialog appeared.
    EXPECT_TRUE(dialogs.filters.isEmpty()) << "no dialog during a run";
    sim->Stop();
    // Stop only asks the thread to end. After waiting for it, Pump lets the enable states catch up
    // before the final check.
    ASSERT_TRUE(WaitFor([&] { return !sim->IsRunThreadActive(); }, 5000));
    Pump();
    EXPECT_TRUE(sim->Action(ID_SIM_LOAD_HEX)->isEnabled());
}

} // namespace
