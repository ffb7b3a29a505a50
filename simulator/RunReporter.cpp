#include "simulator/RunReporter.h"

#include "core/DefaultKitHost.h"
#include "core/Machine.h"
#include "core/RunController.h"
#include "core/RunHints.h"
#include "simulator/KeypadBridge.h"

#include <algorithm>

class RunReporter::Relay {
public:
    explicit Relay(RunReporter* reporter) : reporter_(reporter) {}

    template <class Fn> void Post(Fn&& fn) {
        std::lock_guard lock(mutex_);
        if (reporter_)
            QMetaObject::invokeMethod(reporter_, std::forward<Fn>(fn), Qt::QueuedConnection);
    }
    void Detach() {
        std::lock_guard lock(mutex_);
        reporter_ = nullptr;
    }

private:
    std::mutex mutex_;
    RunReporter* reporter_;
};

RunReporter::RunReporter(RunController& controller, QObject* parent)
    : QObject(parent), controller_(controller), relay_(std::make_shared<Relay>(this)) {}

RunReporter::~RunReporter() {
    relay_->Detach();
}

// The run thread says what it waits for in an atomic and tells the window
// with a queued call.
void RunReporter::NoteWait(Wait kind, bool waiting) {
    if (waiting) {
        wait_.store(kind);
    } else {
        Wait expected = kind;
        wait_.compare_exchange_strong(expected, Wait::None);
    }
    relay_->Post([this, kind, waiting] { emit waitChanged(kind, waiting); });
}

void RunReporter::Attach(KeypadBridge& bridge, DefaultKitHost& host) {
    bridge.onWaitBegin = [this] {
        controller_.EnterBlockingWait();
        NoteWait(Wait::Keypad, true);
    };
    bridge.onWaitEnd = [this] {
        NoteWait(Wait::Keypad, false);
        controller_.LeaveBlockingWait();
    };
    host.SetSerialWaitNotice([this](const std::string& port, bool waiting) {
        NoteWait(port == "COM2" ? Wait::Com2 : Wait::Com1, waiting);
    });

    RunController::Callbacks callbacks;
    callbacks.onRefresh = [this] {
        if (refreshPending_.exchange(true)) return; // the window has one pending already
        relay_->Post([this] {
            refreshPending_ = false;
            emit refreshed();
        });
    };
    callbacks.onFinished = [this] { relay_->Post([this] { emit finished(); }); };
    callbacks.onStepped = [this](const std::optional<Diagnostic>& error) {
        relay_->Post([this, error] { emit stepped(error); });
    };
    callbacks.onStopped = [this](const Diagnostic& stop, bool silent) {
        relay_->Post([this, stop, silent] { emit stopped(stop, silent); });
    };
    // The digits are compared after every chunk of a run's instructions (a
    // few milliseconds apart at most, before each published snapshot) and
    // handed over only when they changed, so the window can repaint the
    // display during a run without slowing every instruction down.
    callbacks.afterChunk = [this](Machine& m) {
        if (hints_) hints_->Check(m);
        if (std::equal(runLed_.begin(), runLed_.end(), std::begin(m.ledDigits))) return;
        std::copy(std::begin(m.ledDigits), std::end(m.ledDigits), runLed_.begin());
        {
            std::lock_guard lock(ledMutex_);
            ledShared_ = runLed_;
        }
        ledDirty_.store(true, std::memory_order_release);
    };
    // A system call about to wait has published where the program is; the
    // window shows it at its next look (at once for the keypad and COM ports,
    // through waitChanged).
    callbacks.onWait = [this] { waitPublished_.store(true, std::memory_order_release); };
    // A HLT that waits for an interrupt shows in the caption; the panel's
    // requests end it, Stop too.
    callbacks.onHaltWait = [this](bool waiting) { NoteWait(Wait::Interrupt, waiting); };
    controller_.SetCallbacks(std::move(callbacks));
}

void RunReporter::Detach() {
    relay_->Detach();
}

void RunReporter::Release() {
    controller_.SetCallbacks({});
}

void RunReporter::StartHints(const ProgramMap* map, std::uint16_t sp) {
    hints_ = map ? std::make_unique<HintWatch>(*map, sp) : nullptr;
}

bool RunReporter::TakeDigits(Digits& out) {
    if (!ledDirty_.exchange(false, std::memory_order_acq_rel)) return false;
    std::lock_guard lock(ledMutex_);
    out = ledShared_;
    return true;
}

QString RunReporter::WaitText(Wait wait) {
    switch (wait) {
    case Wait::Keypad:
        return QStringLiteral("waiting for the keypad");
    case Wait::Com1:
        return QStringLiteral("waiting for COM1");
    case Wait::Com2:
        return QStringLiteral("waiting for COM2");
    case Wait::Interrupt:
        return QStringLiteral("halted, waiting for an interrupt");
    case Wait::None:
        break;
    }
    return {};
}
