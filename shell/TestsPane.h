#pragma once

#include "grade/TestFile.h"
#include "grade/TestGrader.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <thread>

class MainWindow;
class QDockWidget;
class QLabel;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class SourceDocument;
class SourceEditor;

// The Tests pane, a dock of the main window in both layouts: a test file's
// cases run on the active document (Ctrl+T), each shown passed or failed
// with what differed and the hints, as orvanta-cli test reports them. The
// grading runs on a thread of its own, each case in a machine of its own, so
// the window keeps working while a runaway case uses up its limit; one run
// at a time. A double click on a case builds the program, applies the case's
// setup in the simulator window's machine and leaves it at its first
// instruction, to be stepped through.
class TestsPane : public QWidget {
    Q_OBJECT
public:
    // The main window's pane, made (hidden) on first use.
    static TestsPane& Of(MainWindow& main);
    ~TestsPane() override;

    QDockWidget* Dock() const { return dock_; }
    // Shows the pane, then grades the active document against its test
    // file: the one chosen for it, else SOURCE.tests beside it, else one the
    // user chooses. Nothing happens while a run is under way.
    void RunTests();
    // Asks for the test file of the active document.
    void ChooseTestFile();
    bool IsRunning() const { return running_; }

    // A text and the cases' list, for the tests.
    QString StatusText() const;
    QTreeWidget* Cases() const { return cases_; }

signals:
    // A run ended and its results show.
    void Finished();

private:
    explicit TestsPane(MainWindow& main);

    struct Job;
    QString TestFileFor(SourceDocument& doc, bool ask);
    void ShowResults(const std::shared_ptr<Job>& job);
    void OpenCase(QTreeWidgetItem* item);
    void SetUpWhenClosed(QPointer<SourceDocument> doc, QPointer<SourceEditor> view,
                         grade::TestCase testCase, int tries);
    void SetStatus(const QString& text, bool error = false);

    MainWindow& main_;
    QDockWidget* dock_ = nullptr;
    QLabel* file_ = nullptr;
    QLabel* status_ = nullptr;
    QToolButton* choose_ = nullptr;
    QToolButton* run_ = nullptr;
    QTreeWidget* cases_ = nullptr;

    // The test file chosen for each source, by the source's path.
    QHash<QString, QString> chosen_;
    bool running_ = false;
    std::thread worker_;
    // What the shown results were graded from.
    QPointer<SourceDocument> gradedDoc_;
    grade::TestFile tests_;
    // The case opened last and when.
    QTreeWidgetItem* lastOpened_ = nullptr;
    QElapsedTimer sinceOpened_;
};
