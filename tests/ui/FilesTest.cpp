/*
 * Checks how open documents react when their files change on disk, how File Open and the watcher
 * treat a FIFO, how saving treats a read-only file, where the caret lands after an assembler
 * error, and how Print Setup's page carries into Print and Print Preview. Each test creates files
 * in the fixture's folder, starts the shell with StartActive, and then changes files with
 * ReplaceFile or WriteAll. It polls with Eventually because watcher notices arrive through the
 * event loop. Message boxes are recorded in messages.shown and answered ahead of time with
 * messages.Answer, and file dialogs take queued answers from dialogs. Modal dialogs are driven by
 * zero-delay timers that fire inside the dialog's own event loop.
 */
#include "tests/ui/ShellFixture.h"

#include "editor/SourceEditor.h"
#include "res/Commands.h"
#include "shell/ViewFactory.h"

#include <Qsci/qsciprinter.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMdiArea>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <functional>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fixture for the file tests, adding helpers for start-up, caret reading, replacing files on disk
// and waiting for watcher results.
class Files : public ShellTest {
protected:
    // Waiting for activation lets key clicks and Ctrl+S reach the focused editor; the check is
    // EXPECT, so the window is returned even when activation times out.
    MainWindow* StartActive(const QStringList& files) {
        MainWindow* frame = Start(files);
        EXPECT_TRUE(QTest::qWaitForWindowActive(frame));
        return frame;
    }
    static SourceEditor* ViewOf(ChildFrame* frame) {
        return ViewFactory::AsEditorView(frame->CurrentView());
    }
    // CaretPosition fills column first and line second, but the pair is built as {line, column},
    // so tests compare against make_pair(line, column).
    static std::pair<int, int> Caret(SourceEditor* view) {
        int column = 0, line = 0;
        view->CaretPosition(&column, &line);
        return {line, column};
    }
    // What other editors do: write a new file, rename it over the old one.
    void ReplaceFile(const QString& path, const QByteArray& bytes) {
        // The temporary name sits beside the target, so rename stays in one folder and swaps a new
        // file in under the old name rather than writing into the watched one.
        const QString temp = path + QStringLiteral(".new~");
        WriteAll(temp, bytes);
        ASSERT_EQ(
            ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()), 0);
    }
    // Waits for what the file watcher reports (it arrives through the event
    // loop); the limit is only a guard against a hang.
    static bool Eventually(const std::function<bool()>& condition) {
        // qWaitFor processes events between polls and returns false on timeout, so an ASSERT on
        // the result fails instead of hanging.
        return QTest::qWaitFor(condition, 10000);
    }
};

TEST_F(Files, AnUnmodifiedDocumentReloadsQuietlyOnItsCaretLine) {
    const QString path =
        MakeFile(QStringLiteral("watch.85"), "nop\r\nnop\r\nnop\r\nnop\r\nhlt\r\n");
    MainWindow* frame = StartActive({path});
    SourceDocument* doc = frame->ActiveDocument();
    SourceEditor* view = ViewOf(frame->ActiveChildFrame());
    ASSERT_NE(view, nullptr);
    view->MarkLine(0, LINE_BREAKPOINT, true);
    view->setCursorPosition(3, 2);

    const QByteArray changed = "nop\r\nmvi a, 1\r\nmvi b, 2\r\nnop\r\nnop\r\nhlt\r\n";
    ReplaceFile(path, changed);
    ASSERT_TRUE(Eventually([&] { return doc->Text() == changed; }));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(Caret(view), std::make_pair(3, 2));
    EXPECT_EQ(view->LineFlags(0), LINE_BREAKPOINT) << "an unchanged line keeps its mark";
    // A reload from disk leaves nothing to undo.
    EXPECT_FALSE(view->isUndoAvailable());

    // The replaced file is still watched; a shorter text keeps the caret on
    // its last line, and the new line ends are taken over.
    WriteAll(path, "hlt\n");
    ASSERT_TRUE(Eventually([&] { return doc->Text() == "hlt\n"; }));
    EXPECT_EQ(Caret(view), std::make_pair(1, 0));
    EXPECT_EQ(doc->LineEndMode(), QsciScintilla::EolUnix);
    EXPECT_TRUE(messages.shown.empty());
}

// Our own save is no change on disk; another program's change to a modified
// document asks first.
TEST_F(Files, AModifiedDocumentAsksBeforeItIsReloaded) {
    const QString a = MakeFile(QStringLiteral("a.85"), "nop\r\n");
    const QString b = MakeFile(QStringLiteral("b.85"), "nop\r\n");
    MainWindow* frame = StartActive({a, b});
    SourceDocument* docA = frame->Frames()[0]->GetDocument();
    SourceDocument* docB = frame->Frames()[1]->GetDocument();
    SourceEditor* view = ViewOf(frame->Frames()[1]);
    // b.85 was opened last, so its view holds the focus and receives the typed keys.
    ASSERT_EQ(QApplication::focusWidget(), view);
    QTest::keyClicks(view, "hlt ");
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(ReadAll(b), QByteArray("hlt nop\r\n"));
    // One more key after the save makes b modified again, so that a later outside change has
    // something to lose.
    QTest::keyClicks(view, "x");
    ASSERT_TRUE(docB->IsModified());

    // Notices come in order: once a later change of a.85 is in, that of the
    // save has been looked at.
    ReplaceFile(a, "hlt\r\n");
    ASSERT_TRUE(Eventually([&] { return docA->Text() == "hlt\r\n"; }));
    // Pump handles whatever notices are still queued before the empty message list is checked.
    Pump();
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(docB->Text(), QByteArray("hlt xnop\r\n"));

    // The answer is queued before the change, because the question is asked from inside the event
    // processing that Eventually runs.
    messages.Answer(QMessageBox::No);
    ReplaceFile(b, "mvi a, 1\r\n");
    ASSERT_TRUE(Eventually([&] { return !messages.shown.empty(); }));
    EXPECT_EQ(messages.shown[0].text,
              QStringLiteral("b.85 was changed on disk. Reload it and lose your changes?"));
    EXPECT_EQ(messages.shown[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(docB->Text(), QByteArray("hlt xnop\r\n")) << "No keeps the changes";
    EXPECT_TRUE(docB->IsModified());

    messages.Answer(QMessageBox::Yes);
    // This write goes into the file in place, showing that b is still watched after the rename
    // replaced it; a second question (size 2) is expected and answered Yes.
    WriteAll(b, "mvi a, 2\r\n");
    ASSERT_TRUE(Eventually([&] { return docB->Text() == "mvi a, 2\r\n"; }));
    EXPECT_EQ(messages.shown.size(), 2u);
    EXPECT_FALSE(docB->IsModified());
}

TEST_F(Files, ADeletedFileIsReportedOnceAndItsTextKept) {
    const QString a = MakeFile(QStringLiteral("a.85"), "nop\r\n");
    const QString b = MakeFile(QStringLiteral("b.85"), "nop\r\n");
    MainWindow* frame = StartActive({a, b});
    SourceDocument* docA = frame->Frames()[0]->GetDocument();
    SourceDocument* docB = frame->Frames()[1]->GetDocument();

    // Removing a.85 must give one notice, and the text stays in the document, now counted as
    // modified.
    ASSERT_TRUE(QFile::remove(a));
    ASSERT_TRUE(Eventually([&] { return !messages.shown.empty(); }));
    EXPECT_EQ(messages.shown[0].text,
              QStringLiteral("a.85 was deleted on disk. Its text is kept as unsaved changes."));
    EXPECT_EQ(docA->Text(), QByteArray("nop\r\n"));
    EXPECT_TRUE(docA->IsModified());

    // More activity in the folder reports nothing more.
    ReplaceFile(b, "hlt\r\n");
    ASSERT_TRUE(Eventually([&] { return docB->Text() == "hlt\r\n"; }));
    Pump();
    EXPECT_EQ(messages.shown.size(), 1u);

    // Save writes the file again.
    frame->MdiArea()->setActiveSubWindow(frame->Frames()[0]);
    frame->Action(ID_FILE_SAVE)->trigger();
    EXPECT_EQ(ReadAll(a), QByteArray("nop\r\n"));
    EXPECT_FALSE(docA->IsModified());
    EXPECT_EQ(messages.shown.size(), 1u);
}

// Neither the watcher nor File Open waits on a FIFO: it is not read.
TEST_F(Files, AFifoIsNeverRead) {
    const QString a = MakeFile(QStringLiteral("a.85"), "nop\r\n");
    const QString b = MakeFile(QStringLiteral("b.85"), "nop\r\n");
    MainWindow* frame = StartActive({a, b});
    SourceDocument* docA = frame->Frames()[0]->GetDocument();
    SourceDocument* docB = frame->Frames()[1]->GetDocument();

    const QString fifo = Path(QStringLiteral("fifo.85"));
    // A FIFO is made under a spare name and renamed over a.85, so the watched path now names a
    // FIFO; opening one for reading can block until a writer appears.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_EQ(::rename(QFile::encodeName(fifo).constData(), QFile::encodeName(a).constData()), 0);
    // Changing b makes the watcher look at the folder; once b is reloaded and the queue pumped,
    // a.85 must be untouched and unreported.
    ReplaceFile(b, "hlt\r\n");
    ASSERT_TRUE(Eventually([&] { return docB->Text() == "hlt\r\n"; }));
    Pump();
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(docA->Text(), QByteArray("nop\r\n"));
    EXPECT_FALSE(docA->IsModified());

    // The first FIFO was renamed away, so the spare name is free for a second one that File Open
    // is given.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    dialogs.openAnswers.push_back({fifo});
    frame->Action(ID_FILE_OPEN)->trigger();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text,
              QStringLiteral("Failed to open document.\n%1: Not a regular file").arg(fifo));
    // The failed open adds no document to the two already open.
    EXPECT_EQ(app->Documents().size(), 2);
}

// Saving renames a new file over the old one, which the folder's permission
// alone allows; a file the user may not write is refused and saved elsewhere.
TEST_F(Files, AReadOnlyFileIsNotSavedOver) {
    // The folder is opened to everyone, so a user other than its owner may still create the new
    // file that a save renames into place.
    ASSERT_TRUE(QFile::setPermissions(
        dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther));
    const QString path = MakeFile(QStringLiteral("ro.85"), "nop\r\n");
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                                QFileDevice::ReadOther));
    const QString copy = Path(QStringLiteral("copy.85"));
    dialogs.saveAnswers.push_back(copy);

    // Root may write anything: act with the rights of an ordinary user.
    const bool root = geteuid() == 0;
    if (root) setfsuid(65534);
    MainWindow* frame = StartActive({path});
    SourceDocument* doc = frame->ActiveDocument();
    // The read-only pane is read while the file is open under the ordinary user's rights, before
    // the save.
    const QString readPane = frame->PaneLabel(MainWindow::PaneReadOnly)->text();
    SourceEditor* view = ViewOf(frame->ActiveChildFrame());
    QTest::keyClicks(view, "hlt ");
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
    const QString readPaneAfter = frame->PaneLabel(MainWindow::PaneReadOnly)->text();
    if (root) setfsuid(0);

    EXPECT_EQ(readPane, QStringLiteral("READ"));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("Orvanta"));
    EXPECT_EQ(
        messages.shown[0].text,
        QStringLiteral("%1 is read-only: you may not write to it.\nSave it under another name.")
            .arg(path));
    // Save As is expected to offer the refused file's own path as its suggestion.
    EXPECT_EQ(dialogs.suggestions, QStringList{path}) << "Save As follows";
    EXPECT_EQ(ReadAll(path), QByteArray("nop\r\n"));
    EXPECT_EQ(ReadAll(copy), QByteArray("hlt nop\r\n"));
    EXPECT_EQ(doc->GetPathName(), copy);
    EXPECT_FALSE(doc->IsModified());
    // After Save As the document names the copy, which may be written, so the pane is empty.
    EXPECT_EQ(readPaneAfter, QString()) << "the copy may be written";
}

// The assembler gives column 0 (or less) for an error found at the start of
// a line; OK puts the caret on the first column of that line.
TEST_F(Files, BuildErrorBeforeTheFirstColumnGoesToTheLineStart) {
    struct Case {
        const char* text;
        const char* context;
        std::pair<int, int> caret;
    };
    // One computed before the line's start; an operand missing at the end of
    // a line is reported on that line, after the comma.
    const Case cases[] = {
        {"mvi a, 5\r\n  mov a,\r\n", "Line - 2 Column - 9 ", {1, 8}},
        {"mvi a,12\r\n@\r\n", "Line - 2 Column - -1 ", {1, 0}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case gets its own file name through n, so the second run does not reuse the first
        // file.
        const QString path = MakeFile(QStringLiteral("bad%1.85").arg(n++), c.text);
        MainWindow* frame = StartActive({path});
        SourceEditor* view = ViewOf(frame->ActiveChildFrame());
        // The caret is placed elsewhere first, so a build that failed to move it would not pass by
        // chance.
        view->setCursorPosition(0, 3);
        // Messages from earlier cases are cleared so that index 0 is this build's error.
        messages.shown.clear();
        messages.Answer(QMessageBox::Ok);
        QTest::keyClick(view, Qt::Key_F7);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].caption, QStringLiteral("8085 ZOZ"));
        EXPECT_TRUE(messages.shown[0].text.startsWith(QLatin1String(c.context)))
            << messages.shown[0].text.toStdString();
        EXPECT_EQ(Caret(view), c.caret);
    }
}

// Finds a descendant by object name; a miss is reported with the name, and the null result is
// returned for the caller to assert on.
QWidget* Named(QWidget* parent, const char* name) {
    QWidget* found = parent->findChild<QWidget*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Print Setup's page holds for every later Print and Print Preview.
TEST_F(Files, PrintSetupHoldsForPrintAndPreview) {
    const QString path = MakeFile(QStringLiteral("p.85"), "    .org 2000h\r\n    hlt\r\n");
    MainWindow* frame = StartActive({path});
    const QString pdf = Path(QStringLiteral("out.pdf"));
    // PDF output to a file lets Print run without a real printer and leaves pages that can be
    // measured.
    app->Printer().setOutputFormat(QPrinter::PdfFormat);
    app->Printer().setOutputFileName(pdf);

    bool setUp = false;
    // Print Setup's dialog blocks inside trigger, so this zero-delay timer runs within the
    // dialog's event loop and fills it in there.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QPageSetupDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* size = qobject_cast<QComboBox*>(Named(dialog, "pageSizeCombo"));
        auto* unit = qobject_cast<QComboBox*>(Named(dialog, "unitCombo"));
        ASSERT_TRUE(size && unit);
        // The unit is switched before the margins are set, so the values of 20 are taken as
        // millimetres; the last item containing "mm" wins.
        for (int i = 0; i < unit->count(); ++i)
            if (unit->itemText(i).contains(QStringLiteral("mm"))) unit->setCurrentIndex(i);
        const int a5 = size->findText(QStringLiteral("A5"));
        ASSERT_GE(a5, 0);
        size->setCurrentIndex(a5);
        auto* landscape = qobject_cast<QRadioButton*>(Named(dialog, "landscape"));
        ASSERT_NE(landscape, nullptr);
        landscape->click();
        for (const char* name : {"topMargin", "bottomMargin", "leftMargin", "rightMargin"}) {
            auto* margin = qobject_cast<QDoubleSpinBox*>(Named(dialog, name));
            ASSERT_NE(margin, nullptr);
            margin->setValue(20);
        }
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        buttons->button(QDialogButtonBox::Ok)->click();
        setUp = true;
    });
    frame->Action(ID_FILE_PRINT_SETUP)->trigger();
    // setUp is true only if the timer's lambda ran to its end, because an ASSERT inside it returns
    // early.
    ASSERT_TRUE(setUp);

    // Checks landscape A5 with every margin within 0.5 mm of 20, which covers rounding between
    // units.
    auto expectSetUp = [](QPrinter* printer) {
        ASSERT_NE(printer, nullptr);
        const QPageLayout layout = printer->pageLayout();
        EXPECT_EQ(layout.orientation(), QPageLayout::Landscape);
        EXPECT_EQ(layout.pageSize().id(), QPageSize::A5);
        const QMarginsF margins = layout.margins(QPageLayout::Millimeter);
        for (qreal m : {margins.left(), margins.top(), margins.right(), margins.bottom()})
            EXPECT_NEAR(m, 20, 0.5);
    };

    QPrinter* previewed = nullptr;
    QTimer::singleShot(0, [&] {
        auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(preview, nullptr);
        previewed = preview->printer();
        expectSetUp(previewed);
        preview->reject();
    });
    frame->Action(ID_FILE_PRINT_PREVIEW)->trigger();
    // Preview is expected to use the application's single printer, which carries the setup.
    EXPECT_EQ(previewed, &app->Printer());

    QPrinter* printed = nullptr;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        printed = dialog->printer();
        expectSetUp(printed);
        dialog->accept();
    });
    frame->Action(ID_FILE_PRINT)->trigger();
    EXPECT_EQ(printed, &app->Printer());
    expectSetUp(&app->Printer());

    // The pages came out in A5 landscape (595 x 420 points).
    const QByteArray out = ReadAll(pdf);
    // The first number of the MediaBox is the page width, and the second is its height; landscape
    // puts the larger one first.
    const auto box = QRegularExpression(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"))
                         .match(QString::fromLatin1(out));
    ASSERT_TRUE(box.hasMatch()) << out.left(200).toStdString();
    EXPECT_NEAR(box.captured(1).toDouble(), 595.3, 1.0);
    EXPECT_NEAR(box.captured(2).toDouble(), 419.5, 1.0);
}

} // namespace
