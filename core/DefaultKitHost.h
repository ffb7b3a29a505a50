#pragma once

#include "core/KitHost.h"
#include "core/LptPrinter.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

// The kit host used by orvanta-cli and the IDE: serial ports mapped to device
// paths, a configurable printer, the tone through ALSA, real delays. The
// keypad and the stop request are supplied by the front end.
class DefaultKitHost : public KitHost {
public:
    using KeypadFunction =
        std::function<bool(const std::string& prompt, const std::string& initialText, int minimum,
                           int maximum, int& value)>;
    using StopFunction = std::function<bool()>;
    // Told after each successful print where the text went (LptPrinter::Describe).
    using PrintedFunction = std::function<void(const std::string& where)>;
    // Told on the program's thread when a serial receive starts and stops
    // waiting (KitHost::SerialReceiveWait).
    using SerialWaitFunction = std::function<void(const std::string& portName, bool waiting)>;

    static constexpr const char* DefaultCom1 = "/dev/ttyS0";
    static constexpr const char* DefaultCom2 = "/dev/ttyS1";
    static constexpr const char* DefaultToneDevice = "default";

    DefaultKitHost();

    // portName "COM1" or "COM2"; other names are ignored.
    void SetSerialPath(const std::string& portName, std::string path);
    // Folder of the serial ports' UUCP lock files; empty: none.
    void SetSerialLockFolder(std::string folder);
    void SetPrinter(LptPrinter printer);
    LptPrinter Printer() const;
    // ALSA playback device for the beeper; empty: always a silent wait.
    void SetToneDevice(std::string device);
    // Delays and tones return at once.
    void SetNoDelay(bool noDelay);
    void SetKeypad(KeypadFunction keypad);
    void SetStopPredicate(StopFunction stop);
    void SetPrintedNotice(PrintedFunction notice);
    void SetSerialWaitNotice(SerialWaitFunction notice);

    bool KeypadAsk(const std::string& prompt, const std::string& initialText, int minimum,
                   int maximum, int& value) override;
    void Print(const std::string& text) override;
    void Tone(int hz, int durationMs) override;
    void Sleep(int ms) override;
    bool DelaysWait() const override;
    std::string SerialDevicePath(const std::string& portName) override;
    std::string SerialLockFolder() override;
    bool StopRequested() override;
    void SerialReceiveWait(const std::string& portName, bool waiting) override;

private:
    mutable std::mutex mutex_; // settings may change between runs from another thread
    std::string com1_ = DefaultCom1;
    std::string com2_ = DefaultCom2;
    std::string lockFolder_;
    LptPrinter printer_;
    std::string toneDevice_ = DefaultToneDevice;
    // Read on every delay and tone of a run: no lock for it.
    std::atomic<bool> noDelay_{false};
    KeypadFunction keypad_;
    StopFunction stop_;
    PrintedFunction printed_;
    SerialWaitFunction serialWait_;
};
