/*
 * Runs a test file's cases against the saved source of the active document and shows each case's
 * outcome in a dock pane. RunTests picks the test file, packs the paths and program origin into a
 * shared Job and hands it to a worker thread, which reads the file, grades the one submission and
 * posts the Job back to the window thread. ShowResults then fills the tree and keeps the graded
 * document and its cases. running_ and the disabled Run button enforce one run at a time until the
 * results arrive. Opening a case uses the kept cases: it closes any open simulator window, waits
 * for it to go, then applies the case's setup through the debug session.
 */
#include "shell/TestsPane.h"

#include "core/Machine.h"
#include "editor/DebugSession.h"
#include "editor/EditorPreferences.h"
#include "editor/SourceEditor.h"
#include "grade/GradeText.h"
#include "session/FileDialogs.h"
#include "session/SourceDocument.h"
#include "session/StatusBar.h"
#include "shell/ChildFrame.h"
#include "shell/DebugBridge.h"
#include "shell/MainWindow.h"

#include <QApplication>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>
#include <new>

namespace {

// Offered by the file dialog whenever a test file is asked for; both extensions share one filter.
constexpr const char* TestFileFilter = "Test Files (*.tests *.toml)";

// Passed and failed as white on green and red: readable on every palette.
const QColor PassColour(0x2E, 0x7D, 0x32);
const QColor FailColour(0xC6, 0x28, 0x28);

// Each text goes through grade::DisplayText before joining, so entries x and y make the cell "x;
// y"; an empty vector gives an empty cell.
QString Joined(const std::vector<std::string>& texts) {
    QStringList list;
    for (const std::string& t : texts)
        list.append(QString::fromStdString(grade::DisplayText(t)));
    return list.join(QStringLiteral("; "));
}

} // namespace

// One run: what the grading thread reads and what it hands back. The thread
// owns it until it posts it to the window thread.
struct TestsPane::Job {
    // Guarded pointer: it reads null if the document was closed during the run, and OpenCase then
    // does nothing for these results.
    QPointer<SourceDocument> doc;
    std::string testPath, sourcePath;
    // Read on the window thread when the run starts, so a later change in the preferences does not
    // affect a run under way.
    std::uint16_t origin = 0;
    grade::TestFile tests;
    // Resized to one in the worker: each run grades a single submission, the document's file.
    std::vector<grade::SubmissionResult> results;
    std::string error; // the test file's mistake, or a failure of the grading
};

// Looks for the dock by its object name among main's direct children and returns the pane inside
// it. Otherwise it builds one, which the constructor docks into main, so every later call finds
// it.
TestsPane& TestsPane::Of(MainWindow& main) {
    if (auto* dock =
            main.findChild<QDockWidget*>(QStringLiteral("dockTests"), Qt::FindDirectChildrenOnly))
        if (auto* pane = qobject_cast<TestsPane*>(dock->widget())) return *pane;
    return *new TestsPane(main);
}

// The dock is parented to main and named before the pane becomes its widget, so main owns both and
// Of can find the dock by name.
TestsPane::TestsPane(MainWindow& main) : main_(main) {
    setObjectName(QStringLiteral("testsPane"));
    dock_ = new QDockWidget(QStringLiteral("Tests"), &main);
    dock_->setObjectName(QStringLiteral("dockTests"));
    dock_->setWidget(this);

    file_ = new QLabel(QStringLiteral("No test file"));
    file_->setObjectName(QStringLiteral("testsFile"));
    file_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    choose_ = new QToolButton;
    choose_->setText(QStringLiteral("Test File..."));
    choose_->setToolTip(QStringLiteral("Choose the test file of the active document"));
    connect(choose_, &QToolButton::clicked, this, &TestsPane::ChooseTestFile);
    run_ = new QToolButton;
    run_->setText(QStringLiteral("Run"));
    run_->setToolTip(QStringLiteral("Run the test file's cases on the active document (Ctrl+T)"));
    connect(run_, &QToolButton::clicked, this, &TestsPane::RunTests);
    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("testsStatus"));
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_->setWordWrap(true);

    cases_ = new QTreeWidget;
    cases_->setObjectName(QStringLiteral("testsCases"));
    cases_->setColumnCount(4);
    cases_->setHeaderLabels({QStringLiteral("Case"), QStringLiteral("Result"),
                             QStringLiteral("What differed"), QStringLiteral("Hints")});
    cases_->setRootIsDecorated(false);
    cases_->setUniformRowHeights(true);
    cases_->setSelectionMode(QAbstractItemView::SingleSelection);
    cases_->header()->setSectionResizeMode(QHeaderView::Interactive);
    cases_->header()->setStretchLastSection(true);
    cases_->setToolTip(QStringLiteral("Double-click a case to step through it in the simulator"));
    // Both signals open a case: activation also covers the keyboard, and OpenCase drops the second
    // call when a double click emits both.
    connect(cases_, &QTreeWidget::itemActivated, this, &TestsPane::OpenCase);
    connect(cases_, &QTreeWidget::itemDoubleClicked, this, &TestsPane::OpenCase);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(file_, 1);
    top->addWidget(choose_);
    top->addWidget(run_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top);
    layout->addWidget(status_);
    layout->addWidget(cases_, 1);

    // Docked at the bottom and hidden at once; RunTests is what shows it.
    main.addDockWidget(Qt::BottomDockWidgetArea, dock_);
    dock_->hide();
}

TestsPane::~TestsPane() {
    // A case ends at its limits: the wait is bounded.
    if (worker_.joinable()) worker_.join();
}

QString TestsPane::StatusText() const {
    return status_->text();
}

// error colours and bolds the text; any other call clears the style sheet, so an earlier error
// look does not linger.
void TestsPane::SetStatus(const QString& text, bool error) {
    status_->setText(text);
    status_->setStyleSheet(error ? QStringLiteral("color: #C62828; font-weight: bold") : QString());
}

QString TestsPane::TestFileFor(SourceDocument& doc, bool ask) {
    const QString source = doc.GetPathName();
    if (!ask) {
        if (const QString chosen = chosen_.value(source); !chosen.isEmpty()) return chosen;
        if (const QString beside = source + QStringLiteral(".tests"); QFileInfo::exists(beside))
            return beside;
    }
    const QString path = FileDialogs::GetOpenFileName(&main_, QStringLiteral("Test File"),
                                                      QFileInfo(source).absolutePath(),
                                                      QString::fromLatin1(TestFileFilter));
    if (!path.isEmpty()) chosen_.insert(source, path);
    return path;
}

void TestsPane::ChooseTestFile() {
    SourceDocument* doc = main_.ActiveDocument();
    if (!doc || doc->GetPathName().isEmpty()) {
        SetStatus(QStringLiteral("Save the program first: its test file is chosen beside it."));
        return;
    }
    const QString path = TestFileFor(*doc, true);
    // A cancelled dialog leaves the label as it was.
    if (!path.isEmpty()) file_->setText(QFileInfo(path).fileName());
}

void TestsPane::RunTests() {
    dock_->show();
    dock_->raise();
    // The pane is shown and raised even while a run is going, so the command still brings it
    // forward.
    if (running_) return; // one run at a time; the status says it runs
    SourceDocument* doc = main_.ActiveDocument();
    if (!doc) return;
    // The file on disk is what is graded, as a Build assembles it.
    if (doc->IsModified() && !doc->SaveModified()) return;
    // An untitled document is refused because its test file is looked for beside its path.
    if (doc->GetPathName().isEmpty()) {
        SetStatus(QStringLiteral("Save the program first: its test file is chosen beside it."));
        return;
    }
    const QString testPath = TestFileFor(*doc, false);
    // No test file, e.g. a cancelled dialog: nothing runs and the previous results stay.
    if (testPath.isEmpty()) return;
    file_->setText(QFileInfo(testPath).fileName());
    file_->setToolTip(testPath);

    // Shared by this thread, the worker and the posted call; the last holder frees it.
    auto job = std::make_shared<Job>();
    job->doc = doc;
    // Paths go to the grader in the file system's encoding rather than as Qt text.
    job->testPath = QFile::encodeName(testPath).toStdString();
    job->sourcePath = QFile::encodeName(doc->GetPathName()).toStdString();
    job->origin = static_cast<std::uint16_t>(EditorPreferences::ProgramOrigin());
    if (worker_.joinable()) worker_.join(); // the last one has posted its results
    // From here until ShowResults, Run is disabled and OpenCase refuses every item.
    running_ = true;
    run_->setEnabled(false);
    cases_->clear();
    // The old rows are deleted by clear(), so the pointer is reset too; a new item at the same
    // address could otherwise pass as the case opened last.
    lastOpened_ = nullptr;
    SetStatus(QStringLiteral("running"));
    QPointer<TestsPane> self(this);
    // The thread captures only job and self and touches no member of the pane; the destructor
    // joins it.
    worker_ = std::thread([job, self] {
        try {
            job->tests = grade::ReadTestFile(job->testPath);
            // One result slot naming the source file; GradeSubmissions fills in its cases, points
            // and assembly error.
            job->results.resize(1);
            job->results[0].path = job->sourcePath;
            grade::GradeSubmissions(job->tests, job->results, 1, job->origin);
        } catch (const grade::TestFileError& e) {
            job->error = e.what();
        } catch (const std::bad_alloc&) {
            // Out of memory gets a fixed message instead of its what() text.
            job->error = "out of memory";
        } catch (const std::exception& e) {
            job->error = e.what();
        }
        // Queued to the pane's thread; dropped when the pane has gone.
        QMetaObject::invokeMethod(
            self.data(),
            [job, self] {
                if (self) self->ShowResults(job);
            },
            Qt::QueuedConnection);
    });
}

// Runs on the window thread. A worker error clears gradedDoc_ and tests_, so a later OpenCase
// returns at once; otherwise one row per case is built from the job's single result.
void TestsPane::ShowResults(const std::shared_ptr<Job>& job) {
    running_ = false;
    run_->setEnabled(true);
    cases_->clear();
    lastOpened_ = nullptr;
    if (!job->error.empty()) {
        gradedDoc_ = nullptr;
        tests_ = {};
        SetStatus(QString::fromStdString(grade::DisplayText(job->error)), true);
        emit Finished();
        return;
    }
    gradedDoc_ = job->doc;
    tests_ = std::move(job->tests);
    const grade::SubmissionResult& s = job->results[0];
    for (std::size_t i = 0; i < tests_.cases.size(); ++i) {
        const grade::CaseResult& r = s.cases[i];
        auto* item = new QTreeWidgetItem(
            cases_, {QString::fromStdString(grade::DisplayText(tests_.cases[i].name)),
                     r.passed ? QStringLiteral("pass") : QStringLiteral("FAIL"),
                     Joined(r.differences), Joined(r.hints)});
        // The case's index, by which OpenCase finds the case in tests_.
        item->setData(0, Qt::UserRole, static_cast<int>(i));
        item->setBackground(1, r.passed ? PassColour : FailColour);
        item->setForeground(1, Qt::white);
        QFont bold = item->font(1);
        bold.setBold(true);
        item->setFont(1, bold);
        // Differences, then hints, one per line, shown on hover over either text column.
        QStringList details;
        for (const std::string& d : r.differences)
            details.append(QString::fromStdString(grade::DisplayText(d)));
        for (const std::string& h : r.hints)
            details.append(QStringLiteral("hint: ") +
                           QString::fromStdString(grade::DisplayText(h)));
        if (!details.isEmpty()) {
            item->setToolTip(2, details.join(QLatin1Char('\n')));
            item->setToolTip(3, details.join(QLatin1Char('\n')));
        }
    }
    // The differences whole: they are what the student reads.
    for (int column = 0; column < 3; ++column)
        cases_->resizeColumnToContents(column);
    // Example: 3 of 4 cases and 6 of 10 points gives "3 of 4 cases passed, 6 of 10 points", in the
    // error style because 3 differs from 4.
    QString text = QStringLiteral("%1 of %2 cases passed, %3 of %4 points")
                       .arg(s.passed)
                       .arg(s.cases.size())
                       .arg(s.points)
                       .arg(s.total);
    // An assembly error replaces the count text; the error style still follows the pass count
    // alone.
    if (!s.error.empty())
        text = QStringLiteral("Does not assemble: ") +
               QString::fromStdString(grade::DisplayText(s.error));
    SetStatus(text, s.passed != s.cases.size());
    emit Finished();
}

// Builds as F7 does, then sets the machine up as the case does; the
// simulator window then shows the program at its first instruction.
void TestsPane::OpenCase(QTreeWidgetItem* item) {
    // Refused while a run is going, since the rows and tests_ are about to be replaced.
    if (!item || running_) return;
    // A double click may also activate the item: one opening for both.
    if (item == lastOpened_ && sinceOpened_.isValid() &&
        sinceOpened_.elapsed() < QApplication::doubleClickInterval())
        return;
    lastOpened_ = item;
    sinceOpened_.start();
    // The document the rows were graded from, not the active one: the case belongs to that
    // program.
    SourceDocument* doc = gradedDoc_;
    const int index = item->data(0, Qt::UserRole).toInt();
    if (!doc || index < 0 || static_cast<std::size_t>(index) >= tests_.cases.size()) return;
    ChildFrame* frame = nullptr;
    // When several frames show the document, the last one in Frames() order is taken.
    for (ChildFrame* f : main_.Frames())
        if (f->GetDocument() == doc) frame = f;
    // The frame's first view must be a source editor, which the simulator session works through.
    SourceEditor* view = frame ? qobject_cast<SourceEditor*>(frame->Views().value(0)) : nullptr;
    if (!view) return;
    main_.MdiArea()->setActiveSubWindow(frame);
    DebugBridge& bridge = DebugBridge::Of(*doc);
    if (bridge.IsSimulatorOpen()) {
        // A program that is still running is not interrupted; the user is asked to stop it.
        if (doc->RunControl().IsBusy()) {
            StatusBar::SetStatusText(QStringLiteral("Stop the program first."));
            return;
        }
        // A fresh build: the case starts from the program as built.
        bridge.StopAndClose();
    }
    // 50 tries, 20 ms apart, give the simulator window about a second to close.
    SetUpWhenClosed(doc, view, tests_.cases[static_cast<std::size_t>(index)], 50);
}

// The window closes on a queued call once its run has stopped; the build
// and the case's setup follow it. Gives up after tries looks (a window that
// refuses to close keeps its program).
void TestsPane::SetUpWhenClosed(QPointer<SourceDocument> doc, QPointer<SourceEditor> view,
                                grade::TestCase testCase, int tries) {
    // Either may be destroyed between retries; the setup is then dropped.
    if (!doc || !view) return;
    DebugBridge& bridge = DebugBridge::Of(*doc);
    if (bridge.IsSimulatorOpen()) {
        // tries counts down; once it reaches 1 with the window still open, the call returns and
        // the setup is never applied.
        if (tries > 1)
            QTimer::singleShot(20, this,
                               [=, this] { SetUpWhenClosed(doc, view, testCase, tries - 1); });
        return;
    }
    QPointer<TestsPane> self(this);
    DebugSession::Of(*doc, bridge)
        .WithSimulator(*view, [self, doc, testCase](DebugChannel& channel) {
            if (!doc) return;
            std::vector<std::int32_t> keys;
            const std::string problem =
                grade::ApplySetup(testCase, doc->GetMachine(), doc->Parser().Symbols(), keys);
            channel.RefreshSimulator();
            channel.ShowExecutionLine();
            QString text = QStringLiteral("Case \"%1\" set up: F11 steps through it.")
                               .arg(QString::fromStdString(grade::DisplayText(testCase.name)));
            // A problem replaces the set-up message and is shown in the error style; any keys are
            // still appended, e.g. 5 and 12 add "Keys to type when the program asks: 5 12".
            if (!problem.empty()) text = QString::fromStdString(grade::DisplayText(problem));
            if (!keys.empty()) {
                QStringList typed;
                for (std::int32_t k : keys)
                    typed.append(QString::number(k));
                text += QStringLiteral(" Keys to type when the program asks: ") +
                        typed.join(QLatin1Char(' '));
            }
            StatusBar::SetStatusText(text);
            if (self) self->SetStatus(text, !problem.empty());
        });
}
