/*
 * Checks the main window of the shell: start-up from the command line, which menus appear with and
 * without a document, the toolbar and its tooltips, which command owns each accelerator, MDI
 * window and splitter commands, and the recent-file list and its settings. It also covers exit
 * prompts, F1 help, opening paths through the desktop, status bar panes, dropped files, the splash
 * screen, the about box, a rendered screenshot, and Shift+F5 stopping a running simulation. Every
 * test starts from the ShellTest fixture. Message boxes there are recorded and answered from a
 * queue. UrlRecorder captures what QDesktopServices would open, so no browser or file viewer is
 * started.
 */
#include "tests/ui/ShellFixture.h"

#include "editor/SourceEditor.h"
#include "res/Commands.h"
#include "session/CommandTable.h"
#include "session/StatusBar.h"
#include "shell/AboutBox.h"
#include "shell/DebugBridge.h"
#include "shell/LinkLabel.h"
#include "shell/ShellOpen.h"
#include "simulator/SimulatorWindow.h"
#include "tests/ui/SimTestSupport.h"

#include <QAction>
#include <QDesktopServices>
#include <QDialog>
#include <QDropEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QUrl>

namespace {

// Lists the top-level menu titles in menu-bar order, with their & mnemonic marks, as the expected
// lists spell them.
QStringList MenuTitles(MainWindow* frame) {
    QStringList titles;
    for (QAction* a : frame->menuBar()->actions())
        titles.append(a->text());
    return titles;
}

// Hidden items are skipped and separators become "-", so expected lists show only what a user
// would see.
QStringList MenuItems(QMenu* menu) {
    QStringList items;
    for (QAction* a : menu->actions()) {
        if (!a->isVisible()) continue;
        items.append(a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    return items;
}

// Records what the desktop was asked to open instead of opening it.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // QDesktopServices::openUrl for these schemes is routed to the slot named "Open" on this
    // object rather than to the desktop.
    UrlRecorder() {
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
    }
    // Handlers are global to the process, so they are removed again and later tests reach the
    // default handler.
    ~UrlRecorder() override {
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    // Each URL handed over, in call order.
    QList<QUrl> opened;
public slots:
    void Open(const QUrl& url) { opened.append(url); }
};

// Starts twice: with no file a new untitled document is made, and with a file only that file is
// opened.
TEST_F(ShellTest, StartsWithANewDocumentOrTheCommandLineFile) {
    MainWindow* frame = Start();
    ASSERT_EQ(app->Documents().size(), 1);
    EXPECT_EQ(app->Documents()[0]->GetTitle(), QStringLiteral("noname1"));
    EXPECT_TRUE(frame->isVisible());
    // Destroying the application lets the next Start begin from nothing.
    app.reset();

    const QString path = MakeFile(QStringLiteral("start.85"), "mvi a, 1\r\nhlt\r\n");
    Start({path});
    ASSERT_EQ(app->Documents().size(), 1);
    EXPECT_EQ(app->Documents()[0]->GetTitle(), QStringLiteral("start.85"));
    EXPECT_EQ(app->Documents()[0]->Text(), QByteArray("mvi a, 1\r\nhlt\r\n"));
    EXPECT_EQ(app->RecentFiles().Entries(), QStringList{path});
    app.reset();

    // A command-line file that cannot be opened ends start-up.
    app = std::make_unique<Application>();
    EXPECT_FALSE(
        app->InitInstance({QStringLiteral("--no-splash"), Path(QStringLiteral("missing.85"))}));
    ASSERT_FALSE(messages.shown.empty());
    EXPECT_TRUE(messages.shown.back().text.startsWith(QStringLiteral("Failed to open document.")));
}

// Every file named on the command line opens in its own window, in order;
// one that cannot be opened ends start-up as a single one does.
TEST_F(ShellTest, EveryCommandLineFileOpensInItsOwnWindow) {
    const QString a = MakeFile(QStringLiteral("a.85"), "nop\r\n");
    const QString b = MakeFile(QStringLiteral("b.85"), "hlt\n");
    MainWindow* frame = Start({a, b});
    ASSERT_EQ(app->Documents().size(), 2);
    ASSERT_EQ(frame->Frames().size(), 2);
    EXPECT_EQ(frame->Frames()[0]->GetDocument()->GetTitle(), QStringLiteral("a.85"));
    EXPECT_EQ(frame->Frames()[1]->GetDocument()->GetTitle(), QStringLiteral("b.85"));
    EXPECT_EQ(frame->Frames()[1]->GetDocument()->Text(), QByteArray("hlt\n"));
    EXPECT_EQ(frame->ActiveDocument(), frame->Frames()[1]->GetDocument()) << "the last is on top";
    // b.85 was opened last, so it heads the recent list.
    EXPECT_EQ(app->RecentFiles().Entries(), (QStringList{b, a}));
    app.reset();

    app = std::make_unique<Application>();
    // The missing file sits between two good ones; a single failure message is expected, and
    // start-up is expected to report false.
    EXPECT_FALSE(app->InitInstance(
        {QStringLiteral("--no-splash"), a, Path(QStringLiteral("missing.85")), b}));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("Failed to open document.")));
}

// The short menus while no document is open, the document menus while one is.
TEST_F(ShellTest, MenusFollowTheOpenDocuments) {
    MainWindow* frame = Start();
    EXPECT_EQ(MenuTitles(frame),
              (QStringList{"&File", "&Edit", "&View", "&Window", "&Debug", "&Help"}));
    const QList<QMenu*> menus = frame->CurrentMenus();
    EXPECT_EQ(MenuItems(menus[0]),
              (QStringList{"&New\tCtrl+N", "&Open...\tCtrl+O", "&Close", "&Save\tCtrl+S",
                           "Save &As...", "-", "Export &Listing...", "Export Intel &HEX...",
                           "Export &Binary...", "-", "&Print...\tCtrl+P", "Print Pre&view",
                           "P&rint Setup...", "-", "Recent File", "-", "E&xit"}));
    EXPECT_EQ(MenuItems(menus[1]),
              (QStringList{"&Undo\tCtrl+Z", "&Redo\tCtrl+Y", "-", "Cu&t\tCtrl+X", "&Copy\tCtrl+C",
                           "&Paste\tCtrl+V", "Select &All\tCtrl+A", "-", "&Find\tCtrl+F",
                           "Find &Next\tF3", "&Replace\tCtrl+R", "&Go to Line...\tCtrl+G", "-",
                           "Pr&eferences", "&Kit Devices..."}));
    // menus[4] is the Debug menu and menus[5] the Help menu, by their place in the full menu list
    // checked above.
    EXPECT_EQ(MenuItems(menus[4]), (QStringList{"&Compile (F7)",
                                                "&Run (F5)",
                                                "&Step Into (F11)",
                                                "Step &Over (F10)",
                                                "Step O&ut",
                                                "Run to Cursor",
                                                "&Animate",
                                                "-",
                                                "Step &Back",
                                                "Re&verse Run",
                                                "-",
                                                "Stop Debugging",
                                                "R&estart",
                                                "-",
                                                "Toggle Breakpoint",
                                                "Enable/Disable Breakpoints",
                                                "-",
                                                "&Breakpoints",
                                                "&Interrupts...",
                                                "&Kit Board",
                                                "-",
                                                "S&peed"}));
    EXPECT_EQ(MenuItems(menus[5]), (QStringList{"&HTML Documentation", "-", "&About 8085..."}));

    EXPECT_TRUE(frame->Execute(ID_FILE_CLOSE));
    // Pump lets the close finish before the document list is checked.
    Pump();
    EXPECT_TRUE(app->Documents().isEmpty());
    EXPECT_EQ(MenuTitles(frame), (QStringList{"&File", "&View", "&Help"}));
    EXPECT_EQ(MenuItems(frame->CurrentMenus()[0]),
              (QStringList{"&New\tCtrl+N", "&Open...\tCtrl+O", "-", "P&rint Setup...", "-",
                           "Recent File", "-", "E&xit"}));
    // Enabled states are refreshed before they are read, since they are not checked here
    // otherwise.
    frame->UpdateCommandUI();
    EXPECT_FALSE(frame->Action(ID_FILE_SAVE)->isEnabled()) << "no document, nobody to save";
    EXPECT_FALSE(frame->Action(ID_BUILD)->isEnabled());
    EXPECT_TRUE(frame->Action(ID_FILE_NEW)->isEnabled());

    // Ctrl+N reaches New through the accelerator table.
    QTest::keyClick(frame, Qt::Key_N, Qt::ControlModifier);
    Pump();
    ASSERT_EQ(app->Documents().size(), 1);
    // Untitled numbering goes on from the earlier noname1, so the new document is noname2.
    EXPECT_EQ(app->Documents()[0]->GetTitle(), QStringLiteral("noname2"));
    EXPECT_TRUE(frame->ShowsDocumentMenus());
}

// The toolbar's buttons in order (0 = separator), each with its tooltip.
TEST_F(ShellTest, EditorToolbarButtonsAndTooltips) {
    MainWindow* frame = Start();
    QList<int> ids;
    // CommandTable::IdOf maps each action back to its command number, so the order and the
    // separators can be compared as one list.
    for (QAction* a : frame->EditorToolBar()->actions())
        ids.append(a->isSeparator() ? 0 : CommandTable::IdOf(a));
    EXPECT_EQ(ids, (QList<int>{57600, 57601, 57603, 0,     57635, 57634, 57637, 0,     57607, 0,
                               32771, 32812, 0,     57643, 57644, 0,     57636, 57640, 37126, 57641,
                               0,     37223, 37224, 37225, 37226, 0,     57664, 32879}));
    EXPECT_EQ(frame->Action(ID_BUILD)->toolTip(), QStringLiteral("Build (F7)"));
    EXPECT_EQ(frame->Action(ID_EDIT_REPEAT)->toolTip(), QStringLiteral("Repeat"));
    EXPECT_EQ(frame->Action(ID_DISASSEMBLY)->statusTip(),
              QStringLiteral(
                  "Click on a source line and click this button to Show equivalent disassembly"));
    // Every button, separators aside, must carry an icon; a failure prints the command number.
    for (QAction* a : frame->EditorToolBar()->actions())
        if (!a->isSeparator()) {
            EXPECT_FALSE(a->icon().isNull()) << CommandTable::IdOf(a);
        }
}

// The main window's keys run their commands wherever the focus is in
// the main window.
TEST_F(ShellTest, AcceleratorKeysRunTheirCommands) {
    MainWindow* frame = Start();
    const struct {
        QKeySequence key;
        int id;
    } keys[] = {
        {Qt::CTRL | Qt::Key_N, ID_FILE_NEW},
        {Qt::CTRL | Qt::Key_O, ID_FILE_OPEN},
        {Qt::CTRL | Qt::Key_S, ID_FILE_SAVE},
        {Qt::CTRL | Qt::Key_P, ID_FILE_PRINT},
        {Qt::CTRL | Qt::Key_F, ID_EDIT_FIND},
        {Qt::CTRL | Qt::Key_R, ID_EDIT_REPLACE},
        {Qt::SHIFT | Qt::Key_F6, ID_PREV_PANE},
        {Qt::Key_F5, ID_RUN_F5},
        {Qt::SHIFT | Qt::Key_F5, ID_STOP_DEBUGGING},
        {Qt::Key_F7, ID_BUILD_F7},
        {Qt::Key_F9, ID_TOGGLE_BREAKPOINT_F9},
        {Qt::CTRL | Qt::Key_F9, ID_ENABLE_BREAKPOINT},
        {Qt::Key_F10, ID_STEP_OVER_F10},
        {Qt::CTRL | Qt::Key_F10, ID_RUN_TO_CURSOR_F10},
        {Qt::Key_F11, ID_STEP_INTO},
        {Qt::ALT | Qt::Key_Backspace, ID_EDIT_UNDO},
        {Qt::SHIFT | Qt::Key_Delete, ID_EDIT_CUT},
        {Qt::CTRL | Qt::Key_Insert, ID_EDIT_COPY},
        {Qt::SHIFT | Qt::Key_Insert, ID_EDIT_PASTE},
    };
    // For each key, every command whose action lists that key is collected; exactly one owner
    // means no key is bound twice.
    for (const auto& k : keys) {
        QList<int> owners;
        for (const CommandInfo& info : CommandTable::All())
            if (frame->Action(info.id)->shortcuts().contains(k.key)) owners.append(info.id);
        EXPECT_EQ(owners, QList<int>{k.id}) << k.key.toString().toStdString();
    }
    EXPECT_TRUE(frame->Action(ID_HELP_F1)->shortcuts().isEmpty())
        << "F1 is the application's key filter's";
}

// New Window puts a second window on the same document; titles number the
// windows; every new window opens maximised; Close of one window leaves the
// document with the other.
TEST_F(ShellTest, WindowCommandsAndTitles) {
    MainWindow* frame = Start({MakeFile(QStringLiteral("win.85"), "nop\n")});
    SourceDocument* doc = app->Documents()[0];
    // A second window on the same document numbers both titles; "[*]" is where Qt shows the
    // modified mark.
    ASSERT_TRUE(frame->Execute(ID_WINDOW_NEW));
    const QList<ChildFrame*> frames = frame->FramesOf(doc);
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[0]->windowTitle(), QStringLiteral("win.85:1[*]"));
    EXPECT_EQ(frames[1]->windowTitle(), QStringLiteral("win.85:2[*]"));
    EXPECT_TRUE(frames[1]->isMaximized());
    EXPECT_EQ(frame->ActiveChildFrame(), frames[1]);
    EXPECT_EQ(StatusBar::Reporter(), qobject_cast<SourceEditor*>(frames[1]->CurrentView()))
        << "the active window's view reports";

    // Typing in one window shows in the other and marks the document.
    auto* first = qobject_cast<SourceEditor*>(frames[0]->CurrentView());
    auto* second = qobject_cast<SourceEditor*>(frames[1]->CurrentView());
    ASSERT_TRUE(first && second);
    // The text is added at the end through the second view only; the first view shows it because
    // both views share the document's text.
    second->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    second->SendScintilla(QsciScintillaBase::SCI_ADDTEXT, 3ul, "hlt");
    EXPECT_EQ(first->text(), QStringLiteral("nop\nhlt"));
    EXPECT_TRUE(frames[0]->isWindowModified());

    // Tile takes the windows out of the maximised state, which the later new document must not
    // inherit.
    frame->Execute(ID_WINDOW_TILE);
    EXPECT_FALSE(frames[0]->isMaximized());
    frame->Execute(ID_WINDOW_CASCADE);
    // A new document's window opens maximised even when the others are not.
    ASSERT_TRUE(frame->Execute(ID_FILE_NEW));
    EXPECT_TRUE(frame->ActiveChildFrame()->isMaximized());
    EXPECT_FALSE(frames[0]->isMaximized());

    // Closing one of two windows on a modified document asks nothing, and the remaining window's
    // title loses its number.
    frames[1]->close(); // not the last window: no question
    Pump();
    EXPECT_TRUE(messages.shown.empty());
    ASSERT_EQ(frame->FramesOf(doc).size(), 1);
    EXPECT_EQ(frame->FramesOf(doc)[0]->windowTitle(), QStringLiteral("win.85[*]"));
}

// The splitter gives up to 2 x 2 panes of the same document.
TEST_F(ShellTest, SplitterPanesShowTheSameDocument) {
    MainWindow* frame = Start({MakeFile(QStringLiteral("split.85"), "nop\n")});
    ChildFrame* child = frame->ActiveChildFrame();
    ASSERT_EQ(child->Views().size(), 1);
    // A 2 x 2 split gives four views, each checked to show the document's text and use its one
    // debug channel.
    child->SetSplit(2, 2);
    Pump();
    const QList<QWidget*> views = child->Views();
    ASSERT_EQ(views.size(), 4);
    for (QWidget* v : views) {
        auto* view = qobject_cast<SourceEditor*>(v);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->GetDocument(), child->GetDocument());
        EXPECT_EQ(&view->Debug(),
                  static_cast<DebugChannel*>(&DebugBridge::Of(*child->GetDocument())))
            << "every pane talks to the document's one simulator window";
        EXPECT_EQ(view->text(), QStringLiteral("nop\n"));
    }
    // Shift+F6 goes back one pane, round the grid.
    views[0]->setFocus();
    // From the first pane, going back one pane wraps round to the last: views[3].
    ASSERT_TRUE(frame->Execute(ID_PREV_PANE));
    EXPECT_EQ(child->CurrentView(), views[3]);

    // Back to one pane, views[0] is kept and the others go.
    child->SetSplit(1, 1);
    Pump();
    EXPECT_EQ(child->Views().size(), 1);
    EXPECT_EQ(child->Views()[0], views[0]) << "the first pane stays";
}

// Opening: the dialog's choice, the same file again activates its window,
// and the recent-file list keeps the last 8, most recent first, in the
// settings store.
TEST_F(ShellTest, RecentFiles) {
    MainWindow* frame = Start();
    QStringList paths;
    // Nine files are opened in turn so that the eight-entry list has to drop one.
    for (int i = 1; i <= 9; ++i)
        paths.append(MakeFile(QStringLiteral("f%1.85").arg(i), "nop\n"));
    for (const QString& p : paths) {
        dialogs.openAnswers.push_back({p});
        ASSERT_TRUE(frame->Execute(ID_FILE_OPEN));
    }
    QStringList expected;
    // Expected: f9 down to f2, most recent first; f1 (paths[0]) has fallen off.
    for (int i = 8; i >= 1; --i)
        expected.append(paths[i]);
    EXPECT_EQ(app->RecentFiles().Entries(), expected);
    QSettings settings;
    settings.beginGroup(QStringLiteral("Recent File List"));
    // Settings keys run File1 (most recent) to File8, and no File9 is written.
    EXPECT_EQ(settings.value(QStringLiteral("File1")).toString(), paths[8]);
    EXPECT_EQ(settings.value(QStringLiteral("File8")).toString(), paths[1]);
    EXPECT_FALSE(settings.contains(QStringLiteral("File9")));
    settings.endGroup();

    // Opening an open file again activates it and moves it to the top.
    const int documents = app->Documents().size();
    // The eighth entry (index 7) is f2.85, paths[1]; opening it again must not add a document.
    ASSERT_TRUE(frame->Execute(ID_FILE_MRU_FIRST + 7)); // f2.85
    EXPECT_EQ(app->Documents().size(), documents);
    EXPECT_EQ(frame->ActiveDocument()->GetPathName(), paths[1]);
    EXPECT_EQ(app->RecentFiles().Entries().first(), paths[1]);

    // A recent file that has gone is reported and leaves the list.
    app->CloseAllDocuments();
    Pump();
    QFile::remove(paths[1]);
    // Enabled states are refreshed so that the recent-file command reflects the current list
    // before it is executed.
    frame->UpdateCommandUI();
    ASSERT_TRUE(frame->Execute(ID_FILE_MRU_FIRST));
    EXPECT_FALSE(app->RecentFiles().Entries().contains(paths[1]));
    ASSERT_FALSE(messages.shown.empty());
    EXPECT_TRUE(messages.shown.back().text.startsWith(QStringLiteral("Failed to open document.")));

    // A new run reads the list back.
    const QStringList kept = app->RecentFiles().Entries();
    // A fresh application built by Start reads the list back from the settings store.
    app.reset();
    Start();
    EXPECT_EQ(app->RecentFiles().Entries(), kept);
}

// Exit asks about every modified document; Cancel keeps everything open.
TEST_F(ShellTest, ExitAsksAboutModifiedDocuments) {
    MainWindow* frame = Start({MakeFile(QStringLiteral("a.85"), "nop\n")});
    app->OpenDocumentFile(MakeFile(QStringLiteral("b.85"), "nop\n"));
    // One byte added to each document marks both as modified.
    for (SourceDocument* doc : app->Documents())
        doc->TextBuffer().SendScintilla(QsciScintillaBase::SCI_ADDTEXT, 1ul, ";");

    // Answers are used in order: No for a.85, then Cancel for b.85 stops the exit with both
    // documents still open.
    messages.Answer(QMessageBox::No);
    messages.Answer(QMessageBox::Cancel);
    EXPECT_FALSE(frame->close());
    EXPECT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(app->Documents().size(), 2);

    messages.shown.clear();
    // This time No leaves a.85 as it is on disk, and Yes saves b.85 with its added ";".
    messages.Answer(QMessageBox::No);
    messages.Answer(QMessageBox::Yes);
    EXPECT_TRUE(frame->close());
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("Save changes to a.85?"));
    EXPECT_EQ(messages.shown[1].text, QStringLiteral("Save changes to b.85?"));
    EXPECT_EQ(ReadAll(Path(QStringLiteral("a.85"))), QByteArray("nop\n"));
    EXPECT_EQ(ReadAll(Path(QStringLiteral("b.85"))), QByteArray(";nop\n"));
    EXPECT_TRUE(app->Documents().isEmpty());
}

// F1 opens the help page from any window, dialogs included, once per press;
// other keys do not. Without the page: "Could not open <path>".
TEST_F(ShellTest, F1WithTheHelpPageMissing) {
    MainWindow* frame = Start();
    // The help page must be absent for the failure message to appear.
    ASSERT_FALSE(QFileInfo::exists(HelpPagePath()));
    QWidget* view = frame->ActiveView();
    ASSERT_NE(view, nullptr);

    QTest::keyClick(view, Qt::Key_F1);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("Could not open <%1>").arg(HelpPagePath()));
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("Orvanta"));
    EXPECT_EQ(messages.shown[0].icon, QMessageBox::Warning);

    // A dialog owned by the main window shows that F1 works from dialogs too, while another key
    // such as P raises nothing.
    QDialog dialog(frame);
    auto* inner = new QLabel(&dialog);
    dialog.show();
    QTest::keyClick(inner, Qt::Key_P);
    EXPECT_EQ(messages.shown.size(), 1u);
    QTest::keyClick(inner, Qt::Key_F1);
    EXPECT_EQ(messages.shown.size(), 2u);

    // The menu command takes the same route as F1 and adds a third message.
    frame->Execute(ID_HELP_HTML);
    EXPECT_EQ(messages.shown.size(), 3u);
}

TEST_F(ShellTest, ShellOpenHandsExistingFilesAndAddressesToTheDesktop) {
    UrlRecorder urls;
    const QString page = MakeFile(QStringLiteral("index.html"), "<html></html>");
    // An existing local file is handed over as a file URL, a missing one returns false without
    // being handed over, and a web address is passed through as given.
    EXPECT_TRUE(ShellOpen(page));
    EXPECT_FALSE(ShellOpen(Path(QStringLiteral("none.html"))));
    EXPECT_TRUE(ShellOpen(QStringLiteral("https://www.example.org/x")));
    EXPECT_EQ(urls.opened, (QList<QUrl>{QUrl::fromLocalFile(page),
                                        QUrl(QStringLiteral("https://www.example.org/x"))}));
}

// The status bar's panes take what views report.
TEST_F(ShellTest, StatusBarPanes) {
    MainWindow* frame = Start();
    EXPECT_EQ(frame->StatusText(), QStringLiteral("Ready"));
    StatusBar::SetStatusText(QStringLiteral("Move Immediate 8-bit"));
    EXPECT_EQ(frame->StatusText(), QStringLiteral("Move Immediate 8-bit"));
    StatusBar::SetStatusText(QString());
    EXPECT_EQ(frame->StatusText(), QString()) << "an empty help text empties the pane";
    StatusBar::SetCaretPosition(12, 5);
    EXPECT_EQ(frame->PaneLabel(MainWindow::PaneCaret)->text(), QStringLiteral("Ln 12, Col 5"));
    StatusBar::SetOverwrite(true);
    EXPECT_EQ(frame->PaneLabel(MainWindow::PaneOverwrite)->text(), QStringLiteral("OVR"));
    StatusBar::SetOverwrite(false);
    EXPECT_EQ(frame->PaneLabel(MainWindow::PaneOverwrite)->text(), QString());
    // The caret pane is kept at least 14 characters wide, so its text has room as the numbers
    // grow.
    const QFontMetrics fm(frame->PaneLabel(MainWindow::PaneCaret)->font());
    EXPECT_GE(frame->PaneLabel(MainWindow::PaneCaret)->minimumWidth(),
              fm.horizontalAdvance(QString(14, '=')));

    // View Status Bar and View Toolbar hide and show, with check marks.
    frame->show();
    ASSERT_TRUE(frame->Execute(ID_VIEW_STATUS_BAR));
    EXPECT_TRUE(frame->statusBar()->isHidden());
    frame->UpdateCommandUI();
    EXPECT_FALSE(frame->Action(ID_VIEW_STATUS_BAR)->isChecked());
    ASSERT_TRUE(frame->Execute(ID_VIEW_TOOLBAR));
    EXPECT_TRUE(frame->EditorToolBar()->isHidden());
    // Running each toggle a second time shows the bars again.
    frame->Execute(ID_VIEW_STATUS_BAR);
    frame->Execute(ID_VIEW_TOOLBAR);
    EXPECT_FALSE(frame->statusBar()->isHidden());
}

// Files dropped anywhere on the main window are opened.
TEST_F(ShellTest, DroppedFilesAreOpened) {
    MainWindow* frame = Start();
    const QString a = MakeFile(QStringLiteral("drop1.85"), "nop\n");
    const QString b = MakeFile(QStringLiteral("drop2.85"), "hlt\n");
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    QWidget* view = frame->ActiveView();
    // The drag must be accepted on entry before the drop is sent; sendEvent delivers both at once.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drop);
    QStringList titles;
    for (SourceDocument* doc : app->Documents())
        titles.append(doc->GetTitle());
    // The untitled document stays, and the dropped files follow in the order they were given.
    EXPECT_EQ(titles, (QStringList{"noname1", "drop1.85", "drop2.85"}));
}

// The splash closes on the first click, which does nothing else.
TEST_F(ShellTest, SplashSwallowsTheClickThatClosesIt) {
    MainWindow* frame = Start();
    StartupSplash::EnableSplashScreen(true);
    StartupSplash::ShowSplashScreen(frame);
    ASSERT_NE(StartupSplash::Shown(), nullptr);
    EXPECT_EQ(StartupSplash::Shown()->size(), QSize(486, 324));

    // Counts presses and keys that reach the toolbar, returning false so each one still goes on to
    // it.
    struct Counter : QObject {
        int presses = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::KeyPress) ++presses;
            return false;
        }
    } counter;
    QWidget* target = frame->EditorToolBar();
    target->installEventFilter(&counter);
    // The first click closes the splash and never reaches the toolbar (count 0); the second click
    // does (count 1).
    QTest::mouseClick(target, Qt::LeftButton);
    Pump();
    EXPECT_EQ(StartupSplash::Shown(), nullptr);
    EXPECT_EQ(counter.presses, 0);
    QTest::mouseClick(target, Qt::LeftButton);
    EXPECT_EQ(counter.presses, 1);
}

TEST_F(ShellTest, AboutBox) {
    UrlRecorder urls;
    // The home page is set before start-up, so the about box shows it; it is removed at the end so
    // later tests do not see it.
    QSettings().setValue(QLatin1String(Settings::HomePage),
                         QStringLiteral("https://www.example.org/home"));
    MainWindow* frame = Start();
    AboutBox about(frame);
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Orvanta"));
    QStringList texts;
    for (QLabel* l : about.findChildren<QLabel*>())
        texts.append(l->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("Orvanta.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Version 2.0")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Goto My Homepage")));
    EXPECT_EQ(about.Link()->text(), QStringLiteral("https://www.example.org/home"));
    // The link is drawn in pure blue, without underline, and shows a pointing-hand cursor.
    EXPECT_EQ(about.Link()->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_FALSE(about.Link()->font().underline());
    EXPECT_EQ(about.Link()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(about.Link(), Qt::LeftButton);
    EXPECT_EQ(urls.opened, QList<QUrl>{QUrl(QStringLiteral("https://www.example.org/home"))});

    // A double click shows the splash without its timer; a key closes it.
    about.show();
    // A double click at (2, 2) inside the box brings up the splash.
    QTest::mouseDClick(&about, Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_NE(StartupSplash::Shown(), nullptr);
    // A short wait passes first, and the splash must still be open for the key to close it.
    QTest::qWait(50);
    QTest::keyClick(&about, Qt::Key_A);
    Pump();
    EXPECT_EQ(StartupSplash::Shown(), nullptr);
    QSettings().remove(QLatin1String(Settings::HomePage));
}

// The main window with a document, rendered for a look by eye.
TEST_F(ShellTest, RenderMainWindow) {
    const QString path =
        MakeFile(QStringLiteral("sum.85"), "; Adds the bytes of a table\r\n"
                                           "        .org 2000h\r\n"
                                           "start:  lxi h, 2100h   ; first byte\r\n"
                                           "        mvi b, 5\r\n"
                                           "        xra a\r\n"
                                           "loop:   add m\r\n"
                                           "        inx h\r\n"
                                           "        dcr b\r\n"
                                           "        jnz loop\r\n"
                                           "        hlt\r\n"
                                           "        .db 2100h, 1, 2, 3, 4, 5\r\n");
    MainWindow* frame = Start({path});
    frame->resize(900, 560);
    frame->show();
    StatusBar::SetStatusText(QStringLiteral("Ready"));
    Pump();
    // The window is rendered into an image at its own size and saved beside the test binary.
    const QImage image = frame->grab().toImage();
    EXPECT_EQ(image.size(), frame->size());
    const QString out = QCoreApplication::applicationDirPath() + QStringLiteral("/main-window.png");
    EXPECT_TRUE(image.save(out));
}

} // namespace

#include "FrameTest.moc"

namespace {

// Shift+F5 pressed in the editor stops the running program and closes its
// simulator window.
TEST_F(ShellTest, ShiftF5InTheEditorStopsAndCloses) {
    MainWindow* frame =
        Start({MakeFile(QStringLiteral("loop.85"), "loop: inr a\r\n jmp loop\r\n")});
    auto* editor = qobject_cast<SourceEditor*>(frame->ActiveView());
    ASSERT_NE(editor, nullptr);
    SourceDocument* doc = editor->GetDocument();
    // A QPointer becomes null when the window it tracks is destroyed, which is how the close is
    // detected below.
    QPointer<SimulatorWindow> sim = BuildAndOpen(frame);
    ASSERT_TRUE(doc->simulatorOpen);
    ASSERT_NE(sim, nullptr);
    sim->Action(ID_SIM_RUN)->trigger();
    ASSERT_TRUE(doc->RunControl().IsRunning());

    // The key has to reach the editor in the main window, so that window is activated and the
    // editor given focus.
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    editor->setFocus();
    QAction* stop = frame->Action(ID_STOP_DEBUGGING);
    // Stop is polled until it is enabled, because Shift+F5 only acts while the command is enabled.
    ASSERT_TRUE(WaitFor([&] { return stop->isEnabled(); }, 2000)) << "the editor enables Stop";
    QTest::keyClick(editor, Qt::Key_F5, Qt::ShiftModifier);
    // The simulator window must be destroyed, the document must no longer count it as open, and
    // its run control must be idle.
    ASSERT_TRUE(WaitFor([&] { return sim.isNull(); }, 3000));
    EXPECT_FALSE(doc->simulatorOpen);
    EXPECT_FALSE(doc->RunControl().IsBusy());
}

} // namespace
