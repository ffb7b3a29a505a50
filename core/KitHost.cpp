/*
 * Supplies the default serial lock folder and NullKitHost. NullKitHost is one static host without
 * devices: its prompts report cancellation, its printer raises a PrintFailed Diagnostic, and its
 * tones and delays return at once.
 */
#include "core/KitHost.h"

#include "core/LptPrinter.h"
#include "core/SerialPort.h"
#include "diag/Diagnostic.h"

std::string KitHost::SerialLockFolder() {
    return SerialPort::SystemLockFolder();
}

namespace {
class NoDevices final : public KitHost {
public:
    bool KeypadAsk(const std::string&, const std::string&, int, int, int&) override {
        return false;
    }
    void Print(const std::string&) override {
        throw Diagnostic(Diagnostic::KindError, ErrCode::PrintFailed,
                         LptPrinter::FailureText("LPT1"));
    }
    void Tone(int, int) override {}
    void Sleep(int) override {}
    // False tells the system calls that Tone and Sleep do not wait.
    bool DelaysWait() const override { return false; }
    std::string SerialDevicePath(const std::string&) override { return {}; }
    bool StopRequested() override { return false; }
};
} // namespace

KitHost& NullKitHost() {
    static NoDevices host;
    return host;
}
