// Execution with system calls: the input's first two bytes are the load
// address and start PC (low byte first), the third byte seeds the keypad
// answers, the rest is the program, copied into memory at the load address
// (wrapping). The kit host is scripted: no devices, no waits. The machine
// runs until it stops or 20,000 instructions have completed.
#include "core/KitHost.h"
#include "core/Machine.h"
#include "diag/Diagnostic.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

class ScriptedHost : public KitHost {
public:
    explicit ScriptedHost(std::uint8_t seed) : state_(seed) {}

    bool KeypadAsk(const std::string&, const std::string&, int minimum, int maximum,
                   int& value) override {
        state_ = state_ * 1103515245u + 12345u;
        if (state_ % 7 == 0 || maximum < minimum) return false; // cancelled
        const auto span =
            static_cast<std::uint64_t>(static_cast<std::int64_t>(maximum) - minimum) + 1;
        value = static_cast<int>(minimum + static_cast<std::int64_t>((state_ >> 8) % span));
        return true;
    }
    void Print(const std::string& text) override {
        if (printed_.size() < 4096) printed_ += text;
    }
    void Tone(int, int) override {}
    void Sleep(int) override {}
    std::string SerialDevicePath(const std::string&) override { return {}; }
    bool StopRequested() override { return false; }

private:
    std::uint32_t state_;
    std::string printed_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto machine = std::make_unique<Machine>();
    if (size < 3 || size > 65536 + 3) return 0;
    Machine& m = *machine;
    m.Reset();
    ScriptedHost host(data[2]);
    m.SetKitHost(&host);
    const auto start = static_cast<std::uint16_t>(data[0] | data[1] << 8);
    std::uint16_t address = start;
    for (std::size_t i = 3; i < size; ++i)
        m.memory[address++] = data[i];
    m.PC = start;
    m.SP = 0xFFF0;
    // Step Out armed now and then, as the simulator's Step Out does.
    if (data[2] & 0x80) m.SetStepOut(true);
    for (int step = 0; step < 20000; ++step) {
        try {
            m.Step();
        } catch (const Diagnostic& e) {
            if (e.GetMessage().empty() && e.GetCode() != ErrCode::StepOutDone) std::abort();
            break;
        }
        if (step % 1000 == 0) (void)m.Disassemble(m.PC, "");
    }
    m.SetKitHost(nullptr);
    return 0;
}
