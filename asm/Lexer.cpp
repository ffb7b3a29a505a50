/*
 * Reads a whole source file into memory and hands it out a line at a time to a fixed buffer, where
 * the lexer scans tokens. Open must succeed before ReadLine yields pieces. LexerBase::ReadLine or
 * SetLine loads a line and resets scan_. Each GetToken then calls NextToken, which moves scan_
 * past one token, copies its text into token_ and returns its kind, until TK_EOL, which also
 * advances the line counter. Errors are raised through Throw as a Diagnostic carrying the line and
 * the token's column.
 */
#include "asm/Lexer.h"

#include "diag/Diagnostic.h"
#include "diag/KeptTexts.h"
#include "isa/Ascii.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using ascii::IsBlank;
using ascii::IsDigit;
using ascii::IsHexDigit;
using ascii::IsLetter;
using ascii::IsWordChar;
} // namespace

// ---------------------------------------------------------------- reader

bool SourceReader::Open(const std::string& path) {
    Close();
    failureReason_.clear();
    // Every failure path leaves text_ empty and open_ false, so ReadLine yields nothing after a
    // failed Open.
    auto fail = [this](std::string reason) {
        text_.clear();
        failureReason_ = std::move(reason);
        return false;
    };
    // Only regular files, refused before opening (opening a device can have
    // effects; a FIFO would block).
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fail(std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return fail(std::strerror(EISDIR));
    if (!S_ISREG(st.st_mode)) return fail("not a regular file");
    // The type and size are checked again on the descriptor, because the path may name a different
    // file by the time it is opened.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail(std::strerror(errno));
    const std::string tooLarge = "larger than " + std::to_string(MaxSourceBytes >> 20) + " MiB";
    std::string reason;
    if (::fstat(fd, &st) != 0)
        reason = std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        reason = "not a regular file";
    else if (static_cast<unsigned long long>(st.st_size) > MaxSourceBytes)
        reason = tooLarge;
    else
        text_.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[65536];
    // Reads until end of file or an error, retrying on EINTR. The size cap is checked again per
    // chunk, since the file can grow after fstat.
    while (reason.empty()) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) reason = std::strerror(errno);
        if (n <= 0) break;
        if (text_.size() + static_cast<std::size_t>(n) > MaxSourceBytes)
            reason = tooLarge;
        else
            text_.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!reason.empty()) return fail(reason);
    // Only a complete, successful read marks the reader open; offset_ was reset to 0 by Close.
    open_ = true;
    return true;
}

void SourceReader::Close() {
    text_.clear();
    // Releases the buffer of a source of up to MaxSourceBytes, not just its contents.
    text_.shrink_to_fit();
    offset_ = 0;
    open_ = false;
}

bool SourceReader::ReadLine(char* buffer, std::size_t size) {
    if (!open_ || offset_ >= text_.size()) return false;
    // One byte is kept for the terminator. A 2000-character line with size 1024 comes out as
    // pieces of 1023 and 977 characters; a shorter one ends just after its newline.
    std::size_t take = std::min(size - 1, text_.size() - offset_);
    const char* start = text_.data() + offset_;
    if (const void* nl = std::memchr(start, '\n', take))
        take = static_cast<std::size_t>(static_cast<const char*>(nl) - start) + 1;
    std::memcpy(buffer, start, take);
    buffer[take] = '\0';
    offset_ += take;
    return true;
}

// ---------------------------------------------------------------- LexerBase

LexerBase::LexerBase() {
    ResetLexer();
}

void LexerBase::ResetLexer() {
    line_[0] = '\0';
    scan_ = nullptr;
    kind_ = TK_NONE;
    token_[0] = '\0';
    tokenLength_ = 0;
}

bool LexerBase::ReadLine(SourceReader& reader) {
    if (!reader.ReadLine(line_, LineMax)) return false;
    // A fresh line restarts the scan at its first character; a null scan_ would make every token
    // TK_EOL.
    scan_ = line_;
    return true;
}

void LexerBase::SetLine(std::string_view text) {
    std::size_t length = 0;
    // Copying stops at an embedded NUL or at LineMax - 1 characters, whichever comes first.
    while (length < text.size() && length < LineMax - 1 && text[length])
        ++length;
    std::memcpy(line_, text.data(), length);
    line_[length] = '\0';
    scan_ = line_;
}

int LexerBase::GetToken() {
    kind_ = NextToken();
    return kind_;
}

void LexerBase::Throw(int kind, int code, std::string_view text) {
    std::string message = ErrorContext();
    message += text;
    // Only when the context names a place does the error carry the line and a column clamped to at
    // least 1.
    if (ContextHasPlace())
        throw Diagnostic(kind, code, std::move(message), lineCounter_, PlaceColumn(Column()));
    throw Diagnostic(kind, code, std::move(message));
}

int LexerBase::SkipBlanks() {
    if (!scan_) return TK_EOL;
    while (IsBlank(*scan_))
        ++scan_;
    if (*scan_) return 1;
    // A null scan_ marks the line as used up, so later calls return TK_EOL at once without
    // touching the buffer.
    scan_ = nullptr;
    return TK_EOL;
}

int LexerBase::Column() const {
    if (!scan_) return 0;
    // scan_ stands just past the token, so its start is found by stepping back its length. For "
    // MVI A,5" after MVI: offset 5 - 3 + 1 = column 3.
    return static_cast<int>(scan_ - line_) - static_cast<int>(tokenLength_) + 1;
}

void LexerBase::SetToken(const char* begin, std::size_t length) {
    // Overlong tokens are cut to TokenMax - 1 characters so the terminator always fits.
    if (length >= TokenMax) length = TokenMax - 1;
    std::memcpy(token_, begin, length);
    token_[length] = '\0';
    tokenLength_ = length;
}

// ---------------------------------------------------------------- Lexer

std::string Lexer::ErrorContext() const {
    char text[64];
    std::snprintf(text, sizeof text, "Line - %d, Column %d", lineCounter_, Column());
    return text;
}

int Lexer::ScanNumber() {
    const char* p = scan_;
    // A leading zero picks the form: "0h" is hex 0, "0x1F" is hex "1F", a lone "0" before a
    // non-hex character is decimal 0, and "012" continues as "12".
    if (*p == '0') {
        const char next = p[1];
        if (next == 'h' || next == 'H') {
            SetToken(p, 1);
            scan_ = p + 2;
            return TK_HEX;
        }
        if (next == 'x') {
            const char* digits = p + 2;
            const char* end = digits;
            while (IsHexDigit(*end))
                ++end;
            SetToken(digits, static_cast<std::size_t>(end - digits));
            scan_ = end;
            const char after = *end;
            // A 0x number must be followed by a delimiter; "0x1G" raises an illegal hex number.
            if (after == '\0' || IsBlank(after) || after == ',' || after == ';' || after == '#' ||
                after == '+' || after == '-' || after == '*' || after == '/' || after == ')')
                return TK_HEX;
            Throw(Diagnostic::KindError, ErrCode::IllegalHexNumber, "Illegal Hexadecimal number");
        }
        if (!IsHexDigit(next)) {
            SetToken(p, 1);
            scan_ = p + 1;
            return TK_DECIMAL;
        }
        ++p; // a leading zero is dropped
    }
    if (!IsHexDigit(*p)) return 0;
    const char* end = p;
    // The run takes every hex digit, so "101b" and "19d" swallow their B or D suffix here and are
    // split off below.
    while (IsHexDigit(*end))
        ++end;
    SetToken(p, static_cast<std::size_t>(end - p));
    scan_ = end;
    // "1Fh": token "1F", and scan_ skips the h.
    if (*end == 'h' || *end == 'H') {
        scan_ = end + 1;
        return TK_HEX;
    }
    // Radix suffixes of other assemblers: B and D end the hex-digit run
    // itself, O and Q follow it. Each was an illegal number before.
    const auto allIn = [](const char* from, const char* to, char last) {
        for (const char* d = from; d != to; ++d)
            if (*d < '0' || *d > last) return false;
        return true;
    };
    if (!IsWordChar(*end) && end - p >= 1) {
        const char suffix = end[-1];
        // "101b" gives binary "101" only when every digit before the b is 0 or 1. "12b" falls
        // through to the checks below and is rejected.
        if ((suffix == 'b' || suffix == 'B') && end - p >= 2 && allIn(p, end - 1, '1')) {
            SetToken(p, static_cast<std::size_t>(end - 1 - p));
            return TK_BINARY;
        }
        if ((suffix == 'd' || suffix == 'D') && end - p >= 2 && allIn(p, end - 1, '9')) {
            SetToken(p, static_cast<std::size_t>(end - 1 - p));
            return TK_DECIMAL;
        }
    }
    // "17o" or "17q": the suffix follows the run and every digit must be 0 to 7; scan_ moves past
    // it.
    if ((*end == 'o' || *end == 'O' || *end == 'q' || *end == 'Q') && !IsWordChar(end[1]) &&
        allIn(p, end, '7')) {
        scan_ = end + 1;
        return TK_OCTAL;
    }
    // Without a suffix the run must be plain decimal, so "1F" raises an illegal decimal number.
    for (const char* d = p; d != end; ++d)
        if (!IsDigit(*d))
            Throw(Diagnostic::KindError, ErrCode::IllegalDecimalNumber, "Illegal Decimal number");
    if (IsWordChar(*end)) // 18o, 9z: a suffix that does not fit the digits
        Throw(Diagnostic::KindError, ErrCode::IllegalDecimalNumber, "Illegal Decimal number");
    return TK_DECIMAL;
}

int Lexer::NextToken() {
    if (SkipBlanks() == TK_EOL) {
        // The line counter advances when a line's TK_EOL is returned, so an error on a line is
        // reported with that line's number.
        ++lineCounter_;
        return TK_EOL;
    }
    const char* p = scan_;
    const char c = *p;
    // A comment takes the rest of the line as its token, leaving scan_ at the terminator.
    if (c == ';' || c == '#' || (c == '/' && p[1] == '/')) {
        const std::size_t length = std::strlen(p);
        SetToken(p, length);
        scan_ = p + length;
        return TK_COMMENT;
    }
    if (c == '.') {
        // The token is the letters after the point, without the point itself; a lone "." gives an
        // empty directive.
        const char* begin = p + 1;
        const char* end = begin;
        while (IsLetter(*end))
            ++end;
        SetToken(begin, static_cast<std::size_t>(end - begin));
        scan_ = end;
        return TK_DIRECTIVE;
    }
    // Words are tried before numbers, so "ABh" is an identifier here, never a hex number.
    if (IsLetter(c) || c == '_') {
        const char* end = p + 1;
        while (IsWordChar(*end))
            ++end;
        SetToken(p, static_cast<std::size_t>(end - p));
        // A colon directly after the word makes a label; "loop :" gives an identifier and then a
        // colon token.
        if (*end == ':') {
            scan_ = end + 1;
            return TK_LABEL;
        }
        scan_ = end;
        return IsMnemonic(TokenText()) ? TK_MNEMONIC : TK_IDENTIFIER;
    }
    if (const int kind = ScanNumber()) return kind;
    if (c == ',') {
        SetToken(p, 1);
        scan_ = p + 1;
        return TK_COMMA;
    }
    if (c == ':') {
        SetToken(p, 1);
        scan_ = p + 1;
        return TK_COLON;
    }
    // Any other character ends the scan with a syntax error.
    Throw(Diagnostic::KindError, ErrCode::SyntaxError, KeptText::NextTokenSyntaxError);
}
