#include "core/RunController.h"

#include <algorithm>
#include <exception>
#include <string>

RunController::RunController(Machine& machine, BreakpointList& breakpoints)
    : machine_(machine), breakpoints_(breakpoints) {
    machine_.SetWaitHook([this] { OnSystemCallWait(); });
    // An interrupt request ends the run loop's chunk like a stop request.
    machine_.interruptLines.AttachGoFlag(&loopGo_);
}

RunController::~RunController() {
    Stop();
    Join();
    machine_.SetWaitHook(nullptr);
    machine_.interruptLines.DetachGoFlag(&loopGo_);
}

void RunController::SetCallbacks(Callbacks callbacks) {
    callbacks_ = std::move(callbacks);
}

bool RunController::IsBusy() const {
    return running_.load(std::memory_order_acquire) || runThread_.load(std::memory_order_acquire) ||
           threadAlive_.load(std::memory_order_acquire);
}

// ---- commands on the owner's thread -----------------------------------------

bool RunController::DoStep() {
    if (IsBusy()) return false;
    Join();
    return Start(FirstStep::Only, 0);
}

bool RunController::Run() {
    if (IsBusy()) return false;
    Join();
    return Start(FirstStep::ThenRun, 0);
}

bool RunController::StepOver() {
    if (IsBusy()) return false;
    const auto target = static_cast<std::uint16_t>(
        machine_.PC + InstructionSet::Length(machine_.memory[machine_.PC]));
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
    if (Start(FirstStep::ThenRun, 0)) return true;
    std::lock_guard lock(breakpointMutex_);
    temporary_ = false;
    breakpoints_.RemoveLastBreakpoint(address);
    return false;
}

bool RunController::StepOut() {
    if (IsBusy()) return false;
    Join();
    machine_.SetStepOut(true);
    return Start(FirstStep::None, 0);
}

bool RunController::Animate(int delayMs) {
    if (IsBusy()) return false;
    Join();
    return Start(FirstStep::None, delayMs < 0 ? 0 : delayMs);
}

bool RunController::Start(FirstStep first, int delayMs) {
    if (first != FirstStep::None && stepLimit_ == 0) {
        SetEnd(RunEnd::Reason::StepLimit, std::nullopt, false, 0);
        return false;
    }
    firstStep_ = first;
    firstSteps_ = 0;
    delayMs_ = delayMs;
    machine_.irq.on = interruptsSetting_.load(std::memory_order_relaxed);
    machine_.irq.usedWhileOff = false;
    toRaise_ = machine_.irq.on ? schedule_ : std::vector<ScheduledInterrupt>{};
    machine_.irq.trapExpected = false;
    runStartTstates_ = machine_.tstates;
    // Readers have the state the command starts from until the run thread
    // publishes its own.
    Publish();
    running_.store(true);
    loopGo_.store(true);
    runThread_.store(true, std::memory_order_release);
    threadAlive_.store(true, std::memory_order_release);
    thread_ = std::thread(&RunController::RunThreadMain, this);
    return true;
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

// Nothing may leave the run thread: a machine stop comes back as it is, any
// other failure (a kit host's, a callback's) as an error stop at PC.
template <class Fn> std::optional<Diagnostic> RunController::StopRaisedBy(Fn&& fn) {
    try {
        fn();
    } catch (const Diagnostic& e) {
        return e;
    } catch (const std::exception& e) {
        return Diagnostic(Diagnostic::KindError, 0, machine_.ErrorContext() + e.what());
    } catch (...) {
        return Diagnostic(Diagnostic::KindError, 0, machine_.ErrorContext() + "Unknown failure");
    }
    return std::nullopt;
}

void RunController::RunThreadMain() {
    runThreadId_.store(std::this_thread::get_id(), std::memory_order_release);
    if (!toRaise_.empty()) RaiseScheduled(0);
    if (firstStep_ != FirstStep::None) {
        // The first instruction runs before the traps go in, so that a
        // breakpoint under PC does not stop the run at once.
        const std::optional<Diagnostic> error = StepOnce();
        if (error || firstStep_ == FirstStep::Only) {
            EndStep(error);
            threadAlive_.store(false, std::memory_order_release);
            return;
        }
        std::lock_guard lock(breakpointMutex_);
        breakpoints_.ArmBreakpoints(true);
        armed_ = true;
        history_.SetTraps(&breakpoints_);
    }
    std::uint64_t steps = 0;
    StartPacing();
    const std::optional<Diagnostic> stop = StopRaisedBy([&] { RunLoop(steps); });
    EndPacing(steps);
    if (stop) {
        RunStopped(*stop, steps);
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

// One instruction; whatever it raises comes back as the step's error.
std::optional<Diagnostic> RunController::StepOnce() {
    return StopRaisedBy([this] {
        KitSync(false);
        if (callbacks_.beforeStep) callbacks_.beforeStep(machine_);
        StepMachine();
        firstSteps_ = 1;
        KitSync(false);
        if (callbacks_.afterStep) callbacks_.afterStep(machine_);
        if (callbacks_.afterChunk) callbacks_.afterChunk(machine_);
    });
}

// The end of a single step, or of a run whose first step raised.
void RunController::EndStep(const std::optional<Diagnostic>& error) {
    {
        std::lock_guard lock(breakpointMutex_);
        if (temporary_) {
            temporary_ = false;
            breakpoints_.RemoveLastBreakpoint(temporaryAddress_);
        }
    }
    running_.store(false, std::memory_order_release);
    loopGo_.store(false);
    Publish();
    if (error)
        SetEnd(RunEnd::Reason::StepFailed, error, false, 0);
    else
        SetEnd(firstSteps_ >= stepLimit_ ? RunEnd::Reason::StepLimit : RunEnd::Reason::None,
               std::nullopt, false, firstSteps_);
    runThread_.store(false, std::memory_order_release);
    if (callbacks_.onStepped) callbacks_.onStepped(error);
}

void RunController::RunLoop(std::uint64_t& steps) {
    using Clock = std::chrono::steady_clock;
    // Instructions between two looks at the clock: grows while they are
    // cheap, shrinks at once when they wait (delays, serial bytes), so that
    // the snapshot is published on time without a clock read per instruction.
    constexpr std::uint64_t MaxChunk = 1 << 16;
    constexpr auto ChunkTarget = std::chrono::milliseconds(5);
    constexpr auto PublishInterval = std::chrono::milliseconds(PublishIntervalMs);
    std::uint64_t chunk = 1;
    std::uint64_t sinceLook = 0;
    PublishDuringRun();
    auto lastPublish = Clock::now();
    auto lastLook = lastPublish;

    const std::uint64_t limit = stepLimit_ > firstSteps_ ? stepLimit_ - firstSteps_ : 0;
    // The kit's inputs and new timer deadlines end a chunk as requests do.
    struct KitGo {
        PortBus* bus;
        std::atomic<bool>* go;
        ~KitGo() {
            if (bus) bus->DetachGoFlag(go);
        }
    } kitGo{machine_.portBus, &loopGo_};
    if (kitGo.bus) kitGo.bus->AttachGoFlag(&loopGo_);
    const bool animate = delayMs_ > 0;
    const bool slow = animate || callbacks_.beforeStep || callbacks_.afterStep;
    // Recording takes each instruction singly, at a twentieth of the run
    // loop's speed: a run at full speed records only when asked to; one paced
    // at the kit's clock has the time to spare.
    const bool recording = history_.Limit() > 0 && (historyInRuns_ || animate || pacer_);
    // A run that does not record leaves the history behind the machine.
    if (history_.Limit() > 0 && !recording) history_.Clear();
    while (steps < limit && running_.load(std::memory_order_relaxed)) {
        if (holdRequest_.load(std::memory_order_acquire)) {
            HoldForEdit();
            continue;
        }
        if (machine_.portBus) KitSync(true);
        if (machine_.interruptLines.TakeChanged()) ResumeAfterRequest();
        if (machine_.irq.on && ServeInterrupts(steps, slow)) continue;
        if (!slow) {
            std::uint64_t n = 0;
            try {
                const std::uint64_t most = std::min(
                    {chunk, limit - steps, StepsToNextScheduled(steps), KitStepsToDeadline()});
                if (recording) {
                    history_.Run(machine_, loopGo_, most, n);
                } else {
                    machine_.RunLoop(loopGo_, most, n);
                    if (n < most && loopGo_.load(std::memory_order_relaxed) &&
                        machine_.ChipPortAt(machine_.PC)) {
                        StepMachine();
                        ++n;
                    }
                }
            } catch (const Machine::ChipPort&) {
                // IN or OUT on a kit chip's port, not begun: one step does it.
                try {
                    StepMachine();
                } catch (...) {
                    steps += n;
                    throw;
                }
                ++n;
            } catch (const Machine::HaltWait&) {
                // The HLT completed and now waits (PC stays on it): counted
                // here, served at the next boundary.
                ++n;
                machine_.tstates += kOpcodeTable[0x76].tstatesTaken;
            } catch (const Diagnostic& stop) {
                bool passed = false;
                try {
                    passed = PassConditionalTrap(stop);
                } catch (...) {
                    steps += n;
                    throw;
                }
                if (!passed) {
                    steps += n;
                    throw;
                }
                ++n; // the instruction under the trap
            } catch (...) {
                steps += n;
                throw;
            }
            steps += n;
            if (callbacks_.afterChunk) callbacks_.afterChunk(machine_);
        } else {
            if (callbacks_.beforeStep) callbacks_.beforeStep(machine_);
            StepPastConditionalTrap();
            ++steps;
            if (callbacks_.afterStep) callbacks_.afterStep(machine_);
            if (callbacks_.afterChunk) callbacks_.afterChunk(machine_);
            if (animate) {
                Publish();
                if (callbacks_.onRefresh) callbacks_.onRefresh();
                DelayAfterStep();
                continue;
            }
            if (++sinceLook < chunk) continue;
            sinceLook = 0;
        }
        const auto now = Clock::now();
        // A chunk early, so that no two publications are further apart than
        // the interval while instructions are quick.
        if (now - lastPublish >= PublishInterval - ChunkTarget) {
            PublishDuringRun();
            lastPublish = now;
        }
        const auto took = now - lastLook;
        lastLook = now;
        if (took < ChunkTarget) {
            chunk = std::min(chunk * 2, MaxChunk);
        } else {
            const auto tookNs = std::chrono::duration_cast<std::chrono::nanoseconds>(took).count();
            const auto targetNs = std::chrono::nanoseconds(ChunkTarget).count();
            chunk = std::clamp<std::uint64_t>(chunk * static_cast<std::uint64_t>(targetNs) /
                                                  static_cast<std::uint64_t>(tookNs),
                                              1, MaxChunk);
        }
        if (pacer_) chunk = PaceChunk(steps);
    }
}

// At the kit's clock a pacer sizes the run loop's chunks and sleeps between
// them; at full speed (and in Animate) there is none.
void RunController::StartPacing() {
    pacer_.reset();
    pacedSteps_ = 0;
    const double hz = clockHz_.load(std::memory_order_relaxed);
    if (hz <= 0 || delayMs_ > 0) return;
    pacer_.emplace(hz);
    pacer_->Anchor(machine_.tstates);
}

std::uint64_t RunController::PaceChunk(std::uint64_t steps) {
    const std::uint64_t next = pacer_->Pace(machine_.tstates, steps - pacedSteps_, loopGo_);
    pacedSteps_ = steps;
    return next;
}

// The last chunk is paced too, however the loop ended (step limit, machine
// stop; after Stop the go flag is clear and nothing waits), so that a run
// never ends before its simulated time.
void RunController::EndPacing(std::uint64_t steps) {
    if (!pacer_) return;
    PaceChunk(steps);
    pacer_.reset();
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
            history_.SetTraps(nullptr);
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

// Readers see memory as the program has it: the bytes under the traps.
void RunController::PublishDuringRun() {
    std::lock_guard traps(breakpointMutex_);
    std::lock_guard lock(publishMutex_);
    CopyToSnapshot();
    if (!armed_) return;
    for (const BreakpointEntry& entry : breakpoints_.Breakpoints())
        if (entry.enabled) snapshot_.memory[entry.address] = entry.savedByte;
}

// A system call is about to wait: readers see where the program waits, not
// the state of the last publication, which may be from the command's start.
void RunController::OnSystemCallWait() {
    PublishDuringRun();
    if (callbacks_.onWait) callbacks_.onWait();
}

void RunController::Publish() {
    std::lock_guard lock(publishMutex_);
    CopyToSnapshot();
}

void RunController::CopyToSnapshot() {
    MachineSnapshot& s = snapshot_;
    s.Regs() = machine_.Regs();
    s.callDepth = machine_.callDepth;
    s.tstates = machine_.tstates;
    s.restarts = machine_.restarts;
    std::copy(std::begin(machine_.memory), std::end(machine_.memory), s.memory.begin());
    std::copy(std::begin(machine_.ports), std::end(machine_.ports), s.ports.begin());
    std::copy(std::begin(machine_.ledDigits), std::end(machine_.ledDigits), s.ledDigits.begin());
    s.irq = machine_.irq;
}

void RunController::CopySnapshot(MachineSnapshot& out) const {
    std::lock_guard lock(publishMutex_);
    out = snapshot_;
}

void RunController::CopySnapshot(Machine& out) const {
    std::lock_guard lock(publishMutex_);
    const MachineSnapshot& s = snapshot_;
    out.Regs() = s.Regs();
    out.callDepth = s.callDepth;
    out.tstates = s.tstates;
    out.restarts = s.restarts;
    std::copy(s.memory.begin(), s.memory.end(), std::begin(out.memory));
    std::copy(s.ports.begin(), s.ports.end(), std::begin(out.ports));
    std::copy(s.ledDigits.begin(), s.ledDigits.end(), std::begin(out.ledDigits));
    out.irq = s.irq;
}

void RunController::SetEnd(RunEnd::Reason reason, std::optional<Diagnostic> stop, bool silent,
                           std::uint64_t steps) {
    std::lock_guard lock(publishMutex_);
    lastEnd_.reason = reason;
    lastEnd_.stop = std::move(stop);
    lastEnd_.silent = silent;
    lastEnd_.steps = steps;
}

bool RunController::StepFailed() const {
    std::lock_guard lock(publishMutex_);
    return lastEnd_.reason == RunEnd::Reason::StepFailed;
}

std::optional<Diagnostic> RunController::StepError() const {
    std::lock_guard lock(publishMutex_);
    if (lastEnd_.reason != RunEnd::Reason::StepFailed) return std::nullopt;
    return lastEnd_.stop;
}

RunEnd RunController::LastEnd() const {
    std::lock_guard lock(publishMutex_);
    return lastEnd_;
}

// ---- interrupts during a run ------------------------------------------------------

void RunController::SetInterruptSchedule(std::vector<ScheduledInterrupt> schedule) {
    schedule_ = std::move(schedule);
}

// After a request cleared the go flag: the loop goes on unless a stop or a
// hold came meanwhile (each clears the flag after setting its own).
void RunController::ResumeAfterRequest() {
    loopGo_.store(true);
    if (!running_.load() || holdRequest_.load()) loopGo_.store(false);
}

void RunController::RaiseScheduled(std::uint64_t steps) {
    const std::uint64_t elapsed = machine_.tstates - runStartTstates_;
    InterruptLines& lines = machine_.interruptLines;
    bool trapLeft = false;
    std::vector<ScheduledInterrupt> left;
    for (const ScheduledInterrupt& r : toRaise_) {
        if ((r.inTStates ? elapsed : steps) < r.when) {
            left.push_back(r);
            trapLeft = trapLeft || r.line == InterruptLine::Trap;
            continue;
        }
        if (r.line == InterruptLine::Trap || r.line == InterruptLine::Rst75) {
            lines.Pulse(r.line);
        } else {
            if (r.line == InterruptLine::Intr) lines.SetIntrInstruction(r.opcode, r.address);
            lines.SetLevel(r.line, true, true);
        }
    }
    toRaise_ = std::move(left);
    machine_.irq.trapExpected = trapLeft;
}

std::uint64_t RunController::StepsToNextScheduled(std::uint64_t steps) const {
    std::uint64_t next = NoLimit;
    const std::uint64_t done = firstSteps_ + steps;
    for (const ScheduledInterrupt& r : toRaise_)
        if (!r.inTStates && r.when > done) next = std::min(next, r.when - done);
    return next;
}

bool RunController::ServeInterrupts(std::uint64_t& steps, bool slow) {
    if (!toRaise_.empty()) RaiseScheduled(firstSteps_ + steps);
    if (machine_.irq.halted && !machine_.InterruptDue()) {
        if (KitSkipToDeadline()) return true;
        if (!toRaise_.empty()) {
            // Time passes while halted: the next request comes at once (one
            // counted in steps first, as steps do not pass).
            auto next = toRaise_.begin();
            for (auto it = toRaise_.begin(); it != toRaise_.end(); ++it) {
                const bool better =
                    next->inTStates != it->inTStates ? !it->inTStates : it->when < next->when;
                if (better) next = it;
            }
            if (next->inTStates && machine_.tstates - runStartTstates_ < next->when)
                machine_.tstates = runStartTstates_ + next->when;
            next->when = 0;
            RaiseScheduled(firstSteps_ + steps);
            return true;
        }
        if (!haltWaits_) machine_.RaiseHalt();
        WaitInHalt();
        return true;
    }
    if (slow) return false; // Step takes each boundary itself
    bool stepSingly = machine_.irq.halted || machine_.InterruptDue();
    for (const ScheduledInterrupt& r : toRaise_)
        stepSingly = stepSingly || r.inTStates;
    if (!stepSingly) return false;
    if (callbacks_.beforeStep) callbacks_.beforeStep(machine_);
    StepPastConditionalTrap();
    ++steps;
    if (callbacks_.afterStep) callbacks_.afterStep(machine_);
    if (callbacks_.afterChunk) callbacks_.afterChunk(machine_);
    return true;
}

// A HLT waits until a request can end it, a Stop or a breakpoint edit; the
// state is published meanwhile so that the panels follow the lines.
void RunController::WaitInHalt() {
    haltWaiting_.store(true, std::memory_order_release);
    PublishDuringRun();
    if (callbacks_.onHaltWait) callbacks_.onHaltWait(true);
    int slices = 0;
    while (running_.load(std::memory_order_acquire) &&
           !holdRequest_.load(std::memory_order_acquire) && !machine_.InterruptDue()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (machine_.portBus) KitSync(true);
        if (machine_.interruptLines.TakeChanged()) ResumeAfterRequest();
        if (++slices % PublishIntervalMs == 0) PublishDuringRun();
    }
    haltWaiting_.store(false, std::memory_order_release);
    if (callbacks_.onHaltWait) callbacks_.onHaltWait(false);
    // The wait is no simulated time to be made up.
    if (pacer_) pacer_->Anchor(machine_.tstates);
}

// ---- the kit's chips ----------------------------------------------------------------

void RunController::KitSync(bool resume) {
    PortBus* bus = machine_.portBus;
    if (!bus) {
        kitDeadline_ = PortBus::NoEvent;
        return;
    }
    kitDeadline_ = bus->Sync(machine_.tstates);
    if (!machine_.irq.halted) kitSkips_ = 0;
    // An input change or a new deadline cleared the go flag to get here.
    if (resume) ResumeAfterRequest();
}

// No instruction takes more than 18 T-states, so a chunk of this many ends
// before the deadline; the chunks shrink towards it, and the last single
// step ends within one instruction after it.
std::uint64_t RunController::KitStepsToDeadline() const {
    constexpr std::uint64_t LongestInstruction = 18;
    if (kitDeadline_ == PortBus::NoEvent) return NoLimit;
    if (kitDeadline_ <= machine_.tstates) return 1;
    return std::max<std::uint64_t>(1, (kitDeadline_ - machine_.tstates) / LongestInstruction);
}

// A HLT with a timer event to come: time passes to it, so that a program
// that waits for its timer's interrupt goes on at once. A HLT the events do
// not end (their line masked) stops skipping after a while and waits as any.
bool RunController::KitSkipToDeadline() {
    constexpr int MaxSkips = 64;
    if (kitDeadline_ == PortBus::NoEvent || kitSkips_ >= MaxSkips) return false;
    ++kitSkips_;
    machine_.tstates = std::max(machine_.tstates, kitDeadline_);
    KitSync(true);
    return true;
}

// ---- conditional breakpoints ------------------------------------------------------

void RunController::StepPastConditionalTrap() {
    try {
        StepMachine();
    } catch (const Diagnostic& stop) {
        if (!PassConditionalTrap(stop)) throw;
    }
}

// A trap of a conditional breakpoint whose condition does not hold (or whose
// hit has not come) is passed transparently: the instruction under it runs
// once with its own byte in place, then the trap goes back. Only the hit of a
// trap costs anything; the run loop itself is unchanged.
bool RunController::PassConditionalTrap(const Diagnostic& stop) {
    if (stop.GetCode() != ErrCode::Breakpoint) return false;
    const std::uint16_t at = machine_.PC;
    std::uint8_t original = 0;
    {
        std::lock_guard lock(breakpointMutex_);
        if (!armed_) return false;
        const std::vector<BreakpointEntry>& entries = breakpoints_.Breakpoints();
        // The first entry at an address holds the byte from before any trap.
        const auto savedAt = [&entries](std::uint16_t a) -> const BreakpointEntry* {
            const BreakpointEntry* first = nullptr;
            bool trapped = false;
            for (const BreakpointEntry& e : entries) {
                if (e.address != a) continue;
                if (first == nullptr) first = &e;
                trapped = trapped || e.enabled;
            }
            return trapped ? first : nullptr;
        };
        const BreakpointEntry* here = savedAt(at);
        if (here == nullptr) return false; // the program's own opcode 08h
        original = here->savedByte;
        // Conditions see memory as the program has it, not the traps.
        const auto read = [&](std::uint16_t a) {
            const BreakpointEntry* e = savedAt(a);
            return e != nullptr ? e->savedByte : machine_.memory[a];
        };
        if (breakpoints_.ShouldStop(at, machine_.Regs(), read)) return false;
    }
    machine_.memory[at] = original;
    struct Rearm {
        RunController& self;
        std::uint16_t at;
        ~Rearm() { self.RearmTrap(at); }
    } rearm{*this, at};
    StepMachine();
    return true;
}

void RunController::RearmTrap(std::uint16_t at) {
    std::lock_guard lock(breakpointMutex_);
    if (!armed_) return;
    bool enabled = false;
    for (const BreakpointEntry& e : breakpoints_.Breakpoints())
        enabled = enabled || (e.address == at && e.enabled);
    if (!enabled) return;
    // The instruction may have written its own address; an edit during a
    // wait may have placed the trap already.
    const std::uint8_t now = machine_.memory[at];
    if (now != BreakpointList::TrapOpcode) breakpoints_.RecaptureSavedByte(at, now);
    machine_.memory[at] = BreakpointList::TrapOpcode;
}

// ---- history ----------------------------------------------------------------------

void RunController::SetHistoryLimit(std::size_t limit) {
    if (IsBusy() || limit == history_.Limit()) return;
    Join();
    history_.SetLimit(limit);
}

void RunController::ClearHistory() {
    if (IsBusy()) return;
    Join();
    history_.Clear();
}

// Undoing runs on the owner's thread: it never waits, and no run thread
// exists meanwhile (the machine is idle). The snapshot follows.
bool RunController::UndoSteps(std::uint64_t count, bool* outside, bool toBreakpoint,
                              std::uint64_t& undone) {
    undone = 0;
    if (outside) *outside = false;
    if (IsBusy()) return false;
    Join();
    if (!toBreakpoint && history_.Depth() < count) return false;
    {
        std::lock_guard lock(breakpointMutex_);
        while (undone < count) {
            bool acted = false;
            if (!history_.StepBack(machine_, &acted)) break;
            ++undone;
            if (outside && acted) *outside = true;
            if (toBreakpoint && breakpoints_.IsBreakpointEnabled(machine_.PC)) break;
        }
    }
    Publish();
    return true;
}

bool RunController::StepBack(std::uint64_t count, bool* outside) {
    std::uint64_t undone = 0;
    return UndoSteps(count, outside, false, undone);
}

std::uint64_t RunController::ReverseRun(bool* outside) {
    std::uint64_t undone = 0;
    UndoSteps(NoLimit, outside, true, undone);
    return undone;
}
