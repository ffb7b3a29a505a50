#include "debuginfo/TemporaryFiles.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace TemporaryFiles {

namespace {

// A few slots suffice: the CLI has at most a debug file, its private folder
// and an export temporary at a time.
constexpr int SlotCount = 16;

enum State : int { Free, Filling, Listed };

struct Slot {
    std::atomic<int> state{Free};
    bool folder = false;
    char path[PATH_MAX];
};

Slot slots[SlotCount];

} // namespace

int Remember(const std::string& path, bool folder) {
    if (path.empty() || path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < SlotCount; ++i) {
        int expected = Free;
        if (!slots[i].state.compare_exchange_strong(expected, Filling)) continue;
        std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
        slots[i].folder = folder;
        slots[i].state.store(Listed);
        return i;
    }
    return -1;
}

void Forget(int slot) {
    if (slot >= 0 && slot < SlotCount) slots[slot].state.store(Free);
}

void RemoveAll() noexcept {
    // Files first: a folder can only be removed once it is empty.
    for (const bool folders : {false, true})
        for (Slot& s : slots)
            if (s.state.load() == Listed && s.folder == folders) {
                if (folders)
                    ::rmdir(s.path);
                else
                    ::unlink(s.path);
            }
}

SignalsHeld::SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &held, &old_);
}

SignalsHeld::~SignalsHeld() {
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

} // namespace TemporaryFiles
