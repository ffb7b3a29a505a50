#pragma once

#include <QObject>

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

    mutable std::mutex mutex_;
    bool closed_ = false;
    std::shared_ptr<Request> pending_;
};
