#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>

// Debug information: "%d %d " records of (address, 1-based source line).
// The assembler writes them; the document loads them for the two lookups,
// both by hash.
//
// Writing goes to a temporary file in the target's folder that is renamed
// over the target when the writer is finished or closed, so a crash or a full
// disk never leaves a cut-off file; an existing target that is not a regular
// file (a link, FIFO, device, folder) or that the user may not write is never
// written through. Reading takes regular files only, of at most MaxFileBytes.
class DebugInfo {
public:
    enum class Mode { Read, Write };

    // The largest source the assembler reads (its lexer's limit must not
    // exceed it).
    static constexpr std::size_t MaxSourceBytes = std::size_t{64} << 20;
    // The most the writer can write, so the reader takes every file it makes:
    // one record per instruction, and an instruction takes at least three
    // bytes of source ("ei" and a blank or line end), even with .org going
    // back over the same addresses. A record is at most "65535 ", a line
    // number of at most eight digits (a 64 MiB source has fewer than 10^8
    // lines) and a blank.
    static constexpr std::size_t MaxRecordBytes = 15;
    static constexpr std::size_t MaxFileBytes = (MaxSourceBytes / 3 + 1) * MaxRecordBytes;

    DebugInfo() = default;
    virtual ~DebugInfo();
    DebugInfo(const DebugInfo&) = delete;
    DebugInfo& operator=(const DebugInfo&) = delete;

    // Closes any open file and empties both maps first.
    void Open(const std::string& path, Mode mode);
    void Write(std::uint16_t address, int line);
    // Writer: pushes the records to the file and puts it in place; raises
    // code 22 when the file could not take them all (a full disk must not
    // pass as success), and the previous file stays.
    void Finish();
    void Load();
    // Reads records from a text, as Load does from the file.
    void LoadText(std::string_view text);
    // A writer not finished yet puts what it wrote in place (a failed
    // assembly keeps its records), unless a write failed, or nothing was
    // written and there was no file before (a failed run creates no file).
    void Close();

    std::uint16_t LineToAddress(int line) const;    // raises code 33
    int AddressToLine(std::uint16_t address) const; // raises code 33
    bool FindLine(std::uint16_t address, int& line) const;

private:
    // Renames the temporary file over the target; false when that failed
    // (the temporary file is removed then).
    bool Commit();
    void Discard();

    std::FILE* file_ = nullptr; // the temporary file while writing
    std::string text_;          // the file's content while reading
    bool reading_ = false;
    std::string path_;
    std::string tempPath_;
    int tempSlot_ = -1; // tempPath_ in TemporaryFiles
    bool targetExisted_ = false;
    bool wroteRecord_ = false;
    unsigned targetMode_ = 0;
    std::unordered_map<std::uint16_t, int> addressMap_;
    std::unordered_map<int, std::uint16_t> lineMap_;
};
