// Debug-file loading: the input is the file's text, loaded as Load does,
// then both lookups are asked for what was loaded and a few neighbours.
#include "debuginfo/DebugInfo.h"
#include "diag/Diagnostic.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > DebugInfo::MaxFileBytes) return 0; // Open refuses larger files
    DebugInfo d;
    d.LoadText(std::string_view(reinterpret_cast<const char*>(data), size));
    for (int a : {0, 1, 2, 0x1000, 0x2000, 0xFFFF}) {
        int line = 0;
        const bool found = d.FindLine(static_cast<std::uint16_t>(a), line);
        try {
            const int same = d.AddressToLine(static_cast<std::uint16_t>(a));
            if (!found || same != line) std::abort();
            (void)d.LineToAddress(line);
        } catch (const Diagnostic& e) {
            if (e.GetCode() != ErrCode::NoSourceLine) std::abort();
        }
    }
    return 0;
}
