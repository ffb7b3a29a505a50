#include "core/KitHost.h"

#include "diag/Diagnostic.h"
#include "core/LptPrinter.h"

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
    std::string SerialDevicePath(const std::string&) override { return {}; }
    bool StopRequested() override { return false; }
};
} // namespace

KitHost& NullKitHost() {
    static NoDevices host;
    return host;
}
