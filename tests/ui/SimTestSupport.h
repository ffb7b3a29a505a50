/*
 * Test doubles for simulator tests. FakePanelHost gives panels a machine of its own, counts stack
 * and PC change notices, and reports run flags the test sets. RecordingChannel counts or lists
 * every request made through the debug channel without doing anything. DialogAnswerer polls every
 * 5 ms and answers at most one value or keypad dialog per poll while answers remain; it only runs
 * while an event loop runs, such as during a wait or a modal dialog's own loop.
 */
#pragma once

#include "core/Machine.h"
#include "session/DebugChannel.h"
#include "simulator/KeypadPrompt.h"
#include "simulator/PanelHost.h"
#include "simulator/ValueDialog.h"
#include "tests/ui/WaitFor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A panel host over a machine of its own.
class FakePanelHost : public PanelHost {
public:
    // Both return the same machine, so what panels show is always the live state.
    Machine& GetMachine() override { return machine; }
    const Machine& ShownMachine() override { return machine; }
    bool IsRunning() const override { return running; }
    bool IsRunThreadActive() const override { return runThread; }
    void StackChanged() override { ++stackChanged; }
    void PcChanged() override { ++pcChanged; }

    Machine machine;
    bool running = false;
    bool runThread = false;
    int stackChanged = 0;
    int pcChanged = 0;
};

// A debug channel without an editor or a window behind it: records what
// either side asks.
class RecordingChannel : public DebugChannel {
public:
    // open is set by the test only; OpenSimulator counts the call but never sets it.
    bool IsSimulatorOpen() const override { return open; }
    void OpenSimulator(QWidget&) override { ++opens; }
    void RefreshSimulator() override { ++refreshes; }
    void Run() override { ++runs; }
    void StepInto() override { ++stepIntos; }
    void StepOver() override { ++stepOvers; }
    void StepOut() override { ++stepOuts; }
    void Animate() override { ++animates; }
    // Addresses are appended in call order, so tests can check both order and repeats.
    void RunToAddress(std::uint16_t address) override { runTo.push_back(address); }
    void StopAndClose() override { ++stopAndCloses; }
    void ShowInterrupts() override { ++interruptPanels; }
    void ShowKitBoard() override { ++kitBoards; }
    void ShowDisassemblyAt(std::uint16_t address) override { disassemblyAt.push_back(address); }
    void ShowExecutionLine() override { ++executionLines; }
    void ShowExecutionLineAt(std::uint16_t pc) override { executionLinesAt.push_back(pc); }
    void ShowSourceLine(std::uint16_t address) override { sourceLines.push_back(address); }
    void ToggleBreakpointAt(std::uint16_t address) override { toggled.push_back(address); }
    void SwitchBreakpointAt(std::uint16_t address) override { switched.push_back(address); }
    // Each placement saved is kept whole, in order.
    void SavePlacement(const QByteArray& placement) override { placements.push_back(placement); }

    bool open = false;
    int opens = 0, refreshes = 0, runs = 0, stepIntos = 0, stepOvers = 0, stopAndCloses = 0;
    int stepOuts = 0, animates = 0, interruptPanels = 0, kitBoards = 0;
    int executionLines = 0;
    std::vector<std::uint16_t> runTo, disassemblyAt, sourceLines, toggled, switched;
    std::vector<std::uint16_t> executionLinesAt;
    std::vector<QByteArray> placements;
};

// Answers value dialogs as they open: each answer is a text to type and
// confirm with Done, or nullopt to press Cancel. Records the prompt and the
// text each dialog held when it appeared. Keypad questions (which are not
// modal when a run thread asks) are answered too.
class DialogAnswerer {
public:
    // The timer starts at construction and is destroyed with the object, which ends the polling;
    // the lambda's this stays valid for exactly that time.
    explicit DialogAnswerer(std::deque<std::optional<QString>> answers)
        : answers_(std::move(answers)) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }

    // Answers can be queued after construction; Done is true once every answer has been used.
    void Add(std::optional<QString> answer) { answers_.push_back(std::move(answer)); }
    bool Done() const { return answers_.empty(); }

    QStringList prompts;
    QStringList shownTexts;

private:
    void Poll() {
        if (answers_.empty()) return;
        // An active modal ValueForm comes first; otherwise the keypad prompt's form is used, since
        // that one need not be modal.
        ValueForm* form = qobject_cast<ValueForm*>(QApplication::activeModalWidget());
        if (!form) form = KeypadPrompt::OpenForm();
        // With no visible form the poll uses no answer and tries again on the next tick.
        if (!form || !form->isVisible()) return;
        // Prompt and text are recorded before the answer is typed, so shownTexts holds what the
        // dialog showed on opening.
        prompts << form->PromptText();
        shownTexts << form->ValueText();
        const auto answer = answers_.front();
        answers_.pop_front();
        // A text is typed into the value field and confirmed with Done; nullopt presses Cancel and
        // leaves the field as it was.
        if (answer) {
            form->ValueEdit()->setText(*answer);
            QTest::mouseClick(form->DoneButton(), Qt::LeftButton);
        } else {
            QTest::mouseClick(form->CancelButton(), Qt::LeftButton);
        }
    }

    std::deque<std::optional<QString>> answers_;
    QTimer timer_;
};
