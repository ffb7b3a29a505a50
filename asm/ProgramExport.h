#pragma once

#include "asm/Listing.h"
#include "image/MemoryImage.h"

#include <cstdint>
#include <memory>
#include <string>

// A source assembled afresh for an export: into an image of its own (never
// the simulator's machine, whose memory a run may have changed) and without
// writing a debug information file.
struct ExportedProgram {
    std::unique_ptr<MemoryImage> image = std::make_unique<MemoryImage>();
    std::string listing; // filled when asked for

    std::string IntelHexText() const;
};

// Raises the assembler's Diagnostic; "Error could not open file" carries why
// the source could not be read (": No such file or directory").
// origin: where a source without ORG is placed.
ExportedProgram AssembleForExport(const std::string& sourcePath, bool withListing,
                                  std::uint16_t origin = 0);
