#pragma once

#include <cstdint>
#include <functional>
#include <string>

// One serial device, held open for a single byte transfer. Every failure is
// raised as a Diagnostic without machine context: code 29 "Error opening "
// + name for the open, code 30 with the system's error text for a transfer.
class SerialPort {
public:
    // Polled between the short waits of a transfer; true cancels it.
    using StopPredicate = std::function<bool()>;

    SerialPort() = default;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;
    virtual ~SerialPort();

    // Opens devicePath read-write and exclusively (no second opener, root
    // included), only if it exists, in raw mode. name ("COM1") is what error
    // messages show.
    void Open(const std::string& name, const std::string& devicePath);

    // Waits for one byte and returns it. A stop request ends the wait with
    // code 30.
    std::uint8_t ReadByte(const StopPredicate& stop = {});
    // Sends exactly one byte (waiting while the device cannot take it).
    void WriteByte(std::uint8_t value, const StopPredicate& stop = {});

    void Close();

    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Name() const { return name_; }

    // Text raised when a receive or send is cancelled by a stop request.
    static constexpr const char* CancelledText = "Serial transfer cancelled: the run was stopped";
    // Text raised when the device reports end of input (the line hung up).
    static constexpr const char* HangUpText = "Serial device hung up (end of input)";

private:
    // Waits until the device is ready for events; false when stopped.
    void WaitReady(short events, const StopPredicate& stop);
    [[noreturn]] void RaiseTransferError(int error) const;

    int fd_ = -1;
    bool exclusiveSet_ = false;
    std::string name_;
};
