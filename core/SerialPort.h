#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <termios.h>

// One serial device, held open for a single byte transfer. Every failure is
// raised as a Diagnostic without machine context: code 29 "Error opening "
// + name for the open, code 30 with the system's error text for a transfer.
//
// While open the port holds the device three ways: TIOCEXCL and flock() keep
// out later openers, and a UUCP lock file (LCK..ttyS0 in the lock folder)
// tells terminal programs that honour that convention; a live holder's lock
// file makes the open fail, a stale one (its process gone) is replaced. A lock
// folder the user may not write does not prevent the open: the port is then
// used without a lock file of its own.
class SerialPort {
public:
    // Polled between the short waits of a transfer; true cancels it.
    using StopPredicate = std::function<bool()>;

    // lockFolder: where UUCP lock files live; empty: none are read or made.
    explicit SerialPort(std::string lockFolder = SystemLockFolder());
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;
    virtual ~SerialPort();

    // Opens devicePath read-write and exclusively (no second opener, root
    // included), only if it exists. name ("COM1") is what error messages show.
    // A terminal is switched to byte transparency (no echo, no line editing,
    // no translation either way); its speed, parity, character size, stop
    // bits and flow control stay as they are, and Close puts every setting
    // back as it was found.
    void Open(const std::string& name, const std::string& devicePath);

    // Waits for one byte and returns it. A stop request ends the wait with
    // code 30.
    std::uint8_t ReadByte(const StopPredicate& stop = {});
    // Sends exactly one byte (waiting while the device cannot take it).
    void WriteByte(std::uint8_t value, const StopPredicate& stop = {});

    void Close();

    bool IsOpen() const { return fd_ >= 0; }
    // The system's folder for UUCP lock files: /run/lock, else /var/lock.
    static std::string SystemLockFolder();
    // The lock file's name for a device path: "LCK.." and the path below
    // /dev with '/' turned into '_' ("LCK..ttyS0", "LCK..pts_3").
    static std::string LockFileName(const std::string& devicePath);
    const std::string& Name() const { return name_; }

    // Text raised when a receive or send is cancelled by a stop request.
    static constexpr const char* CancelledText = "Serial transfer cancelled: the run was stopped";
    // Text raised when the device reports end of input (the line hung up).
    static constexpr const char* HangUpText = "Serial device hung up (end of input)";

private:
    // Waits until the device is ready for events; false when stopped.
    void WaitReady(short events, const StopPredicate& stop);
    [[noreturn]] void RaiseTransferError(int error) const;

    // False when a live process holds the device's lock file; otherwise true,
    // with lockPath_ set when this port made the lock file.
    bool TakeLockFile(const std::string& devicePath);
    void ReleaseLockFile();

    int fd_ = -1;
    bool exclusiveSet_ = false;
    bool restoreSettings_ = false;
    termios savedSettings_{};
    std::string name_;
    std::string lockFolder_;
    std::string lockPath_; // the lock file this port made; empty: none
};
