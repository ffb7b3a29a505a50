#pragma once

#include "diag/Diagnostic.h"

#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class DefaultKitHost;
class HintWatch;
class KeypadBridge;
class RunController;
struct ProgramMap;

// Turns the run controller's reports, which come on the run thread, into
// signals on the window thread. The reports travel as queued calls through a
// relay that Detach cuts, so nothing reaches a window being destroyed.
//
// What the run thread says between reports (what it waits for, that it
// published its state before a wait, the LED digits it saw change) is kept
// here in atomics or under a lock for the window to take when it looks.
class RunReporter : public QObject {
    Q_OBJECT
public:
    // What the program waits for in a system call, if anything.
    enum class Wait { None, Keypad, Com1, Com2, Interrupt };
    using Digits = std::array<std::uint32_t, 8>;

    RunReporter(RunController& controller, QObject* parent);
    ~RunReporter() override;

    // Installs the controller's callbacks and the wait notices of the keypad
    // bridge and the kit host.
    void Attach(KeypadBridge& bridge, DefaultKitHost& host);
    // Posts nothing more (reports still under way are dropped).
    void Detach();
    // Empties the controller's callbacks, once its run thread has ended.
    void Release();

    Wait CurrentWait() const { return wait_.load(); }
    // "waiting for COM1" and the like; empty for None.
    static QString WaitText(Wait wait);
    // Once per wait: the run thread published its state before waiting.
    bool TakeWaitPublished() { return waitPublished_.exchange(false, std::memory_order_acq_rel); }
    void ForgetWaitPublished() { waitPublished_.store(false, std::memory_order_relaxed); }
    // Before a command starts (no run thread yet): the digits the run thread
    // compares the machine's against.
    void StartDigits(const Digits& digits) { runLed_ = digits; }
    // The digits handed over since the last call; false when none were.
    bool TakeDigits(Digits& out);

    // Before a command starts (no run thread yet): the hints on common
    // mistakes watch it (map must outlive the command), checked by the run
    // thread after each chunk; or, with nullptr, nothing watches it.
    void StartHints(const ProgramMap* map, std::uint16_t sp);
    // What the watch found; read only once the run thread has ended.
    const HintWatch* Hints() const { return hints_.get(); }

signals:
    // A single step ended (error: its stop), or a run's first step raised.
    void stepped(const std::optional<Diagnostic>& error);
    void finished();
    void stopped(const Diagnostic& stop, bool silent);
    // An animated run published a state to show; one is pending at most.
    void refreshed();
    void waitChanged(RunReporter::Wait kind, bool started);

private:
    class Relay;

    void NoteWait(Wait kind, bool waiting);

    RunController& controller_;
    std::shared_ptr<Relay> relay_;
    std::atomic<bool> refreshPending_{false};
    std::atomic<bool> waitPublished_{false};
    std::atomic<Wait> wait_{Wait::None};

    Digits runLed_{}; // the run thread's last seen digits
    std::mutex ledMutex_;
    Digits ledShared_{};
    std::atomic<bool> ledDirty_{false};
    // Set between commands, used by the run thread during one.
    std::unique_ptr<HintWatch> hints_;
};
