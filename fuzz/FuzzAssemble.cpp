// Whole-source assembly: the input is a source file, assembled by the one
// Build sequence (which writes and reads back SOURCE.85.debug).
#include "asm/Assembler.h"
#include "asm/Build.h"
#include "core/Machine.h"
#include "debuginfo/DebugInfo.h"
#include "diag/Diagnostic.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

// A scratch folder of this process (in TMPDIR, else /dev/shm or /tmp),
// removed at exit.
char folder[4096];

void RemoveFolder() {
    ::unlink((std::string(folder) + "/prog.85.debug").c_str());
    ::unlink((std::string(folder) + "/prog.85").c_str());
    ::rmdir(folder);
}

const char* Folder() {
    if (!folder[0]) {
        const char* tmp = std::getenv("TMPDIR");
        if (!tmp || !*tmp) tmp = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::snprintf(folder, sizeof folder, "%s/orvanta-fuzz-XXXXXX", tmp);
        if (!::mkdtemp(folder)) std::abort();
        std::atexit(RemoveFolder);
    }
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto machine = std::make_unique<Machine>();
    static auto assembler = std::make_unique<Assembler>(*machine);
    const std::string path = std::string(Folder()) + "/prog.85";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    if (std::fclose(f) != 0) std::abort();
    DebugInfo debug;
    try {
        const BuildOutcome outcome = BuildProgram(*machine, *assembler, debug, path);
        // Both lookups over what was assembled.
        for (const AddressRange& r : machine->WrittenRanges()) {
            int line = 0;
            if (debug.FindLine(r.first, line)) (void)debug.LineToAddress(line);
        }
        (void)outcome;
    } catch (const Diagnostic& e) {
        if (e.GetMessage().empty()) std::abort();
    }
    return 0;
}
