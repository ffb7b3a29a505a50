/*
 * Keeps the board's shared inputs. A switch change or a key press calls InputChanged, which sets
 * the changed flag and clears any attached go flag so that the run thread notices. keysLock_
 * guards the key queue.
 */
#include "core/KitBoard.h"

void KitBoard::SetSwitches(std::uint8_t bits) {
    // exchange returns the old bits, so writing the same switches again signals nothing.
    if (switches_.exchange(bits, std::memory_order_acq_rel) != bits) InputChanged();
}

void KitBoard::PressKey(std::uint8_t code) {
    {
        std::lock_guard<std::mutex> hold(keysLock_);
        if (keys_.size() >= MaxWaitingKeys) keys_.pop_front();
        keys_.push_back(code);
    }
    // Called after the lock is released.
    InputChanged();
}

bool KitBoard::TakeKey(std::uint8_t& code) {
    std::lock_guard<std::mutex> hold(keysLock_);
    if (keys_.empty()) return false;
    code = keys_.front();
    keys_.pop_front();
    return true;
}

bool KitBoard::KeyWaiting() const {
    std::lock_guard<std::mutex> hold(keysLock_);
    return !keys_.empty();
}

void KitBoard::ClearKeys() {
    std::lock_guard<std::mutex> hold(keysLock_);
    keys_.clear();
}

void KitBoard::InputChanged() {
    changed_.store(true, std::memory_order_release);
    if (std::atomic<bool>* go = go_.load(std::memory_order_acquire))
        go->store(false, std::memory_order_release);
}
