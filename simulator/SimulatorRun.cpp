#include "simulator/SimulatorWindow.h"

#include "core/Machine.h"
#include "core/RunController.h"
#include "core/RunHints.h"
#include "session/DebugChannel.h"
#include "session/MessageService.h"
#include "session/RunSpeed.h"
#include "session/SourceDocument.h"
#include "session/StatusBar.h"
#include "simulator/InstructionPanel.h"
#include "simulator/LedPresenter.h"
#include "simulator/SimLayout.h"
#include "simulator/TStateBar.h"
#include "simulator/WatchPanel.h"

#include <QTimer>

#include <algorithm>

// The run commands of the simulator window and the ends of their runs: what
// each command does before the run thread starts, and how a step's or a
// run's report shows in the panels, the captions and the editor.

// Execution ---------------------------------------------------------------------

void SimulatorWindow::ReportStepError(const Diagnostic& error) {
    const QString text = QString::fromStdString(error.GetMessage());
    if (error.GetCode() == ErrCode::NoSourceLine)
        StatusBar::SetStatusText(text);
    else
        Messages::Show(this, QMessageBox::NoIcon, QStringLiteral("Exception"), text);
}

bool SimulatorWindow::Start(bool run, const std::function<bool()>& start) {
    if (!CanStart()) return false;
    // Before any step: the run thread does not exist yet, the machine is the
    // window thread's to read.
    const Machine& m = doc_.GetMachine();
    RunReporter::Digits digits{};
    std::copy(std::begin(m.ledDigits), std::end(m.ledDigits), digits.begin());
    reporter_->StartDigits(digits);
    GetTStateBar()->BeginCommand(m.tstates, run);
    // The hints are about whole runs; a single step shows where it went.
    reporter_->StartHints(stepCommand_ ? nullptr : &doc_.programMap, m.SP);
    doc_.SetRunHints({});
    controller_->SetHistoryLimit(RunSpeed::Instance().HistorySteps());
    return start();
}

// The step runs on the run thread; OnStepped shows its outcome.
void SimulatorWindow::DoStep(bool show) {
    stepCommand_ = true;
    const bool started = Start(false, [this, show] {
        showStep_ = show;
        return controller_->DoStep();
    });
    stepCommand_ = false;
    if (!started) return;
    UpdateShownCopy(); // the panels show the state the step starts from
    stepTimer_->start();
}

// Run, Step Over and Run to Cursor first single-step on the run thread; a
// stop there starts no run and comes back through OnStepped like a step's.
void SimulatorWindow::Run() {
    if (Start(true, [this] { return controller_->Run(); })) StartRun();
}

void SimulatorWindow::StepOver() {
    if (Start(false, [this] { return controller_->StepOver(); })) StartRun();
}

void SimulatorWindow::RunToAddress(std::uint16_t address) {
    if (Start(true, [this, address] { return controller_->RunToAddress(address); })) StartRun();
}

// Below the last filled row there is no instruction to run to.
void SimulatorWindow::RunToCursor() {
    if (GetInstructionPanel()->CursorRowValid())
        RunToAddress(GetInstructionPanel()->CursorAddress());
}

void SimulatorWindow::StepOut() {
    if (Start(false, [this] { return controller_->StepOut(); })) StartRun();
}

void SimulatorWindow::Animate() {
    if (Start(true, [this] { return controller_->Animate(AnimateDelayMs); })) StartRun();
}

void SimulatorWindow::ToggleBreakpointAtCursor() {
    if (GetInstructionPanel()->CursorRowValid())
        channel_.ToggleBreakpointAt(GetInstructionPanel()->CursorAddress());
}

void SimulatorWindow::SwitchBreakpointAtCursor() {
    if (GetInstructionPanel()->CursorRowValid())
        channel_.SwitchBreakpointAt(GetInstructionPanel()->CursorAddress());
}

void SimulatorWindow::ZeroTStates() {
    if (IsRunThreadActive()) return; // edits only between commands
    doc_.GetMachine().tstates = 0;
    controller_->ClearHistory(); // it would bring the old total back
    GetTStateBar()->Zeroed();
    ShowTStates();
}

// The total as shown (published during a run), what the last command took,
// and the total's time at the kit clock.
void SimulatorWindow::ShowTStates() {
    GetTStateBar()->ShowTotal(ShownMachine().tstates, RunSpeed::Instance().ClockMHz());
    GetTStateBar()->ShowHistory(controller_->HistoryDepth(), controller_->HistoryLimit() > 0);
}

void SimulatorWindow::StartRun() {
    showStep_ = false;
    stepTimer_->stop();
    UpdateShownCopy();
    SetCaptions(Caption::Running);
    GetInstructionPanel()->setFocus();
    UpdateToolbar();
    lookTimer_->start();
}

// The end of a single step, or of a run whose first step raised.
void SimulatorWindow::OnStepped(const std::optional<Diagnostic>& error) {
    // A command started since (its thread is active) reports for itself.
    const bool superseded = IsRunThreadActive();
    if (!superseded) {
        controller_->Join();
        stepTimer_->stop();
        lookTimer_->stop();
        led_->Poll();
    }
    if (closing_) return;
    if (!superseded) {
        SetCaptions(Caption::Ready);
        UpdateToolbar();
        ShowTStates();
        NoticeInterruptsOff();
    }
    if (error) {
        ReportStepError(*error);
        return;
    }
    if (superseded || !showStep_) return;
    ShowAtPc();
    ShowInEditor([this] { channel_.ShowExecutionLine(); });
}

// Once per command: the program used EI, DI, RIM or SIM with the setting off.
// The flag is the command's: the controller clears it when the next starts.
void SimulatorWindow::NoticeInterruptsOff() {
    if (IsRunThreadActive() || !doc_.GetMachine().irq.usedWhileOff) return;
    StatusBar::SetStatusText(QStringLiteral("Interrupts are off: EI, DI, RIM and SIM changed "
                                            "nothing. Turn them on in Edit > Kit Devices."));
}

void SimulatorWindow::OnAnimateRefresh() {
    if (!IsRunThreadActive() || closing_) return;
    ShowPublished();
}

// The panels, the T-state row and the editor's execution line at the state
// the run thread last published.
void SimulatorWindow::ShowPublished() {
    UpdateShownCopy();
    ShowAtPc();
    // The editor's execution line follows, as after a step.
    const std::uint16_t pc = ShownMachine().PC;
    ShowInEditor([this, pc] { channel_.ShowExecutionLineAt(pc); });
}

void SimulatorWindow::OnRunFinished() {
    // A report left over from a run whose successor has started already.
    if (IsRunThreadActive()) return;
    // The run thread has done its last instruction; it only reports now.
    controller_->Join();
    lookTimer_->stop();
    led_->Poll();
    if (closing_) return;
    ShowAtPc();
    SetCaptions(Caption::Ready);
    UpdateToolbar();
    ShowInEditor([this] { channel_.ShowExecutionLine(); });
    NoticeInterruptsOff();
    PublishHints();
}

// The hints the run gave, for the editor's error pane and the status bar.
// Each names its line; the run itself was not changed by looking.
void SimulatorWindow::PublishHints() {
    const HintWatch* watch = reporter_->Hints();
    if (!watch || watch->Hints().empty()) return;
    QList<SourceDocument::BuildError> hints;
    for (std::size_t i = 0; i < watch->Hints().size(); ++i)
        hints.append(
            {doc_.GetPathName(), watch->Lines()[i], -1, QString::fromStdString(watch->Hints()[i])});
    doc_.SetRunHints(std::move(hints));
    ShowHints();
}

void SimulatorWindow::ShowHints() {
    QStringList texts;
    for (const SourceDocument::BuildError& h : doc_.RunHints())
        texts.append(QStringLiteral("Hint: ") + h.message);
    if (texts.isEmpty()) return;
    const QString text = texts.join(QStringLiteral("  "));
    StatusBar::SetStatusText(text);
    // The editor's mini help for the execution line follows the caret a
    // moment later; the hint is shown after it.
    QTimer::singleShot(0, this, [text] { StatusBar::SetStatusText(text); });
}

void SimulatorWindow::OnRunStopped(const Diagnostic& stop, bool silent) {
    if (closing_) return;
    UpdateToolbar();
    if (silent) return;
    ShowAtPc();
    Messages::Show(this, QMessageBox::NoIcon, QStringLiteral("Exception"),
                   QString::fromStdString(stop.GetMessage()));
    // The execution line's mini help took the status bar meanwhile.
    NoticeInterruptsOff();
    ShowHints();
}

// What the editor is asked to show raises when the address has no source
// line; the user reads that in the status bar.
void SimulatorWindow::ShowInEditor(const std::function<void()>& show) {
    try {
        show();
    } catch (const Diagnostic& e) {
        StatusBar::SetStatusText(QString::fromStdString(e.GetMessage()));
    }
}

void SimulatorWindow::RefreshCommand() {
    // During a run the panel follows the PC the run last published.
    if (IsRunThreadActive()) UpdateShownCopy();
    ShowAtPc();
}

// The Instructions panel at PC and every panel refilled.
void SimulatorWindow::ShowAtPc() {
    GetInstructionPanel()->SetPC(ShownMachine().PC);
    Refresh();
}

void SimulatorWindow::UpdateShownCopy() {
    controller_->CopySnapshot(*shown_);
    // The digits handed over after each instruction are at least as new.
    led_->Poll();
    led_->CopyLatestInto(*shown_);
}

// During a run: the LED digits, and the state published before a wait or at
// least the T-state count.
void SimulatorWindow::OnLookTimer() {
    led_->Poll();
    if (!IsRunThreadActive()) return;
    if (reporter_->TakeWaitPublished()) {
        ShowPublished();
        return;
    }
    UpdateShownCopy(); // the count follows the run
    ShowTStates();
    layout_->Watches()->Refresh(false);
}
