#include "core/RunController.h"

#include <algorithm>
#include <exception>
#include <string>

RunController::RunController(Machine& machine, BreakpointList& breakpoints)
    : machine_(machine), breakpoints_(breakpoints) {}

RunController::~RunController() {
    Stop();
    Join();
}

void RunController::SetCallbacks(Callbacks callbacks) { callbacks_ = std::move(callbacks); }

bool RunController::IsBusy() const {
    return running_.load(std::memory_order_acquire) ||
           runThread_.load(std::memory_order_acquire) ||
           threadAlive_.load(std::memory_order_acquire);
}

// ---- commands on the owner's thread -----------------------------------------

bool RunController::StepOnce() {
    stepFailed_ = false;
    stepError_.reset();
    firstSteps_ = 0;
    if (stepLimit_ == 0) {
        SetEnd(RunEnd::Reason::StepLimit, std::nullopt, false, 0);
        return false;
    }
    running_.store(true, std::memory_order_release);
    try {
        if (callbacks_.beforeStep) callbacks_.beforeStep(machine_);
        machine_.Step();
        firstSteps_ = 1;
        if (callbacks_.afterStep) callbacks_.afterStep(machine_);
    } catch (const Diagnostic& e) {
        stepFailed_ = true;
        stepError_ = e;
    }
    running_.store(false, std::memory_order_release);
    Publish();
    if (stepFailed_)
        SetEnd(RunEnd::Reason::StepFailed, stepError_, false, 0);
    else
        SetEnd(firstSteps_ >= stepLimit_ ? RunEnd::Reason::StepLimit : RunEnd::Reason::None,
               std::nullopt, false, firstSteps_);
    return !stepFailed_;
}

bool RunController::DoStep() {
    if (IsBusy()) return false;
    Join();
    return StepOnce();
}

bool RunController::Run() {
    if (IsBusy()) return false;
    Join();
    if (!StepOnce()) return false;
    {
        std::lock_guard lock(breakpointMutex_);
        breakpoints_.ArmBreakpoints(true);
        armed_ = true;
    }
    StartRun(0);
    return true;
}

bool RunController::StepOver() {
    if (IsBusy()) return false;
    const auto target =
        static_cast<std::uint16_t>(machine_.PC + Machine::Length(machine_.memory[machine_.PC]));
    return RunToAddress(target);
}

bool RunController::RunToAddress(std::uint16_t address) {
    if (IsBusy()) return false;
    Join();
    {
        std::lock_guard lock(breakpointMutex_);
        temporary_ = true;
        temporaryAddress_ = address;
        breakpoints_.AddBreakpoint(address, -1, true);
    }
    if (!StepOnce()) {
        std::lock_guard lock(breakpointMutex_);
        temporary_ = false;
        breakpoints_.RemoveLastBreakpoint(address);
        return false;
    }
    {
        std::lock_guard lock(breakpointMutex_);
        breakpoints_.ArmBreakpoints(true);
        armed_ = true;
    }
    StartRun(0);
    return true;
}

bool RunController::StepOut() {
    if (IsBusy()) return false;
    Join();
    firstSteps_ = 0;
    machine_.SetStepOut(true);
    StartRun(0);
    return true;
}

bool RunController::Animate(int delayMs) {
    if (IsBusy()) return false;
    Join();
    firstSteps_ = 0;
    StartRun(delayMs < 0 ? 0 : delayMs);
    return true;
}

void RunController::StartRun(int delayMs) {
    delayMs_ = delayMs;
    running_.store(true);
    loopGo_.store(true);
    runThread_.store(true, std::memory_order_release);
    threadAlive_.store(true, std::memory_order_release);
    thread_ = std::thread(&RunController::RunThreadMain, this);
}

void RunController::Stop() {
    const bool wasRunning = running_.exchange(false);
    loopGo_.store(false);
    if (!wasRunning) return;
    // Cut an Animate delay short; the lock makes sure the waiter either sees
    // the flag or is already waiting.
    { std::lock_guard lock(delayMutex_); }
    delayCv_.notify_all();
}

void RunController::Join() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

// ---- the run thread -----------------------------------------------------------

void RunController::RunThreadMain() {
    runThreadId_.store(std::this_thread::get_id(), std::memory_order_release);
    std::uint64_t steps = 0;
    try {
        RunLoop(steps);
    } catch (const Diagnostic& e) {
        RunStopped(e, steps);
        threadAlive_.store(false, std::memory_order_release);
        return;
    } catch (const std::exception& e) {
        // Nothing may leave the thread: report a foreign failure as an error stop.
        RunStopped(Diagnostic(Diagnostic::KindError, 0, machine_.ErrorContext() + e.what()),
                   steps);
        threadAlive_.store(false, std::memory_order_release);
        return;
    }
    const bool limited = running_.load(std::memory_order_acquire);
    RunFinished();
    running_.store(false, std::memory_order_release);
    SetEnd(limited ? RunEnd::Reason::StepLimit : RunEnd::Reason::Stopped, std::nullopt, false,
           firstSteps_ + steps);
    threadAlive_.store(false, std::memory_order_release);
}

void RunController::RunLoop(std::uint64_t& steps) {
    const std::uint64_t limit = stepLimit_ > firstSteps_ ? stepLimit_ - firstSteps_ : 0;
    const bool animate = delayMs_ > 0;
    const bool slow = animate || callbacks_.beforeStep || callbacks_.afterStep;
    while (steps < limit && running_.load(std::memory_order_relaxed)) {
        if (holdRequest_.load(std::memory_order_acquire)) {
            HoldForEdit();
            continue;
        }
        if (!slow) {
            std::uint64_t n = 0;
            try {
                machine_.RunLoop(loopGo_, limit - steps, n);
            } catch (...) {
                steps += n;
                throw;
            }
            steps += n;
            continue;
        }
        if (callbacks_.beforeStep) callbacks_.beforeStep(machine_);
        machine_.Step();
        ++steps;
        if (callbacks_.afterStep) callbacks_.afterStep(machine_);
        if (animate) {
            Publish();
            if (callbacks_.onRefresh) callbacks_.onRefresh();
            DelayAfterStep();
        }
    }
}

void RunController::DelayAfterStep() {
    if (delayMs_ <= 0) return;
    std::unique_lock lock(delayMutex_);
    delayCv_.wait_for(lock, std::chrono::milliseconds(delayMs_),
                      [this] { return !running_.load(std::memory_order_acquire); });
}

void RunController::HoldForEdit() {
    std::unique_lock lock(breakpointMutex_);
    holding_ = true;
    holdCv_.notify_all();
    holdCv_.wait(lock, [this] { return !holdRequest_.load(std::memory_order_acquire); });
    holding_ = false;
}

// After a hold: the loop may go on unless Stop came meanwhile. Stop clears
// running before loopGo, so one of the two stores of false is seen last.
void RunController::ResumeLoop() {
    loopGo_.store(true);
    if (!running_.load()) loopGo_.store(false);
}

void RunController::EnterBlockingWait() {
    std::lock_guard lock(breakpointMutex_);
    holding_ = true;
    holdCv_.notify_all();
}

void RunController::LeaveBlockingWait() {
    std::unique_lock lock(breakpointMutex_);
    holdCv_.wait(lock, [this] { return !holdRequest_.load(std::memory_order_acquire); });
    holding_ = false;
}

void RunController::RunFinished() {
    {
        std::lock_guard lock(breakpointMutex_);
        // Only a run that placed traps writes saved bytes back: after an
        // animated run or a Step Out they could be older than what the program
        // wrote meanwhile.
        if (armed_) {
            breakpoints_.DisarmBreakpoints();
            armed_ = false;
        }
        if (temporary_) {
            temporary_ = false;
            breakpoints_.RemoveLastBreakpoint(temporaryAddress_);
        }
    }
    holdCv_.notify_all();
    machine_.SetStepOut(false);
    Publish();
    runThread_.store(false, std::memory_order_release);
    if (callbacks_.onFinished) callbacks_.onFinished();
}

void RunController::RunStopped(const Diagnostic& stop, std::uint64_t steps) {
    RunFinished();
    running_.store(false, std::memory_order_release);
    const bool silent =
        stop.GetCode() == ErrCode::Breakpoint || stop.GetCode() == ErrCode::StepOutDone;
    SetEnd(RunEnd::Reason::MachineStop, stop, silent, firstSteps_ + steps);
    if (callbacks_.onStopped) callbacks_.onStopped(stop, silent);
}

// ---- published state ------------------------------------------------------------

void RunController::Publish() {
    std::lock_guard lock(publishMutex_);
    MachineSnapshot& s = snapshot_;
    s.A = machine_.A, s.B = machine_.B, s.C = machine_.C, s.D = machine_.D;
    s.E = machine_.E, s.H = machine_.H, s.L = machine_.L, s.F = machine_.F;
    s.SP = machine_.SP, s.PC = machine_.PC, s.callDepth = machine_.callDepth;
    std::copy(std::begin(machine_.memory), std::end(machine_.memory), s.memory.begin());
    std::copy(std::begin(machine_.ports), std::end(machine_.ports), s.ports.begin());
    std::copy(std::begin(machine_.ledDigits), std::end(machine_.ledDigits), s.ledDigits.begin());
}

void RunController::CopySnapshot(MachineSnapshot& out) const {
    std::lock_guard lock(publishMutex_);
    out = snapshot_;
}

void RunController::CopySnapshot(Machine& out) const {
    std::lock_guard lock(publishMutex_);
    const MachineSnapshot& s = snapshot_;
    out.A = s.A, out.B = s.B, out.C = s.C, out.D = s.D;
    out.E = s.E, out.H = s.H, out.L = s.L, out.F = s.F;
    out.SP = s.SP, out.PC = s.PC, out.callDepth = s.callDepth;
    std::copy(s.memory.begin(), s.memory.end(), std::begin(out.memory));
    std::copy(s.ports.begin(), s.ports.end(), std::begin(out.ports));
    std::copy(s.ledDigits.begin(), s.ledDigits.end(), std::begin(out.ledDigits));
}

void RunController::SetEnd(RunEnd::Reason reason, std::optional<Diagnostic> stop, bool silent,
                            std::uint64_t steps) {
    std::lock_guard lock(publishMutex_);
    lastEnd_.reason = reason;
    lastEnd_.stop = std::move(stop);
    lastEnd_.silent = silent;
    lastEnd_.steps = steps;
}

RunEnd RunController::LastEnd() const {
    std::lock_guard lock(publishMutex_);
    return lastEnd_;
}
