#pragma once

#include "diag/Diagnostic.h"
#include "simulator/PanelHost.h"
#include "simulator/SymbolList.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class BreakpointList;
class ColourLabel;
class DebugChannel;
class InstructionPanel;
class InterruptPanel;
class FlagPanel;
class LedWindow;
class MemoryPanel;
class PortPanel;
class RegisterPanel;
class RunController;
class PanelList;
class StackPanel;
class TStateBar;
class SourceDocument;
class DefaultKitHost;
class KeypadBridge;
class QAction;
class QTimer;
class QToolBar;

// The simulator window of one document: six panels over the document's
// machine, a toolbar of run commands along the right edge, and the LED
// display. Every instruction, single steps included, runs on the run thread
// of the run controller, whose reports come back to this window as queued
// calls; a command returns before its instructions are done.
// The run thread never touches a widget: during a run the panels show the
// state the run thread published.
//
// Whether a program runs is the controller's state alone; the window asks it.
// What the window needs of the editor (execution line, breakpoints by address,
// source lines, its placement) goes through the document's debug channel.
class SimulatorWindow : public QWidget, public PanelHost {
    Q_OBJECT
public:
    enum class Caption { Ready, Running };
    // What the program waits for in a system call, if anything.
    enum class Wait { None, Keypad, Com1, Com2, Interrupt };

    static constexpr int AnimateDelayMs = 400;

    // Drives doc's run controller and reports to the editor through channel;
    // both outlive the window. Builds the window hidden.
    SimulatorWindow(SourceDocument& doc, DebugChannel& channel, QWidget* owner);
    ~SimulatorWindow() override;

    // The window's initialisation: panels bound and filled, captions, toolbar
    // state, the simulator-open flag, the instruction list at PC.
    void Open();

    // Every panel refills from the machine and repaints.
    void Refresh();
    // Starts one instruction on the run thread; with show, its end moves the
    // Instructions panel to PC, refreshes and marks the execution line.
    void DoStep(bool show);
    void StepInto() { DoStep(true); }
    void Run();
    void StepOver();
    void RunToAddress(std::uint16_t address);
    void RunToCursor();
    void StepOut();
    void Animate();
    void Stop();
    void StopAndClose();
    // False when refused (a program is running).
    bool Close();
    void ShowDisassemblyAt(std::uint16_t address);
    // Debug > Interrupts of the main window: this window forward, the panel
    // over it.
    void ShowInterrupts();
    // Asks for an Intel HEX file and stores its data into memory; refused
    // while a program runs (simulator/LoadIntelHex.cpp).
    void LoadIntelHex();
    void UpdateToolbar();
    void SetCaptions(Caption state);

    QAction* Action(int commandId) const;
    QToolBar* ToolBar() const { return toolBar_; }
    LedWindow* GetLedWindow() const { return led_; }
    MemoryPanel* GetMemoryPanel() const { return memory_; }
    RegisterPanel* GetRegisterPanel() const { return registers_; }
    FlagPanel* GetFlagPanel() const { return flags_; }
    StackPanel* GetStackPanel() const { return stack_; }
    PortPanel* GetPortPanel() const { return ports_; }
    SymbolList* GetSymbolList() const { return symbols_; }
    InstructionPanel* GetInstructionPanel() const { return instructions_; }
    TStateBar* GetTStateBar() const { return tstates_; }
    InterruptPanel* GetInterruptPanel() const { return interrupts_; }
    RunController& Controller() { return *controller_; }
    bool StepFailed() const;
    bool IsClosing() const { return closing_; }
    // "waiting for COM1" and the like while the program waits; empty otherwise.
    QString WaitText() const;

    // PanelHost.
    Machine& GetMachine() override;
    const Machine& ShownMachine() override;
    bool IsRunning() const override;
    bool IsRunThreadActive() const override;
    void StackChanged() override;
    void PcChanged() override;

signals:
    // The window closed and is about to be deleted.
    void closed();
    // A run started or ended, or Stop was asked for: the buttons' states changed.
    void RunStateChanged();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Relay;
    class PanelScroll;

    void BuildLayout();
    void FitPanelsToScreen();
    void BuildToolbar();
    void BuildShortcuts();
    void StartRun();
    void OnRunFinished();
    void OnStepped(const std::optional<Diagnostic>& error);
    void OnRunStopped(const Diagnostic& stop, bool silent);
    void OnAnimateRefresh();
    void ShowPublished();
    void ReportStepError(const Diagnostic& error);
    void OnWaitChanged(Wait kind, bool started);
    void FillSymbols();
    void GoToSymbol(const SymbolList::Symbol& symbol);
    void ShowExecutionLine();
    // The one guard of every command that starts execution.
    bool CanStart() const;
    void UpdateShownCopy();
    void PollLed();
    void CheckLed();
    void ShowLed(bool show);
    void PlaceLed();
    void ClearPrompt();
    void ReleaseController();
    void RememberLedBeforeRun();
    PanelList* FocusedPanel() const;
    // The T-state row: a command's count starts at the machine's total.
    void BeginCommand(bool run);
    void ShowTStates();
    void NoticeInterruptsOff();

    SourceDocument& doc_;
    DebugChannel& channel_;
    std::shared_ptr<Relay> relay_;
    KeypadBridge* bridge_ = nullptr;
    InterruptPanel* interrupts_ = nullptr;
    std::unique_ptr<DefaultKitHost> kitHost_;
    RunController* controller_ = nullptr; // the document's
    std::unique_ptr<Machine> shown_;      // what a live run last published

    ColourLabel* captions_[6] = {};
    InstructionPanel* instructions_ = nullptr;
    MemoryPanel* memory_ = nullptr;
    RegisterPanel* registers_ = nullptr;
    FlagPanel* flags_ = nullptr;
    StackPanel* stack_ = nullptr;
    PortPanel* ports_ = nullptr;
    SymbolList* symbols_ = nullptr;
    ColourLabel* symbolsCaption_ = nullptr;
    TStateBar* tstates_ = nullptr;
    std::uint64_t commandStart_ = 0; // the total when the last command started
    bool lastWasRun_ = false;
    QToolBar* toolBar_ = nullptr;
    PanelScroll* panelScroll_ = nullptr;
    std::map<int, QAction*> actions_;
    LedWindow* led_ = nullptr;
    QTimer* ledTimer_ = nullptr;
    QTimer* stepTimer_ = nullptr;

    bool closing_ = false;
    bool opened_ = false;
    bool released_ = false;    // callbacks and kit host handed back
    bool showStep_ = false;    // the step under way shows its result
    bool promptShown_ = false; // a toolbar prompt is in the status bar
    std::atomic<bool> refreshPending_{false};
    std::atomic<bool> waitPublished_{false}; // set by the run thread before a wait
    std::atomic<Wait> wait_{Wait::None}; // written by the run thread
    Caption caption_ = Caption::Ready;

    // LED digits: the run thread notices changes after each instruction and
    // hands them over under the lock; the window polls at a bounded rate.
    std::array<std::uint32_t, 8> runLed_{}; // run thread's last seen digits
    std::mutex ledMutex_;
    std::array<std::uint32_t, 8> ledShared_{};
    std::atomic<bool> ledDirty_{false};
    std::array<std::uint32_t, 8> latestLed_{}; // window thread
    std::array<std::uint32_t, 8> ledBaseline_{};
    std::array<std::uint32_t, 8> ledPainted_{};
    bool ledAutoShown_ = false;
    bool ledPlaced_ = false; // a place was remembered or given
};
