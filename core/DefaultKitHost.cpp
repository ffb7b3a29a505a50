/*
 * Carries out the kit host's services from settings that a front end may change on another thread:
 * serial device paths, the UUCP lock folder, the printer, the tone device and the front end's
 * callbacks are kept under one mutex, and the no-delay switch in an atomic. Each callback is
 * copied under the lock and called after the lock is released. The stop predicate is polled during
 * sliced sleeps and printing, so stopping a run ends long waits early. With no-delay set, Tone and
 * Sleep return at once.
 */
#include "core/DefaultKitHost.h"

#include "core/AlsaTone.h"
#include "core/SerialPort.h"

#include <chrono>
#include <thread>

namespace {
// Longest single sleep between two looks at the stop request.
constexpr int SleepSliceMs = 50;
} // namespace

// The lock folder starts as what SerialPort reports for the system; SetSerialLockFolder replaces
// it.
DefaultKitHost::DefaultKitHost() : lockFolder_(SerialPort::SystemLockFolder()) {}

void DefaultKitHost::SetSerialPath(const std::string& portName, std::string path) {
    std::lock_guard lock(mutex_);
    if (portName == "COM1")
        com1_ = std::move(path);
    else if (portName == "COM2")
        com2_ = std::move(path);
}

void DefaultKitHost::SetSerialLockFolder(std::string folder) {
    std::lock_guard lock(mutex_);
    lockFolder_ = std::move(folder);
}

std::string DefaultKitHost::SerialLockFolder() {
    std::lock_guard lock(mutex_);
    return lockFolder_;
}

void DefaultKitHost::SetPrinter(LptPrinter printer) {
    std::lock_guard lock(mutex_);
    printer_ = std::move(printer);
}

LptPrinter DefaultKitHost::Printer() const {
    std::lock_guard lock(mutex_);
    return printer_;
}

void DefaultKitHost::SetToneDevice(std::string device) {
    std::lock_guard lock(mutex_);
    toneDevice_ = std::move(device);
}

void DefaultKitHost::SetNoDelay(bool noDelay) {
    noDelay_.store(noDelay, std::memory_order_relaxed);
}

bool DefaultKitHost::DelaysWait() const {
    return !noDelay_.load(std::memory_order_relaxed);
}

void DefaultKitHost::SetKeypad(KeypadFunction keypad) {
    std::lock_guard lock(mutex_);
    keypad_ = std::move(keypad);
}

void DefaultKitHost::SetStopPredicate(StopFunction stop) {
    std::lock_guard lock(mutex_);
    stop_ = std::move(stop);
}

void DefaultKitHost::SetPrintedNotice(PrintedFunction notice) {
    std::lock_guard lock(mutex_);
    printed_ = std::move(notice);
}

void DefaultKitHost::SetSerialWaitNotice(SerialWaitFunction notice) {
    std::lock_guard lock(mutex_);
    serialWait_ = std::move(notice);
}

void DefaultKitHost::SerialReceiveWait(const std::string& portName, bool waiting) {
    SerialWaitFunction notice;
    {
        std::lock_guard lock(mutex_);
        // The callback is copied and run outside the lock, so it may call back into the host
        // without blocking on the mutex.
        notice = serialWait_;
    }
    if (notice) notice(portName, waiting);
}

bool DefaultKitHost::KeypadAsk(const std::string& prompt, const std::string& initialText,
                               int minimum, int maximum, int& value) {
    KeypadFunction keypad;
    {
        std::lock_guard lock(mutex_);
        keypad = keypad_;
    }
    // With no keypad callback the request fails and value is left as passed.
    return keypad ? keypad(prompt, initialText, minimum, maximum, value) : false;
}

void DefaultKitHost::Print(const std::string& text) {
    // Printer returns a copy, so the print runs without holding the mutex and a concurrent
    // SetPrinter does not affect it.
    LptPrinter printer = Printer();
    // A printer that stops taking text must not outlast a stop of the run.
    printer.Print(text, [this] { return StopRequested(); });
    PrintedFunction printed;
    {
        std::lock_guard lock(mutex_);
        printed = printed_;
    }
    // The notice is called after Print returns, with where the printer says the text went.
    if (printed) printed(printer.Describe());
}

void DefaultKitHost::Tone(int hz, int durationMs) {
    if (noDelay_.load(std::memory_order_relaxed)) return;
    std::string device;
    {
        std::lock_guard lock(mutex_);
        device = toneDevice_;
    }
    const auto start = std::chrono::steady_clock::now();
    // For example, 200 ms asked and Play returning after 50 ms leaves a Sleep of 150 ms; if Play
    // took the full 200 ms, no sleep follows.
    AlsaTone::Play(device, hz, durationMs);
    // Without a device, or when the device took the samples faster than it
    // plays them, the remainder is waited so the call lasts the full tone.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    if (elapsed.count() < durationMs) Sleep(durationMs - static_cast<int>(elapsed.count()));
}

void DefaultKitHost::Sleep(int ms) {
    if (noDelay_.load(std::memory_order_relaxed)) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // In slices, so that stopping the run does not wait out a long delay.
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end || StopRequested()) return;
        // Sleep(120) sleeps 50, 50 and 20 ms, checking the stop request before each slice.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            end - now, std::chrono::milliseconds(SleepSliceMs)));
    }
}

std::string DefaultKitHost::SerialDevicePath(const std::string& portName) {
    std::lock_guard lock(mutex_);
    if (portName == "COM1") return com1_;
    if (portName == "COM2") return com2_;
    // Only COM1 and COM2 are mapped; any other name gives an empty path.
    return {};
}

bool DefaultKitHost::StopRequested() {
    StopFunction stop;
    {
        std::lock_guard lock(mutex_);
        stop = stop_;
    }
    // With no predicate set, a stop is never requested.
    return stop && stop();
}
