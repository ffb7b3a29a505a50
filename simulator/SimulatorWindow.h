#pragma once

#include "diag/Diagnostic.h"
#include "simulator/LedPresenter.h"
#include "simulator/PanelHost.h"
#include "simulator/RunReporter.h"
#include "simulator/SimActions.h"
#include "simulator/SimLayout.h"
#include "simulator/SymbolList.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class BoardKitHost;
class DebugChannel;
class FlagPanel;
class InstructionPanel;
class InterruptPanel;
class KeypadBridge;
class KitBoardWindow;
class LedPresenter;
class LedWindow;
class MemoryPanel;
class PanelList;
class PortPanel;
class QAction;
class QTimer;
class QToolBar;
class RegisterPanel;
class RunController;
class SimActions;
class SimLayout;
class SourceDocument;
class StackPanel;
class TStateBar;

// The simulator window of one document: six panels over the document's
// machine, a toolbar of run commands along the right edge, and the LED
// display. Every instruction, single steps included, runs on the run thread
// of the run controller, whose reports come back through the RunReporter as
// signals; a command returns before its instructions are done.
// The run thread never touches a widget: during a run the panels show the
// state the run thread published.
//
// The window composes its parts (SimActions: commands, toolbar and keys;
// SimLayout: the panels and where they sit; LedPresenter: the display;
// RunReporter: the run's reports) and opens and closes. In the one-window
// layout its parts are docked in the main window and the window itself stays
// hidden (SetDocked).
//
// Whether a program runs is the controller's state alone; the window asks it.
// What the window needs of the editor (execution line, breakpoints by address,
// source lines, its placement) goes through the document's debug channel.
class SimulatorWindow : public QWidget, public PanelHost {
    Q_OBJECT
public:
    enum class Caption { Ready, Running };
    using Wait = RunReporter::Wait;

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
    // The commands (the toolbar's and the keys' slots).
    void StepInto() { DoStep(true); }
    void Run();
    void StepOver();
    void RunToAddress(std::uint16_t address);
    void RunToCursor();
    void StepOut();
    void Animate();
    // Undo one instruction, or back to a breakpoint or the history's start
    // (simulator/SimulatorHistory.cpp).
    void StepBack();
    void ReverseRun();
    // The machine was changed by hand (a panel, Intel HEX, Zero): the
    // history cannot undo that and is cleared.
    void MachineEdited() override;
    void Stop();
    void StopAndClose();
    void CloseCommand() { Close(); }
    // During a run the panels follow the PC the run last published.
    void RefreshCommand();
    void ToggleBreakpointAtCursor();
    void SwitchBreakpointAtCursor();
    void ZeroTStates();
    // False when refused (a program is running).
    bool Close();
    void ShowDisassemblyAt(std::uint16_t address);
    // Debug > Interrupts of the main window: this window forward, the panel
    // over it.
    void ShowInterrupts();
    // Debug > Kit Board: the board shows (in its dock when docked) with the
    // focus.
    void ShowKitBoard();
    // Asks for an Intel HEX file and stores its data into memory; refused
    // while a program runs (simulator/LoadIntelHex.cpp).
    void LoadIntelHex();
    void UpdateToolbar();
    void SetCaptions(Caption state);

    QAction* Action(int commandId) const { return actions_->Action(commandId); }
    QToolBar* ToolBar() const { return actions_->ToolBar(); }
    LedWindow* GetLedWindow() const { return led_->Window(); }
    // The kit board; nullptr once the window closed.
    KitBoardWindow* GetKitBoard() const { return board_; }
    MemoryPanel* GetMemoryPanel() const { return layout_->Memory(); }
    RegisterPanel* GetRegisterPanel() const { return layout_->Registers(); }
    FlagPanel* GetFlagPanel() const { return layout_->Flags(); }
    StackPanel* GetStackPanel() const { return layout_->Stack(); }
    PortPanel* GetPortPanel() const { return layout_->Ports(); }
    SymbolList* GetSymbolList() const { return layout_->Symbols(); }
    InstructionPanel* GetInstructionPanel() const { return layout_->Instructions(); }
    TStateBar* GetTStateBar() const { return layout_->TStates(); }
    InterruptPanel* GetInterruptPanel() const { return interrupts_; }
    RunController& Controller() { return *controller_; }
    bool StepFailed() const;
    bool IsClosing() const { return closing_; }
    // "waiting for COM1" and the like while the program waits; empty otherwise.
    QString WaitText() const;

    // The one-window layout: the parts live in docks of the main window and
    // the window stays hidden; showing it asks for the docks instead.
    SimLayout& Layout() { return *layout_; }
    LedPresenter& Led() { return *led_; }
    SimActions& Actions() { return *actions_; }
    void SetDocked(bool docked);
    bool IsDocked() const { return docked_; }
    // The window's key table for a key pressed in one of its docked parts;
    // true when it was the window's.
    bool HandleDockedKey(QKeyEvent* event);
    void setVisible(bool visible) override;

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
    // Shown while docked: the docks come forward.
    void dockedShowRequested();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ConnectReporter();
    void ConnectSettings();
    // The one guard of every command that starts execution, and what each
    // does before it starts: LED digits and the T-state count from here.
    bool Start(bool run, const std::function<bool()>& start);
    void StartRun();
    void OnRunFinished();
    void OnStepped(const std::optional<Diagnostic>& error);
    void OnRunStopped(const Diagnostic& stop, bool silent);
    void OnAnimateRefresh();
    void OnLookTimer();
    void ShowPublished();
    void ShowAtPc();
    void ReportStepError(const Diagnostic& error);
    void OnWaitChanged(Wait kind, bool started);
    static void ShowInEditor(const std::function<void()>& show);
    void GoToSymbol(const SymbolList::Symbol& symbol);
    bool CanStart() const;
    void UpdateShownCopy();
    void ClearPrompt();
    void ReleaseController();
    bool HandleKey(QKeyEvent* event);
    PanelList* FocusedPanel() const;
    void ShowTStates();
    void NoticeInterruptsOff();
    void PublishHints();
    void ShowHints();
    void ShowUndone(bool outside);

    SourceDocument& doc_;
    DebugChannel& channel_;
    RunController* controller_ = nullptr; // the document's
    RunReporter* reporter_ = nullptr;
    KeypadBridge* bridge_ = nullptr;
    std::unique_ptr<BoardKitHost> kitHost_;
    std::unique_ptr<Machine> shown_; // what a live run last published
    InterruptPanel* interrupts_ = nullptr;
    SimActions* actions_ = nullptr;
    std::unique_ptr<SimLayout> layout_;
    LedPresenter* led_ = nullptr;
    KitBoardWindow* board_ = nullptr;
    QTimer* lookTimer_ = nullptr; // during a run: LED digits and published state
    QTimer* stepTimer_ = nullptr;

    bool closing_ = false;
    bool opened_ = false;
    bool released_ = false;    // callbacks and kit host handed back
    bool stepCommand_ = false; // Start is giving a single step
    bool showStep_ = false;    // the step under way shows its result
    bool promptShown_ = false; // a toolbar prompt is in the status bar
    bool docked_ = false;
    Caption caption_ = Caption::Ready;
};
