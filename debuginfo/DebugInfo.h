#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>

// Debug information: "%d %d " records of (address, 1-based source line).
// The assembler writes them; the document loads them for the two lookups,
// both by hash.
class DebugInfo {
public:
    enum class Mode { Read, Write };

    DebugInfo() = default;
    virtual ~DebugInfo();
    DebugInfo(const DebugInfo&) = delete;
    DebugInfo& operator=(const DebugInfo&) = delete;

    // Closes any open file and empties both maps first.
    void Open(const std::string& path, Mode mode);
    void Write(std::uint16_t address, int line);
    // Writer: pushes the records to the file and raises code 22 when the
    // file could not take them all (a full disk must not pass as success).
    void Finish();
    void Load();
    void Close();

    std::uint16_t LineToAddress(int line) const; // raises code 33
    int AddressToLine(std::uint16_t address) const; // raises code 33
    bool FindLine(std::uint16_t address, int& line) const;


private:
    std::FILE* file_ = nullptr;
    std::string path_;
    std::unordered_map<std::uint16_t, int> addressMap_;
    std::unordered_map<int, std::uint16_t> lineMap_;
};
