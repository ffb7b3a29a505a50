#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

// The lab kit's front panel as the chips (run thread) and the board window
// (window thread) share it. Every member may be used from any thread.
class KitBoard {
public:
    // Keys of the board's keypad: the hex keys are their value, the function
    // keys follow.
    static constexpr std::uint8_t FirstFunctionKey = 0x10;
    static constexpr std::uint8_t LastFunctionKey = 0x17;
    // Presses kept when nobody takes them (a program that never reads).
    static constexpr std::size_t MaxWaitingKeys = 64;

    // Inputs, driven by the window (or the command line's schedule).
    void SetSwitches(std::uint8_t bits);
    std::uint8_t Switches() const { return switches_.load(std::memory_order_acquire); }
    // A key pressed on the board; beyond MaxWaitingKeys the oldest is dropped.
    void PressKey(std::uint8_t code);
    // The oldest press not yet taken; false when there is none.
    bool TakeKey(std::uint8_t& code);
    bool KeyWaiting() const;
    // Drops every press not yet taken.
    void ClearKeys();

    // Outputs, driven by the chips.
    void SetLeds(std::uint8_t bits) { Store(leds_, bits); } // bit 0 the rightmost
    std::uint8_t Leds() const { return leds_.load(std::memory_order_acquire); }
    void SetUpperLeds(std::uint8_t bits) { Store(upperLeds_, bits & 0x0F); } // four more
    std::uint8_t UpperLeds() const { return upperLeds_.load(std::memory_order_acquire); }
    void SetTimerLed(bool on) { Store(timerLed_, on ? 1 : 0); }
    bool TimerLed() const { return timerLed_.load(std::memory_order_acquire) != 0; }
    // What a wired timer output sounds on the beeper: 0 silent, else Hz.
    void SetBeeperHz(std::uint32_t hz) { Store(beeperHz_, hz); }
    std::uint32_t BeeperHz() const { return beeperHz_.load(std::memory_order_acquire); }
    // Counts changes of the outputs, so that a view redraws only when needed.
    std::uint64_t Revision() const { return revision_.load(std::memory_order_acquire); }

    // An input change clears the attached go flag (as InterruptLines does), so
    // that a running program's chips see it at the end of the chunk.
    void AttachGoFlag(std::atomic<bool>* go) { go_.store(go, std::memory_order_release); }
    void DetachGoFlag(std::atomic<bool>* go) {
        go_.compare_exchange_strong(go, nullptr, std::memory_order_acq_rel);
    }
    // Whether an input changed since the last call.
    bool TakeChanged() { return changed_.exchange(false, std::memory_order_acq_rel); }

private:
    template <class T, class V> void Store(std::atomic<T>& cell, V value) {
        if (cell.exchange(static_cast<T>(value), std::memory_order_acq_rel) !=
            static_cast<T>(value))
            revision_.fetch_add(1, std::memory_order_acq_rel);
    }
    void InputChanged();

    std::atomic<std::uint8_t> switches_{0};
    std::atomic<std::uint8_t> leds_{0};
    std::atomic<std::uint8_t> upperLeds_{0};
    std::atomic<std::uint8_t> timerLed_{0};
    std::atomic<std::uint32_t> beeperHz_{0};
    std::atomic<std::uint64_t> revision_{0};
    std::atomic<bool> changed_{false};
    std::atomic<std::atomic<bool>*> go_{nullptr};
    mutable std::mutex keysLock_;
    std::deque<std::uint8_t> keys_;
};
