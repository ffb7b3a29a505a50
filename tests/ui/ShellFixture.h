/*
 * Fixture and helpers for the shell's UI tests. ScriptedFileDialogs puts itself in place as the
 * file-dialog service for as long as it exists, answers each dialog from its queues and records
 * the filters and suggested names it was given. ShellTest owns a temporary folder, the message
 * recorder, the dialogs and the Application. Start builds a fresh Application for each call, and
 * TearDown destroys it and pumps events so its windows are deleted before the other members go.
 * Members are destroyed in reverse order of declaration, so the application always goes before the
 * dialogs and messages it may still use.
 */
#pragma once

#include "editor/SourceEditor.h"
#include "session/FileDialogs.h"
#include "session/SourceDocument.h"
#include "shell/Application.h"
#include "shell/ChildFrame.h"
#include "shell/DebugBridge.h"
#include "shell/MainWindow.h"
#include "shell/Settings.h"
#include "shell/StartupSplash.h"
#include "simulator/SimulatorWindow.h"
#include "tests/ui/UiTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <deque>
#include <memory>

// Answers the file dialogs from queues.
class ScriptedFileDialogs final : public IFileDialogs {
public:
    // Registering in the constructor and clearing in the destructor means the service never points
    // at a destroyed object once a test ends.
    ScriptedFileDialogs() { FileDialogs::SetService(this); }
    ~ScriptedFileDialogs() override { FileDialogs::SetService(nullptr); }

    // Every call records its filter, even when no answer is queued; with an empty queue the result
    // is an empty list.
    QStringList GetOpenFileNames(QWidget*, const QString&, const QString&,
                                 const QString& filter) override {
        filters.append(filter);
        if (openAnswers.empty()) return {};
        QStringList a = openAnswers.front();
        openAnswers.pop_front();
        return a;
    }
    // Works like GetOpenFileNames, and also records the suggested name so tests can check what the
    // application proposed.
    QString GetSaveFileName(QWidget*, const QString&, const QString& suggested,
                            const QString& filter) override {
        filters.append(filter);
        suggestions.append(suggested);
        if (saveAnswers.empty()) return {};
        QString a = saveAnswers.front();
        saveAnswers.pop_front();
        return a;
    }

    std::deque<QStringList> openAnswers;
    std::deque<QString> saveAnswers;
    QStringList filters;
    QStringList suggestions;
};

// A failed open yields "<unreadable>" rather than an empty array, so a missing file never compares
// equal to an empty one.
inline QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// ASSERT_TRUE in a void helper only returns from this helper, and the calling test carries on.
inline void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Runs posted events, deferred deletions included (closed windows go away).
inline void Pump() {
    // Three rounds let events posted while earlier ones are handled, and the deletions they
    // schedule, run as well.
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A temporary folder, message boxes and file dialogs answered by the test,
// an empty recent-file list and no splash.
class ShellTest : public ::testing::Test {
protected:
    // Clearing the recent-file section gives every test an empty list, whatever earlier tests
    // opened.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QSettings().remove(QLatin1String(Settings::RecentFileSection));
        StartupSplash::EnableSplashScreen(false);
    }
    void TearDown() override {
        app.reset();
        Pump();
    }

    QString Path(const QString& name) const { return dir.filePath(name); }
    QString MakeFile(const QString& name, const QByteArray& bytes) {
        const QString path = Path(name);
        WriteAll(path, bytes);
        return path;
    }
    // Starts the application with these command-line arguments.
    MainWindow* Start(QStringList arguments = {}) {
        // Assigning a new Application destroys any earlier one first. EXPECT rather than ASSERT
        // lets MainFrame still be returned when InitInstance fails.
        app = std::make_unique<Application>();
        arguments.prepend(QStringLiteral("--no-splash"));
        EXPECT_TRUE(app->InitInstance(arguments));
        Pump();
        return app->MainFrame();
    }

    // Presses F7 in frame's active editor, as a user does, and returns the
    // simulator window the build opened (nullptr when none opened).
    SimulatorWindow* BuildAndOpen(MainWindow* frame) {
        // A view that is not a SourceEditor gives nullptr. The frame is activated and the editor
        // focused so F7 reaches it as a user's key press would; the wait's result is ignored.
        auto* editor = qobject_cast<SourceEditor*>(frame->ActiveView());
        if (!editor) return nullptr;
        frame->activateWindow();
        (void)QTest::qWaitForWindowActive(frame);
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_F7);
        // The window is looked up through the document's DebugBridge, so it is null when the build
        // opened none.
        return DebugBridge::Of(*editor->GetDocument()).Window();
    }

    // Declaration order sets destruction order: app first, then dialogs, messages and the folder.
    QTemporaryDir dir;
    RecordingMessages messages;
    ScriptedFileDialogs dialogs;
    std::unique_ptr<Application> app;
};
