// The Intel HEX reader on any text: it accepts or refuses with a
// "NAME:LINE: ..." message, and what it accepts, written again, reads back
// to the same memory.
#include "diag/Diagnostic.h"
#include "image/IntelHex.h"
#include "image/MemoryImage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    IntelHex::Data read;
    try {
        read = IntelHex::Read(text, "f.hex");
    } catch (const Diagnostic& e) {
        if (e.GetCode() != ErrCode::BadHexFile || e.GetMessage().rfind("f.hex:", 0) != 0)
            std::abort();
        return 0;
    }
    MemoryImage image;
    for (const IntelHex::Block& b : read.blocks)
        for (std::size_t i = 0; i < b.bytes.size(); ++i)
            image.StoreByte(static_cast<std::uint16_t>(b.address + i), b.bytes[i]);
    const std::string again = IntelHex::Write(image.memory.data(), image.WrittenRanges());
    MemoryImage back;
    IntelHex::Read(again, "again.hex").ApplyTo(back.memory.data());
    if (back.memory != image.memory) std::abort();
    return 0;
}
