#pragma once

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// Carries the keypad questions of a simulator window's kit host to the window
// thread. A question asked on the window thread itself (a single step) is shown
// there directly and waited for in a local event loop; a question asked by the
// run thread is handed over with a queued call while the run thread waits,
// never with a blocking queued call.
//
// While the kit board shows, a run thread's question is answered on the board
// instead: the thread waits for as many hex keys as the range's largest value
// has hex digits (most significant first), taking them from the board's
// presses. Stop and CancelAll end that wait as a cancel; a board hidden
// meanwhile hands the question to the prompt.
class KitBoard;

class KeypadBridge : public QObject {
    Q_OBJECT
public:
    explicit KeypadBridge(QObject* parent = nullptr);
    ~KeypadBridge() override;

    // Any thread. True with value set when the user confirmed a valid number.
    bool Ask(const std::string& prompt, const std::string& initialText, int minimum, int maximum,
             int& value);

    // Window thread: closes a waiting question as cancelled and answers every
    // later one with a cancel at once (the window is closing).
    void CancelAll();

    // Around the run thread's wait for the answer (the run controller's
    // EnterBlockingWait and LeaveBlockingWait).
    std::function<void()> onWaitBegin;
    std::function<void()> onWaitEnd;

    // True while a run-thread question waits for its answer.
    bool Waiting() const;

    // The board that answers while it shows (window thread, before a run).
    void SetBoard(KitBoard* board) { board_.store(board, std::memory_order_release); }
    // Window thread: whether the board shows now.
    void SetBoardShown(bool shown);
    bool BoardShown() const { return boardShown_.load(std::memory_order_acquire); }
    // Tells whether the run is to stop (the run controller's request).
    void SetStopPredicate(std::function<bool()> stop) { stopRequested_ = std::move(stop); }

    // The board's wait as the board shows it: keys wanted (0 while nothing
    // waits on the board), keys typed so far and their value.
    struct BoardWait {
        int wanted = 0;
        int typed = 0;
        unsigned value = 0;
        bool operator==(const BoardWait&) const = default;
    };
    BoardWait CurrentBoardWait() const;

private:
    struct Request {
        std::mutex mutex;
        std::condition_variable answered;
        bool done = false;
        bool confirmed = false;
        int value = 0;
        int ticket = 0;
    };
    static void Complete(const std::shared_ptr<Request>& request, bool confirmed, int value);
    enum class BoardAnswer { Value, Cancelled, Hidden };
    BoardAnswer AskBoard(KitBoard& board, int minimum, int maximum, int& value);

    mutable std::mutex mutex_;
    bool closed_ = false;
    std::shared_ptr<Request> pending_;

    std::atomic<KitBoard*> board_{nullptr};
    std::atomic<bool> boardShown_{false};
    std::function<bool()> stopRequested_;
    std::condition_variable boardChanged_; // with mutex_: hidden, cancelled
    std::atomic<int> boardWanted_{0};
    std::atomic<int> boardTyped_{0};
    std::atomic<unsigned> boardValue_{0};
};
