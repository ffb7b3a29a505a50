/*
 * Assembles a source on its own into a fresh MemoryImage, with debug output off, the given default
 * origin and a listing recorder only when asked. The Intel HEX text is written from the image's
 * written ranges, and the listing is formatted after a successful run.
 */
#include "asm/ProgramExport.h"

#include "asm/Assembler.h"
#include "image/IntelHex.h"

std::string ExportedProgram::IntelHexText() const {
    return IntelHex::Write(image->memory.data(), image->WrittenRanges());
}

ExportedProgram AssembleForExport(const std::string& sourcePath, bool withListing,
                                  std::uint16_t origin) {
    ExportedProgram program;
    auto assembler = std::make_unique<Assembler>(*program.image);
    auto recorder = withListing ? std::make_unique<ListingRecorder>() : nullptr;
    assembler->SetDebugOutput(false);
    assembler->SetDefaultOrigin(origin);
    // A null pointer when no listing is wanted. The recorder must outlive Assemble, which holds
    // it.
    assembler->SetListingRecorder(recorder.get());
    try {
        assembler->Assemble(sourcePath);
    } catch (const Diagnostic& e) {
        const std::string& reason = assembler->SourceFailureReason();
        // Only a could-not-open error with a known reason is raised again with the reason added,
        // keeping kind, code, line and column; every other Diagnostic propagates unchanged.
        if (e.GetCode() != ErrCode::CannotOpenFile || reason.empty()) throw;
        throw Diagnostic(e.GetKind(), e.GetCode(), e.GetMessage() + ": " + reason, e.GetLine(),
                         e.GetColumn());
    }
    if (recorder) program.listing = FormatListing(*recorder, assembler->Symbols());
    return program;
}
