#include "editor/DebugSession.h"

#include "asm/Build.h"
#include "asm/Listing.h"
#include "asm/ProgramMapping.h"
#include "core/Machine.h"
#include "debuginfo/DebugInfo.h"
#include "diag/Diagnostic.h"
#include "editor/EditorPreferences.h"
#include "editor/SourceEditor.h"
#include "session/DebugChannel.h"
#include "session/MessageService.h"
#include "session/SourceDocument.h"
#include "session/StatusBar.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <exception>
#include <utility>

namespace {

// Keeps the wait cursor up for one scope.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { Release(); }
    void Release() {
        if (active_) QApplication::restoreOverrideCursor();
        active_ = false;
    }

private:
    bool active_ = true;
};

constexpr const char* BuildRefusedText =
    "The simulator window shows the program as last built: Build is off while it is open. "
    "Debug > Restart builds again.";

// How often a command waiting for the last window looks at a run controller
// that is busy without a window (the window's end is a signal).
constexpr int IdlePollMs = 10;

} // namespace

DebugSession& DebugSession::Of(SourceDocument& doc, DebugChannel& channel) {
    if (auto* session = doc.findChild<DebugSession*>(QString(), Qt::FindDirectChildrenOnly))
        return *session;
    return *new DebugSession(doc, channel);
}

DebugSession::DebugSession(SourceDocument& doc, DebugChannel& channel)
    : QObject(&doc), doc_(doc), channel_(channel) {}

// ---------------------------------------------------------------------------
// Build

void DebugSession::Build(SourceEditor& view) {
    if (channel_.IsSimulatorOpen()) {
        StatusBar::SetStatusText(QString::fromLatin1(BuildRefusedText));
        return;
    }
    if (!LastWindowGone()) {
        Defer(view, {});
        return;
    }
    BuildNow(view);
}

void DebugSession::BuildNow(SourceEditor& view) {
    // Cancel (or a save that did not happen) ends the command: building the
    // file on disk would run something the user did not ask for.
    const bool answered = std::exchange(saveAnswered_, false);
    if (doc_.IsModified() && !answered && !doc_.SaveModified()) return;
    WaitCursor wait;
    BuildOutcome outcome;
    doc_.Parser().SetDefaultOrigin(static_cast<std::uint16_t>(EditorPreferences::ProgramOrigin()));
    // The program map of the hints comes from what each line stored.
    ListingRecorder listing;
    doc_.programMap = {};
    doc_.SetRunHints({});
    doc_.Parser().SetListingRecorder(&listing);
    // The build resets the machine: nothing before it can be stepped back to.
    doc_.RunControl().ClearHistory();
    try {
        outcome = BuildProgram(doc_.GetMachine(), doc_.Parser(), doc_.DebugData(),
                               QFile::encodeName(doc_.GetPathName()).toStdString());
        doc_.Parser().SetListingRecorder(nullptr);
        doc_.programMap = MapProgram(listing);
    } catch (const Diagnostic& err) {
        doc_.Parser().SetListingRecorder(nullptr);
        wait.Release();
        doc_.built = true;
        ReportBuildError(view, err);
        return;
    } catch (const std::exception& failure) {
        doc_.Parser().SetListingRecorder(nullptr);
        wait.Release();
        doc_.SetLastBuildError(SourceDocument::BuildError{doc_.GetPathName(), -1, -1,
                                                          QString::fromLocal8Bit(failure.what())});
        ErrorBox(QString::fromLocal8Bit(failure.what()));
        return;
    }
    wait.Release();
    doc_.built = true;
    doc_.SetChangedSinceBuild(false);
    doc_.SetLastBuildError(std::nullopt);
    StatusBar::SetStatusText(QStringLiteral("Ready"));
    // The program runs without its debug information; the window still opens.
    if (outcome.debugInfoError)
        ErrorBox(QString::fromLatin1(outcome.debugInfoError->GetMessage().c_str()));
    // The breakpoints before the window: it shows them, and the marks give
    // them by source line.
    SyncBreakpoints(view);
    channel_.OpenSimulator(view);
    lastWindow_ = doc_.simulatorWindow;
}

void DebugSession::ReportBuildError(SourceEditor& view, const Diagnostic& err) {
    // Messages may carry a file name, which is in the local 8-bit encoding.
    const QString message = QString::fromLocal8Bit(err.GetMessage().c_str());
    StatusBar::SetStatusText(message);
    // Kept under the editor after the box and the status bar have moved on.
    doc_.SetLastBuildError(
        SourceDocument::BuildError{doc_.GetPathName(), err.GetLine(), err.GetColumn(), message});
    const auto answer = Messages::Show(&view, QMessageBox::Warning, QStringLiteral("8085 ZOZ"),
                                       message + QStringLiteral("\n\nPress OK to goto source"),
                                       QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    // The assembler's column can be 0 or negative at the start of a line
    // (its formula subtracts the token length); the caret then goes to the
    // line's first column, never before it.
    if (answer == QMessageBox::Ok && err.GetLine() >= 1)
        view.MoveCaret(std::max(err.GetColumn(), 1) - 1, err.GetLine() - 1);
}

// ---------------------------------------------------------------------------
// Commands for the simulator window

bool DebugSession::EnsureSimulator(SourceEditor& view) {
    if (channel_.IsSimulatorOpen()) return !doc_.RunControl().IsRunning();
    Build(view);
    return channel_.IsSimulatorOpen();
}

void DebugSession::WithSimulator(SourceEditor& view, Command command) {
    if (!channel_.IsSimulatorOpen() && !LastWindowGone()) {
        Defer(view, std::move(command));
        return;
    }
    if (EnsureSimulator(view) && command) command(channel_);
}

QWidget* DebugSession::LastWindow() const {
    return doc_.simulatorWindow ? doc_.simulatorWindow.data() : lastWindow_.data();
}

// A closing window clears the document's open flag first and then waits for
// its run thread to end, handling events meanwhile; it lets go of the run
// controller only after that, and its deletion follows later still. A Build
// in between would assemble into the machine the run thread still runs on,
// and the old window would take the run reports and the open flag of the
// new one with it.
bool DebugSession::LastWindowGone() const {
    return !LastWindow() && !doc_.RunControl().IsBusy();
}

void DebugSession::Defer(SourceEditor& view, Command command) {
    if (pending_) return;
    pending_ = Pending{&view, std::move(command)};
    AwaitLastWindow();
}

void DebugSession::AwaitLastWindow() {
    if (QWidget* window = LastWindow()) {
        connect(window, &QObject::destroyed, this, &DebugSession::AwaitLastWindow,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        return;
    }
    if (doc_.RunControl().IsBusy()) {
        QTimer::singleShot(IdlePollMs, this, &DebugSession::AwaitLastWindow);
        return;
    }
    Pending pending = std::move(*pending_);
    pending_.reset();
    if (pending.view) WithSimulator(*pending.view, std::move(pending.command));
}

void DebugSession::Restart(SourceEditor& view) {
    if (!channel_.IsSimulatorOpen()) return;
    // Asked while the program is still there, so that Cancel keeps it.
    if (doc_.IsModified() && !doc_.SaveModified()) return;
    saveAnswered_ = true;
    channel_.StopAndClose();
    RunWhenClosed(&view, 50);
}

// The window closes on a queued call once its run has stopped; the fresh
// build and run follow it. Gives up after tries looks (a window that refuses
// to close keeps its program).
void DebugSession::RunWhenClosed(QPointer<SourceEditor> view, int tries) {
    QTimer::singleShot(20, this, [this, view, tries] {
        if (channel_.IsSimulatorOpen()) {
            if (tries > 1)
                RunWhenClosed(view, tries - 1);
            else
                saveAnswered_ = false;
            return;
        }
        if (view) WithSimulator(*view, [](DebugChannel& channel) { channel.Run(); });
    });
}

void DebugSession::RunToCursor(SourceEditor& view) {
    WithSimulator(view, [this, view = QPointer<SourceEditor>(&view)](DebugChannel& channel) {
        if (!view) return;
        int column = 0, line = 0;
        view->CaretPosition(&column, &line);
        try {
            channel.RunToAddress(doc_.DebugData().LineToAddress(line + 1));
        } catch (const Diagnostic& e) {
            ErrorBox(QString::fromLatin1(e.GetMessage().c_str()));
        }
    });
}

void DebugSession::ShowDisassembly(SourceEditor& view) {
    if (!channel_.IsSimulatorOpen()) return;
    int column = 0, line = 0;
    view.CaretPosition(&column, &line);
    try {
        channel_.ShowDisassemblyAt(doc_.DebugData().LineToAddress(line + 1));
    } catch (const Diagnostic& e) {
        ErrorBox(QString::fromLatin1(e.GetMessage().c_str()));
    }
}
