#pragma once

#include <string>

// The host services that the kit's system calls use: the keypad prompt, the
// printer, the beeper, the clock and the serial devices. The IDE, orvanta-cli
// and the tests each supply an implementation; the core never shows UI.
//
// Every operation is called on the thread that executes the program.
class KitHost {
public:
    virtual ~KitHost() = default;

    // Asks for a number within [minimum, maximum]. True with value set when the
    // user confirmed a valid number, false when the question was cancelled.
    virtual bool KeypadAsk(const std::string& prompt, const std::string& initialText, int minimum,
                           int maximum, int& value) = 0;

    // Hands text to the printer LPT1; raises Diagnostic (code 32) when the
    // destination cannot be written.
    virtual void Print(const std::string& text) = 0;

    // A tone of the given frequency; returns after durationMs, sound or not.
    virtual void Tone(int hz, int durationMs) = 0;

    // Waits ms milliseconds (may end early once a stop is requested).
    virtual void Sleep(int ms) = 0;

    // False when Tone and Sleep return at once: their system calls then do
    // not wait, and nobody is told of a wait. Default: they take their time.
    virtual bool DelaysWait() const { return true; }

    // Host device path for a serial port name ("COM1", "COM2"); empty when the
    // port has no device.
    virtual std::string SerialDevicePath(const std::string& portName) = 0;

    // Told when a serial receive on portName starts waiting for its byte
    // (waiting true) and when it ends, however it ends. Default: nothing.
    virtual void SerialReceiveWait(const std::string& portName, bool waiting) {
        (void)portName;
        (void)waiting;
    }

    // Folder of the UUCP lock files that serial ports honour and make
    // (SerialPort); empty: none. Default: the system's lock folder.
    virtual std::string SerialLockFolder();

    // True once the run executing the program is to stop: blocking waits
    // (serial receive, delays) give up when it says so. Thread-safe.
    virtual bool StopRequested() = 0;
};

// A host without devices: prompts are cancelled, the printer and the serial
// ports are unavailable, tones and delays return at once. Machines use it until
// a real host is set.
KitHost& NullKitHost();
