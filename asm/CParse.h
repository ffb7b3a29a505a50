#pragma once

#include "asm/CMyException.h"

#include <cstdint>
#include <string>

class C8085Object;

// The assembler, bound once to its machine. Both runs raise CMyException on
// the first error.
class CParse {
public:
    explicit CParse(C8085Object& machine);
    virtual ~CParse();

    // Assembles a source file into the machine and writes path + ".debug".
    void Assemble(const std::string& path);
    // Assembles one line at address (no file, no debug record).
    void AssembleLine(std::uint16_t address, const std::string& text);

    const std::string& GetDebugName() const { return debugName_; }
    const CMyException& GetLastError() const { return lastError_; }

private:
    C8085Object& machine_;
    std::string debugName_;
    CMyException lastError_;
};
