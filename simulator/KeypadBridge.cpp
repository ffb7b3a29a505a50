#include "simulator/KeypadBridge.h"

#include "simulator/KeypadPrompt.h"

#include <QCoreApplication>
#include <QThread>

KeypadBridge::KeypadBridge(QObject* parent) : QObject(parent) {}

KeypadBridge::~KeypadBridge() {
    CancelAll();
}

bool KeypadBridge::Waiting() const {
    std::lock_guard lock(mutex_);
    return pending_ != nullptr;
}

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

    auto request = std::make_shared<Request>();
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        pending_ = request;
    }
    if (onWaitBegin) onWaitBegin();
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
            request->ticket = ticket;
        },
        Qt::QueuedConnection);
    {
        std::unique_lock lock(request->mutex);
        request->answered.wait(lock, [&] { return request->done; });
    }
    {
        std::lock_guard lock(mutex_);
        if (pending_ == request) pending_.reset();
    }
    if (onWaitEnd) onWaitEnd();
    if (!request->confirmed) return false;
    value = request->value;
    return true;
}

void KeypadBridge::CancelAll() {
    std::shared_ptr<Request> request;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        request = pending_;
    }
    if (!request) return;
    int ticket = 0;
    {
        std::lock_guard lock(request->mutex);
        ticket = request->ticket;
    }
    Complete(request, false, 0);
    if (ticket != 0) KeypadPrompt::Cancel(ticket);
}
