#include "tests/ui/ShellFixture.h"

#include "res/Commands.h"

#include <QFileInfo>
#include <QMdiArea>
#include <Qsci/qsciscintilla.h>

#include <csignal>
#include <sys/resource.h>

namespace {

// Opening and saving keeps the line ends a file was read with; a line typed
// in a view gets the same line end.
struct LineEndCase {
    const char* name;
    QByteArray original;
    QsciScintilla::EolMode mode;
    QByteArray afterNewLine;
};

class DocLineEnds : public ShellTest, public ::testing::WithParamInterface<LineEndCase> {};

TEST_P(DocLineEnds, OpenEditSaveKeepsLineEnds) {
    const LineEndCase& c = GetParam();
    const QString path = MakeFile(QStringLiteral("prog.85"), c.original);
    SourceDocument doc;
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_EQ(doc.Text(), c.original);
    EXPECT_EQ(doc.LineEndMode(), c.mode);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetTitle(), QStringLiteral("prog.85"));

    QsciScintilla view;
    doc.AttachView(view);
    view.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    view.SendScintilla(QsciScintillaBase::SCI_NEWLINE);
    view.SendScintilla(QsciScintillaBase::SCI_ADDTEXT, 3ul, "hlt");
    EXPECT_TRUE(doc.IsModified()) << "an edit in a view marks the document";

    ASSERT_TRUE(doc.DoFileSave());
    EXPECT_FALSE(doc.IsModified());
    EXPECT_FALSE(view.isModified()) << "saving clears the flag in every view";
    EXPECT_EQ(ReadAll(path), c.afterNewLine);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DocLineEnds,
    ::testing::Values(
        LineEndCase{"Lf", "mvi a, 5\nhlt\n", QsciScintilla::EolUnix, "mvi a, 5\nhlt\n\nhlt"},
        LineEndCase{"CrLf", "mvi a, 5\r\nhlt\r\n", QsciScintilla::EolWindows,
                    "mvi a, 5\r\nhlt\r\n\r\nhlt"},
        LineEndCase{"Cr", "nop\rhlt", QsciScintilla::EolMac, "nop\rhlt\rhlt"},
        // Mixed files keep every line end as it was; new lines follow the first.
        LineEndCase{"Mixed", "nop\nnop\r\n", QsciScintilla::EolUnix, "nop\nnop\r\n\nhlt"},
        // No line end to go by: DOS, as for a new file.
        LineEndCase{"None", "nop", QsciScintilla::EolWindows, "nop\r\nhlt"},
        // 8-bit text comes back byte for byte.
        LineEndCase{"EightBit", "db 0E9h ; \xE9\xFF\x80\n", QsciScintilla::EolUnix,
                    "db 0E9h ; \xE9\xFF\x80\n\nhlt"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShellTest, NewDocumentIsEmptyDosAndSavesAsWithTheSourceExtension) {
    SourceDocument doc;
    doc.OnNewDocument(QStringLiteral("noname1"));
    EXPECT_EQ(doc.GetTitle(), QStringLiteral("noname1"));
    EXPECT_TRUE(doc.GetPathName().isEmpty());
    EXPECT_EQ(doc.LineEndMode(), QsciScintilla::EolWindows);
    EXPECT_TRUE(doc.Text().isEmpty());

    doc.TextBuffer().SendScintilla(QsciScintillaBase::SCI_ADDTEXT, 3ul, "nop");
    doc.TextBuffer().SendScintilla(QsciScintillaBase::SCI_NEWLINE);
    dialogs.saveAnswers.push_back(Path(QStringLiteral("first")));
    ASSERT_TRUE(doc.HandleCommand(ID_FILE_SAVE)); // no path yet: asks for one
    EXPECT_EQ(dialogs.suggestions.value(0), QStringLiteral("noname1.85"));
    EXPECT_TRUE(dialogs.filters.value(0).startsWith(QStringLiteral("8085 Files (*.85)")));
    EXPECT_EQ(doc.GetPathName(), Path(QStringLiteral("first.85")));
    EXPECT_EQ(doc.GetTitle(), QStringLiteral("first.85"));
    EXPECT_EQ(ReadAll(Path(QStringLiteral("first.85"))), QByteArray("nop\r\n"));

    // Save As with the dialog cancelled changes nothing.
    doc.HandleCommand(ID_FILE_SAVE_AS);
    EXPECT_EQ(doc.GetPathName(), Path(QStringLiteral("first.85")));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ShellTest, OpeningAMissingFileFails) {
    SourceDocument doc;
    EXPECT_FALSE(doc.OnOpenDocument(Path(QStringLiteral("missing.85"))));
    EXPECT_FALSE(doc.LastError().isEmpty());
}

// A write that fails (here: the file-size limit) leaves the old file as it
// was, the document modified and its path unchanged.
TEST_F(ShellTest, FailedSaveKeepsTheOldFileAndTheModifiedFlag) {
    const QByteArray old = "old\n";
    const QString path = MakeFile(QStringLiteral("keep.85"), old);
    SourceDocument doc;
    ASSERT_TRUE(doc.OnOpenDocument(path));
    const QByteArray big(4096, 'x');
    doc.TextBuffer().SendScintilla(QsciScintillaBase::SCI_ADDTEXT,
                                   static_cast<unsigned long>(big.size()), big.constData());
    ASSERT_TRUE(doc.IsModified());

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved1 = doc.DoFileSave();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved1);
    EXPECT_EQ(ReadAll(path), old);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.GetPathName(), QFileInfo(path).absoluteFilePath());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("Orvanta"));
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("Failed to save document.")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("keep.85")})
        << "no temporary file is left behind";
}

// The standard save question and what each answer does.
TEST_F(ShellTest, SaveQuestionAnswers) {
    struct Case {
        QMessageBox::StandardButton answer;
        bool goOn;
        QByteArray onDisk;
    } cases[] = {
        {QMessageBox::Yes, true, "nop\nhlt"},
        {QMessageBox::No, true, "nop\n"},
        {QMessageBox::Cancel, false, "nop\n"},
    };
    for (const Case& c : cases) {
        const QString path = MakeFile(QStringLiteral("q.85"), "nop\n");
        SourceDocument doc;
        ASSERT_TRUE(doc.OnOpenDocument(path));
        EXPECT_TRUE(doc.SaveModified()) << "an unmodified document is not asked about";
        doc.TextBuffer().SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
        doc.TextBuffer().SendScintilla(QsciScintillaBase::SCI_ADDTEXT, 3ul, "hlt");
        messages.shown.clear();
        messages.Answer(c.answer);
        EXPECT_EQ(doc.SaveModified(), c.goOn) << c.answer;
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, QStringLiteral("Save changes to q.85?"));
        EXPECT_EQ(messages.shown[0].buttons,
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        EXPECT_EQ(ReadAll(path), c.onDisk) << c.answer;
    }
}

// The machine, assembler and debug information come with the document.
// The breakpoint list is the document's own and arms into its machine.
TEST_F(ShellTest, DocumentOwnsAResetMachineAndItsBreakpointList) {
    SourceDocument doc;
    SourceDocument other;
    EXPECT_EQ(doc.GetMachine().PC, 0);
    EXPECT_FALSE(doc.simulatorOpen);
    EXPECT_FALSE(doc.RunControl().IsBusy());

    doc.GetMachine().memory[0x2000] = 0x3E;
    doc.ToggleBreakpoint(0x2000);
    doc.ArmBreakpoints(true);
    EXPECT_EQ(doc.GetMachine().memory[0x2000], BreakpointList::TrapOpcode);
    EXPECT_EQ(other.GetMachine().memory[0x2000], 0x00);
    doc.DisarmBreakpoints();
    EXPECT_EQ(doc.GetMachine().memory[0x2000], 0x3E);
    EXPECT_TRUE(other.Breakpoints().empty());
}

// Closing the last window of a document whose simulator window is open asks
// the save question first and then leaves everything open; once the
// simulator window is gone the same command closes it.
TEST_F(ShellTest, SimulatorOpenRefusesToClose) {
    MainWindow* frame = Start({MakeFile(QStringLiteral("sim.85"), "nop\n")});
    SourceDocument* doc = app->Documents().value(0);
    ASSERT_NE(doc, nullptr);
    doc->TextBuffer().SendScintilla(QsciScintillaBase::SCI_ADDTEXT, 3ul, "hlt");
    doc->simulatorOpen = true;
    auto simulator = std::make_unique<QWidget>();
    doc->simulatorWindow = simulator.get();

    messages.Answer(QMessageBox::No);
    ChildFrame* child = frame->ActiveChildFrame();
    child->close();
    Pump();
    EXPECT_EQ(messages.shown.size(), 1u) << "the save question comes first";
    ASSERT_EQ(app->Documents().size(), 1);
    EXPECT_EQ(frame->Frames().size(), 1);
    EXPECT_TRUE(simulator->isVisible()) << "the simulator window is brought forward";

    EXPECT_TRUE(frame->Execute(ID_FILE_CLOSE));
    EXPECT_EQ(app->Documents().size(), 1) << "File Close is refused as well";
    EXPECT_FALSE(app->CloseAllDocuments()) << "and so is Exit";

    doc->simulatorOpen = false;
    messages.Answer(QMessageBox::No);
    frame->ActiveChildFrame()->close();
    Pump();
    EXPECT_TRUE(frame->Frames().isEmpty());
    EXPECT_TRUE(app->Documents().isEmpty());
}

} // namespace
