#pragma once

#include "shell/ActiveContext.h"
#include "shell/ISimulatorWindow.h"
#include "simulator/PanelHost.h"

#include <QByteArray>
#include <QPointer>
#include <QWidget>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class BreakpointList;
class ColourLabel;
class InstructionPanel;
class FlagPanel;
class LedWindow;
class MemoryPanel;
class Diagnostic;
class PortPanel;
class RegisterPanel;
class RunController;
class PanelList;
class StackPanel;
class DefaultKitHost;
class KeypadBridge;
class QAction;
class QTimer;
class QToolBar;

// The simulator window of one document: six panels over the document's
// machine, a toolbar of run commands along the right edge, and the LED
// display. Single steps run on the window thread; runs on the run thread of
// the run controller, whose reports come back to this window as queued calls.
// The run thread never touches a widget: during a run the panels show the
// state the run thread published.
class SimulatorWindow : public QWidget,
                      public virtual ActiveContext,
                      public PanelHost,
                      public ISimulatorWindow {
    Q_OBJECT
public:
    enum class Caption { Ready, Running };

    // What the window asks of the editor view that opened it.
    struct ViewHooks {
        // Marks the execution line; may raise Diagnostic (no source line).
        std::function<void()> showExecutionLine;
        // Keeps the window's placement for the next Build.
        std::function<void(const QByteArray&)> savePlacement;
        std::function<void(std::uint16_t)> toggleBreakpointAt;
        std::function<void(std::uint16_t)> switchBreakpointAt;
    };

    static constexpr int AnimateDelayMs = 400;

    // Captures the published context (document, view, frame) and drives the
    // document's run controller. Builds the window hidden.
    explicit SimulatorWindow(QWidget* owner);
    ~SimulatorWindow() override;

    void SetViewHooks(ViewHooks hooks) { hooks_ = std::move(hooks); }

    // The window's initialisation: panels bound and filled, captions, toolbar
    // state, the simulator-open flag, the instruction list at PC.
    void Open();

    // Every panel refills from the machine and repaints.
    void Refresh() override;
    void DoStep(bool show);
    void StepInto() { DoStep(true); }
    void Run();
    void StepOver();
    void RunToAddress(std::uint16_t address) override;
    void RunToCursor();
    void StepOut();
    void Animate();
    void Stop();
    void StopAndClose();
    // False when refused (a program is running).
    bool Close();
    void ShowDisassemblyAt(std::uint16_t address) override;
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
    InstructionPanel* GetInstructionPanel() const { return instructions_; }
    RunController& Controller() { return *controller_; }
    bool StepFailed() const { return stepFailed_; }
    bool IsClosing() const { return closing_; }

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

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    class Relay;

    void BuildLayout();
    void BuildToolbar();
    void BuildShortcuts();
    void StartRun(int delayMs);
    void OnRunFinished();
    void OnRunStopped(const Diagnostic& stop, bool silent);
    void OnAnimateRefresh();
    void ReportStepError(const Diagnostic& error);
    void ShowExecutionLine();
    void SyncDocumentFlags();
    void UpdateShownCopy();
    void PollLed();
    void CheckLed();
    void ToggleLed();
    void ReleaseController();
    void RememberLedBeforeRun();
    PanelList* FocusedPanel() const;

    SourceDocument& doc_;
    ViewHooks hooks_;
    std::shared_ptr<Relay> relay_;
    KeypadBridge* bridge_ = nullptr;
    std::unique_ptr<DefaultKitHost> kitHost_;
    RunController* controller_ = nullptr; // the document's
    std::unique_ptr<Machine> shown_; // what a live run last published

    ColourLabel* captions_[6] = {};
    InstructionPanel* instructions_ = nullptr;
    MemoryPanel* memory_ = nullptr;
    RegisterPanel* registers_ = nullptr;
    FlagPanel* flags_ = nullptr;
    StackPanel* stack_ = nullptr;
    PortPanel* ports_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    std::map<int, QAction*> actions_;
    LedWindow* led_ = nullptr;
    QTimer* ledTimer_ = nullptr;

    int stepDelay_ = 0;
    bool stepping_ = false;   // a single step is executing
    bool runLive_ = false;    // a run thread was started and its end not yet handled
    bool stepFailed_ = false;
    bool closing_ = false;
    bool opened_ = false;
    bool released_ = false; // callbacks and kit host handed back
    std::atomic<bool> refreshPending_{false};

    // LED digits: the run thread notices changes after each instruction and
    // hands them over under the lock; the window polls at a bounded rate.
    std::array<std::uint32_t, 8> runLed_{};  // run thread's last seen digits
    std::mutex ledMutex_;
    std::array<std::uint32_t, 8> ledShared_{};
    std::atomic<bool> ledDirty_{false};
    std::array<std::uint32_t, 8> latestLed_{}; // window thread
    std::array<std::uint32_t, 8> ledBaseline_{};
    std::array<std::uint32_t, 8> ledPainted_{};
    bool ledAutoShown_ = false;
};
