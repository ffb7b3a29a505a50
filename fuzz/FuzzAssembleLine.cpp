// One-line assembly (the simulator's instruction edit): the first two bytes
// are the address (low byte first), the rest is the line's text.
#include "asm/Assembler.h"
#include "core/Machine.h"
#include "diag/Diagnostic.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto machine = std::make_unique<Machine>();
    static auto assembler = std::make_unique<Assembler>(*machine);
    if (size < 2) return 0;
    const auto address = static_cast<std::uint16_t>(data[0] | data[1] << 8);
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    try {
        assembler->AssembleLine(address, text);
        // What was stored disassembles.
        (void)machine->Disassemble(address, "");
    } catch (const Diagnostic& e) {
        if (e.GetMessage().empty()) std::abort();
    }
    return 0;
}
