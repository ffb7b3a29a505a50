#include "debuginfo/DebugInfo.h"

#include "diag/Diagnostic.h"

#include <charconv>
#include <string>

DebugInfo::~DebugInfo() {
    if (file_) std::fclose(file_);
}

void DebugInfo::Open(const std::string& path, Mode mode) {
    Close();
    if (path.empty())
        throw Diagnostic(Diagnostic::KindError, ErrCode::EmptyFileName, "CdebugData::Empty file name");
    file_ = std::fopen(path.c_str(), mode == Mode::Write ? "w" : "r");
    if (!file_)
        throw Diagnostic(Diagnostic::KindError, ErrCode::CannotOpenFile,
                           "CdebugData::Error could not open debug info file <" + path + ">");
    path_ = path;
}

void DebugInfo::Write(std::uint16_t address, int line) {
    if (!file_) return;
    char record[32];
    char* p = std::to_chars(record, record + 12, static_cast<int>(address)).ptr;
    *p++ = ' ';
    p = std::to_chars(p, p + 12, line).ptr;
    *p++ = ' ';
    std::fwrite(record, 1, static_cast<std::size_t>(p - record), file_);
}

void DebugInfo::Finish() {
    if (!file_) return;
    if (std::fflush(file_) != 0 || std::ferror(file_))
        throw Diagnostic(Diagnostic::KindError, ErrCode::CannotOpenFile,
                           "CdebugData::Error could not write debug info file <" + path_ + ">");
}

namespace {
// One "%d" of the records: blanks, an optional sign, digits. False at the end
// of the text or at anything that is no decimal number.
bool ReadInt(const char*& p, const char* end, long long& value) {
    while (p != end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')) ++p;
    bool negative = false;
    const char* q = p;
    if (q != end && (*q == '+' || *q == '-')) negative = *q++ == '-';
    if (q == end || *q < '0' || *q > '9') return false;
    long long v = 0;
    while (q != end && *q >= '0' && *q <= '9') {
        if (v < (1LL << 40)) v = v * 10 + (*q - '0');
        ++q;
    }
    p = q;
    value = negative ? -v : v;
    return true;
}
} // namespace

void DebugInfo::Load() {
    if (!file_) return;
    std::rewind(file_);
    std::string text;
    char chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file_)) > 0) text.append(chunk, n);
    addressMap_.reserve(text.size() / 8 + 1);
    lineMap_.reserve(text.size() / 8 + 1);
    const char* p = text.data();
    const char* end = p + text.size();
    long long address = 0, line = 0;
    while (ReadInt(p, end, address) && ReadInt(p, end, line)) {
        const auto a = static_cast<std::uint16_t>(address);
        const auto l = static_cast<int>(line);
        addressMap_[a] = l;
        lineMap_[l] = a;
    }
}

void DebugInfo::Close() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    addressMap_.clear();
    lineMap_.clear();
}

std::uint16_t DebugInfo::LineToAddress(int line) const {
    const auto it = lineMap_.find(line);
    if (it == lineMap_.end())
        throw Diagnostic(Diagnostic::KindStop, ErrCode::NoSourceLine,
                         "Source Line " + std::to_string(line) +
                             " has No equivalent 8085 memory address",
                         line, -1);
    return it->second;
}

int DebugInfo::AddressToLine(std::uint16_t address) const {
    const auto it = addressMap_.find(address);
    if (it == addressMap_.end())
        throw Diagnostic(Diagnostic::KindStop, ErrCode::NoSourceLine, "No equivalent source line");
    return it->second;
}

bool DebugInfo::FindLine(std::uint16_t address, int& line) const {
    const auto it = addressMap_.find(address);
    if (it == addressMap_.end()) return false;
    line = it->second;
    return true;
}
