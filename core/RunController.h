#pragma once

#include "core/BreakpointList.h"
#include "core/History.h"
#include "core/Machine.h"
#include "core/Pacer.h"
#include "core/Registers.h"
#include "diag/Diagnostic.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The machine's state as the run thread last published it, for readers on
// other threads during a run.
struct MachineSnapshot : Registers {
    std::int64_t callDepth = 0;
    std::uint64_t tstates = 0;
    std::uint64_t restarts = 0;
    std::array<std::uint8_t, 65536> memory{};
    std::array<std::uint8_t, 256> ports{};
    std::array<std::uint32_t, 8> ledDigits{};
    InterruptState irq;
};

// How the last command ended.
struct RunEnd {
    enum class Reason {
        None,        // nothing has run yet
        StepFailed,  // the single step (or a run's first step) raised a stop
        Stopped,     // Stop cleared the running flag
        StepLimit,   // the step limit was reached
        MachineStop, // the machine raised a stop during the run
    };
    Reason reason = Reason::None;
    std::optional<Diagnostic> stop; // for StepFailed and MachineStop
    bool silent = false;            // breakpoint and end of Step Out
    std::uint64_t steps = 0;        // instructions completed by the command
};

// Drives a machine and its document's breakpoint list. Every instruction runs
// on a run thread of the controller's own, single steps and the first step of
// Run, Step Over and Run to Address included, so a system call that waits
// never blocks the thread that gives the commands, and Stop ends the wait.
// Knows nothing of windows; it reports through callbacks that run on the run
// thread.
//
// Commands are issued from one thread (the owner's). A command that would
// start execution does nothing while a step or a run is in progress; a
// command's result is complete once IsBusy() is false (or its callback came).
class RunController {
public:
    struct Callbacks {
        // Animate, after every instruction and before the delay.
        std::function<void()> onRefresh;
        // A single step completed, or the first step of Run, Step Over or Run
        // to Address raised (error set) and no run followed. The running and
        // run-thread flags are clear.
        std::function<void(const std::optional<Diagnostic>& error)> onStepped;
        // The end of every run, after the traps were removed, the temporary
        // breakpoint dropped and Step Out disarmed, with the run-thread flag clear.
        std::function<void()> onFinished;
        // A stop raised by the machine during a run, after onFinished and after
        // the running flag was cleared. silent for breakpoint and Step Out.
        std::function<void(const Diagnostic&, bool silent)> onStopped;
        // Tracing, around every instruction (slows the run down).
        std::function<void(Machine&)> beforeStep;
        std::function<void(Machine&)> afterStep;
        // On the run thread, between two instructions: after a single step
        // (or a run's first step) and, during a run, after every chunk of
        // instructions, a few milliseconds apart at most while instructions
        // are quick, and before the state is published. For an observer that
        // needs to keep up with the machine without slowing the run down.
        std::function<void(Machine&)> afterChunk;
        // On the run thread, when a system call is about to wait (keypad,
        // serial receive, delay, tone), after the state was published: the
        // snapshot shows the program on its CALL with its T-states so far.
        std::function<void()> onWait;
        // On the run thread: a HLT began (true) or ended (false) waiting for
        // an interrupt during a run.
        std::function<void(bool waiting)> onHaltWait;
    };

    static constexpr int AnimateDelayMs = 400;
    static constexpr int PublishIntervalMs = 50;
    static constexpr std::uint64_t NoLimit = std::numeric_limits<std::uint64_t>::max();

    RunController(Machine& machine, BreakpointList& breakpoints);
    ~RunController(); // stops a run and waits for its thread
    RunController(const RunController&) = delete;
    RunController& operator=(const RunController&) = delete;

    // Set while no step or run is in progress.
    void SetCallbacks(Callbacks callbacks);
    // Instructions a command may complete at most (the first step included).
    void SetStepLimit(std::uint64_t limit) { stepLimit_ = limit; }
    // Paces Run, Step Over, Run to Address and Step Out at hz T-states a
    // second (core/Pacer.h); 0 runs at full speed. Single steps and Animate
    // are not paced. From any thread; a run keeps the clock it started with.
    void SetClock(double hz) { clockHz_.store(hz > 0 ? hz : 0.0, std::memory_order_relaxed); }
    double Clock() const { return clockHz_.load(std::memory_order_relaxed); }

    // Interrupts, the kit setting; a command takes the value it starts with.
    // From any thread.
    void SetInterrupts(bool on) { interruptsSetting_.store(on, std::memory_order_relaxed); }
    bool Interrupts() const { return interruptsSetting_.load(std::memory_order_relaxed); }
    // Whether a HLT that waits for an interrupt during a run waits for one
    // from outside (the IDE's panel). Without, the next scheduled request
    // is raised at once (time passes while halted) and, when none is left,
    // the run ends with the halt stop. Set while idle.
    void SetHaltWaitsForRequests(bool waits) { haltWaits_ = waits; }
    // Requests raised during the next runs (each run counts from its start).
    // Set while idle.
    void SetInterruptSchedule(std::vector<ScheduledInterrupt> schedule);
    // A run is in a HLT waiting for an interrupt.
    bool IsHaltWaiting() const { return haltWaiting_.load(std::memory_order_acquire); }

    // One instruction on the run thread, with the running flag set and no
    // trap in memory; onStepped reports its end. False when busy (nothing
    // started) or when the step limit is 0.
    bool DoStep();
    bool StepInto() { return DoStep(); }
    // These return true when the run thread was started. Run, StepOver and
    // RunToAddress first single-step on it; when that raises, no run follows
    // (onStepped reports the error, and the temporary breakpoint is removed
    // again).
    bool Run();
    bool StepOver();
    bool RunToAddress(std::uint16_t address);
    bool StepOut();
    bool Animate(int delayMs = AnimateDelayMs);
    // Clears the running flag: the run thread completes the instruction it is
    // in and ends. Callable from any thread.
    void Stop();
    // Waits for the run thread to end. Not from a callback.
    void Join();

    bool IsRunning() const { return running_.load(std::memory_order_acquire); }
    bool IsRunThreadActive() const { return runThread_.load(std::memory_order_acquire); }
    bool IsBusy() const;
    // Polled by blocking kit services on the run thread.
    bool StopRequested() const { return !running_.load(std::memory_order_acquire); }
    const std::atomic<bool>& RunningFlag() const { return running_; }

    // Whether the last single step (or a run's first step) raised, and what.
    bool StepFailed() const;
    std::optional<Diagnostic> StepError() const;
    // How the last command ended; complete once the run thread has ended.
    RunEnd LastEnd() const;

    // The state as published by the run thread: after every Animate
    // instruction, at least every PublishIntervalMs during the other runs
    // (between two instructions), and at the end of every command.
    void CopySnapshot(MachineSnapshot& out) const;
    // The same state written over a machine's registers, T-state count,
    // restart count, memory, ports and LED digits, for a reader that shows a
    // Machine.
    void CopySnapshot(Machine& out) const;

    // Edits the breakpoint list safely at any time: during a run with traps in
    // memory the run thread is held between two instructions, the traps are
    // removed, fn edits the list, and the traps are placed again. The
    // temporary breakpoint of Step Over / Run to Cursor is kept out of fn's
    // sight, so that fn edits only the user's entries; it is appended again
    // afterwards, still the last entry at its address.
    template <class Fn> void EditBreakpoints(Fn&& fn);
    // Reads the list under the lock that the run thread takes when it changes
    // the list at the end of a run. fn must not call back into the controller.
    template <class Fn> decltype(auto) ReadBreakpoints(Fn&& fn) {
        std::lock_guard lock(breakpointMutex_);
        return fn(static_cast<const BreakpointList&>(breakpoints_));
    }

    // History (core/History.h): every step and run records what undoes it
    // while the limit is above 0 (0 by default). Set and undo while idle.
    void SetHistoryLimit(std::size_t limit);
    std::size_t HistoryLimit() const { return history_.Limit(); }
    // Whether Run, Step Over, Run to Cursor and Step Out record at full speed
    // too; without, such a run clears the history when it starts. Single
    // steps, Animate and runs paced at a clock always record.
    void SetHistoryInRuns(bool on) { historyInRuns_ = on; }
    // Instructions that can be undone; from any thread.
    std::size_t HistoryDepth() const { return history_.Depth(); }
    // Undoes count instructions, none when fewer are recorded or a command
    // is in progress (false). outside: one of them acted outside the machine.
    bool StepBack(std::uint64_t count = 1, bool* outside = nullptr);
    // Undoes until PC is at an enabled breakpoint's address (after at least
    // one instruction) or the history is empty; the instructions undone.
    std::uint64_t ReverseRun(bool* outside = nullptr);
    // After an edit of the machine the history cannot know. While idle.
    void ClearHistory();

    // A kit service that makes the run thread wait for the window thread (the
    // keypad prompt) brackets the wait with these, so that the window can edit
    // breakpoints meanwhile instead of waiting for the next instruction.
    void EnterBlockingWait();
    void LeaveBlockingWait();

private:
    enum class FirstStep { None, Only, ThenRun };

    bool Start(FirstStep first, int delayMs);
    // What fn raised, as the stop it makes; nullopt when it returned.
    template <class Fn> std::optional<Diagnostic> StopRaisedBy(Fn&& fn);
    std::optional<Diagnostic> StepOnce();
    void EndStep(const std::optional<Diagnostic>& error);
    void RunThreadMain();
    bool StepMachine() { return history_.Step(machine_); }
    bool UndoSteps(std::uint64_t count, bool* outside, bool toBreakpoint, std::uint64_t& undone);
    void RunLoop(std::uint64_t& steps);
    void RunFinished();
    void RunStopped(const Diagnostic& stop, std::uint64_t steps);
    void HoldForEdit();
    void ResumeLoop();
    void Publish();
    void PublishDuringRun();
    void OnSystemCallWait();
    void CopyToSnapshot(); // under publishMutex_
    void DelayAfterStep();
    void StartPacing();
    // Out of line, so that the run loop keeps its registers for the
    // instructions.
    [[gnu::noinline]] std::uint64_t PaceChunk(std::uint64_t steps);
    void EndPacing(std::uint64_t steps);
    void SetEnd(RunEnd::Reason reason, std::optional<Diagnostic> stop, bool silent,
                std::uint64_t steps);
    // Interrupts during a run: true when it used the loop's turn (a step
    // taken singly, or a wait in HLT).
    bool ServeInterrupts(std::uint64_t& steps, bool slow);
    void RaiseScheduled(std::uint64_t steps);
    std::uint64_t StepsToNextScheduled(std::uint64_t steps) const;
    void WaitInHalt();
    void ResumeAfterRequest();
    // The kit's chips (Machine::portBus): brought up to the machine's
    // T-states between chunks, whose length ends at the next timer deadline.
    void KitSync(bool resume);
    std::uint64_t KitStepsToDeadline() const;
    bool KitSkipToDeadline(); // a HLT: time passes to the next timer event
    // Conditional breakpoints: at a trap, true when the run goes on (the
    // instruction under the trap was executed and the trap placed again).
    bool PassConditionalTrap(const Diagnostic& stop);
    void StepPastConditionalTrap();
    void RearmTrap(std::uint16_t at);

    Machine& machine_;
    BreakpointList& breakpoints_;
    Callbacks callbacks_;
    std::uint64_t stepLimit_ = NoLimit;

    std::atomic<bool> running_{false};
    // The machine's run loop goes on while this is set: running and no hold
    // requested. One flag keeps the test before each instruction to one load.
    std::atomic<bool> loopGo_{false};
    std::atomic<bool> runThread_{false};
    std::atomic<bool> threadAlive_{false};
    std::atomic<std::thread::id> runThreadId_{};
    std::thread thread_;
    int delayMs_ = 0;
    FirstStep firstStep_ = FirstStep::None;
    std::uint64_t firstSteps_ = 0; // completed by the command's first step

    // Breakpoint list, traps and the temporary breakpoint.
    std::mutex breakpointMutex_;
    std::condition_variable holdCv_;
    std::atomic<bool> holdRequest_{false};
    bool holding_ = false;
    bool armed_ = false;
    bool temporary_ = false;
    std::uint16_t temporaryAddress_ = 0;

    std::mutex delayMutex_;
    std::condition_variable delayCv_;

    mutable std::mutex publishMutex_;
    MachineSnapshot snapshot_;
    RunEnd lastEnd_;

    // Pacing at a kit clock (0: full speed).
    std::atomic<double> clockHz_{0.0};
    std::optional<Pacer> pacer_;   // the run thread's, while it runs at a clock
    std::uint64_t pacedSteps_ = 0; // steps of the run when it was last paced

    // Interrupts.
    std::atomic<bool> interruptsSetting_{false};
    std::atomic<bool> haltWaiting_{false};
    bool haltWaits_ = false;
    std::vector<ScheduledInterrupt> schedule_; // as given
    std::vector<ScheduledInterrupt> toRaise_;  // the run's, by when
    std::uint64_t runStartTstates_ = 0;

    // The kit.
    std::uint64_t kitDeadline_ = PortBus::NoEvent;
    int kitSkips_ = 0; // time skips in one HLT that ended no wait
    History history_{0};
    bool historyInRuns_ = true;
};

template <class Fn> void RunController::EditBreakpoints(Fn&& fn) {
    std::unique_lock lock(breakpointMutex_);
    bool rearm = false;
    if (armed_) {
        // The run thread itself (in a callback) is between two instructions.
        if (threadAlive_.load(std::memory_order_acquire) &&
            runThreadId_.load(std::memory_order_acquire) != std::this_thread::get_id()) {
            holdRequest_.store(true);
            loopGo_.store(false);
            holdCv_.wait(lock, [this] { return holding_ || !armed_; });
        }
        if (armed_) {
            rearm = true;
            breakpoints_.DisarmBreakpoints();
        }
    }
    const bool hideTemporary = temporary_ && breakpoints_.RemoveLastBreakpoint(temporaryAddress_);
    fn(breakpoints_);
    if (hideTemporary) breakpoints_.AddBreakpoint(temporaryAddress_, -1, true);
    if (rearm) breakpoints_.ArmBreakpoints(true);
    ResumeLoop();
    holdRequest_.store(false);
    lock.unlock();
    holdCv_.notify_all();
}
