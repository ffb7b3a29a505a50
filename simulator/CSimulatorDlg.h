#pragma once

#include "shell/CActiveContext.h"
#include "shell/ISimulatorWindow.h"
#include "simulator/SimPanelHost.h"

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

class CBreakpointList;
class CColourLabel;
class CInstructionList;
class CFlagList;
class CLedWnd;
class CMemoryList;
class CMyException;
class CPortList;
class CRegisterList;
class CRunController;
class CSimListBox;
class CStackList;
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
class CSimulatorDlg : public QWidget,
                      public virtual CActiveContext,
                      public ISimPanelHost,
                      public ISimulatorWindow {
    Q_OBJECT
public:
    enum class Caption { Ready, Running };

    // What the window asks of the editor view that opened it.
    struct ViewHooks {
        // Marks the execution line; may raise CMyException (no source line).
        std::function<void()> showExecutionLine;
        // Keeps the window's placement for the next Build.
        std::function<void(const QByteArray&)> savePlacement;
        std::function<void(std::uint16_t)> toggleBreakpointAt;
        std::function<void(std::uint16_t)> switchBreakpointAt;
    };

    static constexpr int AnimateDelayMs = 400;

    // Captures the published context (document, view, frame) and drives the
    // document's run controller. Builds the window hidden.
    explicit CSimulatorDlg(QWidget* owner);
    ~CSimulatorDlg() override;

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
    CLedWnd* LedWindow() const { return led_; }
    CMemoryList* MemoryPanel() const { return memory_; }
    CRegisterList* RegisterPanel() const { return registers_; }
    CFlagList* FlagPanel() const { return flags_; }
    CStackList* StackPanel() const { return stack_; }
    CPortList* PortPanel() const { return ports_; }
    CInstructionList* InstructionPanel() const { return instructions_; }
    CRunController& Controller() { return *controller_; }
    bool StepFailed() const { return stepFailed_; }
    bool IsClosing() const { return closing_; }

    // ISimPanelHost.
    C8085Object& Machine() override;
    const C8085Object& ShownMachine() override;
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
    void OnRunStopped(const CMyException& stop, bool silent);
    void OnAnimateRefresh();
    void ReportStepError(const CMyException& error);
    void ShowExecutionLine();
    void SyncDocumentFlags();
    void UpdateShownCopy();
    void PollLed();
    void CheckLed();
    void ToggleLed();
    void ReleaseController();
    void RememberLedBeforeRun();
    CSimListBox* FocusedPanel() const;

    CMy8085Doc& doc_;
    ViewHooks hooks_;
    std::shared_ptr<Relay> relay_;
    KeypadBridge* bridge_ = nullptr;
    std::unique_ptr<DefaultKitHost> kitHost_;
    CRunController* controller_ = nullptr; // the document's
    std::unique_ptr<C8085Object> shown_; // what a live run last published

    CColourLabel* captions_[6] = {};
    CInstructionList* instructions_ = nullptr;
    CMemoryList* memory_ = nullptr;
    CRegisterList* registers_ = nullptr;
    CFlagList* flags_ = nullptr;
    CStackList* stack_ = nullptr;
    CPortList* ports_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    std::map<int, QAction*> actions_;
    CLedWnd* led_ = nullptr;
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
