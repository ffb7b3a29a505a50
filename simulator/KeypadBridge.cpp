/*
 * Routes a keypad question to one of three answerers, chosen by the calling thread and the board.
 * On the bridge's own thread it opens the prompt modally and waits in a local event loop. On
 * another thread, while a board is set and shown, it reads hex keys from the board. Otherwise it
 * posts the prompt to the bridge's thread with a queued call and blocks on a shared Request until
 * Complete fills it in. mutex_ guards closed_, pending_ and the board wait's sleep, and the board
 * wait's progress is published through atomics that CurrentBoardWait reads.
 */
#include "simulator/KeypadBridge.h"

#include "core/KitBoard.h"
#include "simulator/KeypadPrompt.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>

namespace {
// How often the board's wait looks for a press, a Stop or a hidden board.
constexpr auto BoardLook = std::chrono::milliseconds(5);

// Hex keys a value up to maximum takes: 1 for 15, 2 for 255, 4 for 65535.
int KeysFor(int maximum) {
    // One key for the low digit, plus one for each further nibble: for maximum 300 (12Ch), 300>>4
    // is 18 and adds one, 18>>4 is 1 and adds another, and 1>>4 is 0, which stops at 3.
    int keys = 1;
    for (unsigned rest = static_cast<unsigned>(maximum) >> 4; rest != 0; rest >>= 4)
        ++keys;
    return keys;
}
} // namespace

KeypadBridge::KeypadBridge(QObject* parent) : QObject(parent) {}

KeypadBridge::~KeypadBridge() {
    CancelAll();
}

bool KeypadBridge::Waiting() const {
    std::lock_guard lock(mutex_);
    return pending_ != nullptr;
}

// The done flag lets only the first completion count, so the prompt's callback and CancelAll can
// both call this in either order. The notify comes after the lock is released.
void KeypadBridge::Complete(const std::shared_ptr<Request>& request, bool confirmed, int value) {
    {
        std::lock_guard lock(request->mutex);
        if (request->done) return;
        request->done = true;
        request->confirmed = confirmed;
        request->value = value;
    }
    request->answered.notify_all();
}

bool KeypadBridge::Ask(const std::string& prompt, const std::string& initialText, int minimum,
                       int maximum, int& value) {
    const QString promptText = QString::fromStdString(prompt);
    const QString initial = QString::fromStdString(initialText);
    // On the bridge's own thread no Request is made and onWaitBegin and onWaitEnd are not called;
    // the prompt runs modal with its own local loop.
    if (QThread::currentThread() == thread()) {
        {
            std::lock_guard lock(mutex_);
            if (closed_) return false;
        }
        KeypadPrompt::SetPrompt(promptText);
        std::int32_t v = 0;
        if (!KeypadPrompt::Ask(v, minimum, maximum, initial)) return false;
        value = v;
        return true;
    }

    // The board answers only off the bridge's thread. If it is hidden during the wait, the
    // question falls through and is asked again in the prompt.
    if (KitBoard* board = board_.load(std::memory_order_acquire); board && BoardShown()) {
        const BoardAnswer answer = AskBoard(*board, minimum, maximum, value);
        if (answer != BoardAnswer::Hidden) return answer == BoardAnswer::Value;
    }

    auto request = std::make_shared<Request>();
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        // pending_ lets CancelAll find this request and makes Waiting report true.
        pending_ = request;
    }
    if (onWaitBegin) onWaitBegin();
    // The lambda holds the Request by shared_ptr, so it stays alive even when the question is
    // cancelled before the queued call runs.
    QMetaObject::invokeMethod(
        this,
        [request, promptText, initial, minimum, maximum] {
            {
                std::lock_guard lock(request->mutex);
                if (request->done) return; // cancelled before it was shown
            }
            KeypadPrompt::SetPrompt(promptText);
            const int ticket =
                KeypadPrompt::Begin(minimum, maximum, initial, [request](bool ok, std::int32_t v) {
                    Complete(request, ok, v);
                });
            std::lock_guard lock(request->mutex);
            // Set under the request's lock, so CancelAll reads either 0 (prompt not yet begun, or
            // refused) or the real ticket. On a refusal, Begin returns 0 after its callback has
            // already completed the request.
            request->ticket = ticket;
        },
        Qt::QueuedConnection);
    {
        std::unique_lock lock(request->mutex);
        // No timeout: only Complete wakes this wait, either from the prompt's answer or from
        // CancelAll.
        request->answered.wait(lock, [&] { return request->done; });
    }
    {
        std::lock_guard lock(mutex_);
        // Cleared only if it is still this request.
        if (pending_ == request) pending_.reset();
    }
    if (onWaitEnd) onWaitEnd();
    if (!request->confirmed) return false;
    value = request->value;
    return true;
}

void KeypadBridge::SetBoardShown(bool shown) {
    {
        std::lock_guard lock(mutex_);
        // Stored under mutex_ so that a board wait, which checks BoardShown under the same lock
        // and then sleeps on boardChanged_, cannot miss a change that falls between its check and
        // its sleep.
        boardShown_.store(shown, std::memory_order_release);
    }
    boardChanged_.notify_all();
}

KeypadBridge::BoardWait KeypadBridge::CurrentBoardWait() const {
    BoardWait wait;
    wait.wanted = boardWanted_.load(std::memory_order_acquire);
    // While nothing waits on the board, every field reads zero.
    if (wait.wanted == 0) return {};
    wait.typed = boardTyped_.load(std::memory_order_acquire);
    wait.value = boardValue_.load(std::memory_order_acquire);
    return wait;
}

// Run thread. Keys pressed before the wait began count (the board keeps
// them), function keys are passed over, and a value outside the range starts
// the entry again.
KeypadBridge::BoardAnswer KeypadBridge::AskBoard(KitBoard& board, int minimum, int maximum,
                                                 int& value) {
    // With range 0..255, wanted is 2, and typing 3 then A gives 3Ah = 58, which is accepted. With
    // maximum 200 (C8h), typing F F gives 255, which is out of range, so typed and entered reset
    // and two fresh keys are wanted.
    const int wanted = KeysFor(maximum);
    int typed = 0;
    unsigned entered = 0;
    // Progress is zeroed before wanted is published, so a reader that sees wanted nonzero never
    // shows the previous wait's keys.
    boardTyped_.store(0, std::memory_order_release);
    boardValue_.store(0, std::memory_order_release);
    boardWanted_.store(wanted, std::memory_order_release);
    if (onWaitBegin) onWaitBegin();
    BoardAnswer answer = BoardAnswer::Cancelled;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (closed_) break;
            if (!BoardShown()) {
                answer = BoardAnswer::Hidden;
                break;
            }
        }
        if (stopRequested_ && stopRequested_()) break;
        std::uint8_t code = 0;
        bool done = false;
        while (!done && board.TakeKey(code)) {
            // Codes above 0Fh are function keys; they are taken from the board and dropped.
            if (code > 0x0F) continue;
            entered = (entered << 4) | code;
            ++typed;
            if (typed == wanted) {
                if (static_cast<int>(entered) >= minimum && static_cast<int>(entered) <= maximum) {
                    done = true;
                    // Keys still queued after an accepted value stay on the board for the next
                    // question.
                    break;
                }
                typed = 0;
                entered = 0;
            }
            boardValue_.store(entered, std::memory_order_release);
            boardTyped_.store(typed, std::memory_order_release);
        }
        if (done) {
            value = static_cast<int>(entered);
            answer = BoardAnswer::Value;
            break;
        }
        std::unique_lock lock(mutex_);
        // Sleeps up to BoardLook; SetBoardShown and CancelAll wake it early. The stop predicate is
        // only polled, so a Stop is noticed within one look.
        boardChanged_.wait_for(lock, BoardLook);
    }
    // Back to 0 tells the board's status line that nothing waits any more.
    boardWanted_.store(0, std::memory_order_release);
    if (onWaitEnd) onWaitEnd();
    return answer;
}

void KeypadBridge::CancelAll() {
    std::shared_ptr<Request> request;
    {
        std::lock_guard lock(mutex_);
        // Once closed_ is set, every later Ask and board wait returns a cancel at once.
        closed_ = true;
        request = pending_;
    }
    boardChanged_.notify_all();
    if (!request) return;
    int ticket = 0;
    {
        std::lock_guard lock(request->mutex);
        ticket = request->ticket;
    }
    Complete(request, false, 0);
    // A zero ticket needs no Cancel: either the queued lambda will see done and skip the prompt,
    // or the prompt was refused.
    if (ticket != 0) KeypadPrompt::Cancel(ticket);
}
