// The number and option parsers: the input is split at NUL bytes into
// command-line arguments for orvanta-cli run's option parser; every piece
// also goes through the CLI's and the keypad's number parsers, the keypad
// answer list and the JSON string escape (whose output must be valid UTF-8
// without raw control characters).
#include "cli/CliNumbers.h"
#include "cli/JsonWriter.h"
#include "cli/KitCli.h"
#include "cli/RunOptions.h"
#include "core/ParseNumber.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Checks a quoted JSON string: it must have no raw control characters and no unescaped quote
// inside, and every non-ASCII byte must begin a well-formed UTF-8 sequence.
bool ValidJsonString(const std::string& s) {
    if (s.size() < 2 || s.front() != '"' || s.back() != '"') return false;
    for (std::size_t i = 1; i + 1 < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20) return false;
        if (c == '"') return false;
        if (c == '\\') {
            i += (s[i + 1] == 'u') ? 6 : 2;
            continue;
        }
        // The lead byte gives the sequence length; continuation bytes 0x80–0xBF and the lead bytes
        // 0xC0 and 0xC1 give 0 and are refused.
        std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        // s.size() - 1 leaves the closing quote out, so a sequence may not run into it.
        if (n == 0 || i + n > s.size() - 1) return false;
        std::uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k < n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = cp << 6 | (d & 0x3F);
        }
        // The smallest code point each length may carry: E0 80 80, for example, decodes to 0,
        // which is below 0x800 and is refused as overlong.
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Opened once per process and given to every ScriptedKeys.
    static std::FILE* devNull = std::fopen("/dev/null", "w");
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args;
    std::size_t start = 0;
    // Splits at every NUL: "a\0b" gives {"a", "b"}, a trailing NUL adds an empty last argument,
    // and empty input gives one empty argument.
    for (;;) {
        const auto nul = input.find('\0', start);
        args.push_back(input.substr(start, nul - start));
        if (nul == std::string::npos) break;
        start = nul + 1;
    }
    try {
        const cli::RunOptions o = cli::ParseRunOptions(args);
        (void)o;
    } catch (const cli::UsageError& e) {
        if (*e.what() == '\0') std::abort();
    }
    for (const std::string& a : args) {
        for (std::uint64_t max :
             {std::uint64_t{0xFF}, std::uint64_t{0xFFFF}, std::uint64_t{0x7FFFFFFF}, UINT64_MAX}) {
            const auto v = cli::ParseNumber(a, max);
            if (v && *v > max) std::abort();
        }
        std::int32_t value = 0;
        (void)ParseNumber(a, value);
        // The first byte read as signed char makes the minimum range from -128 to 127, so negative
        // lower bounds are exercised too.
        const std::int32_t minimum = a.empty() ? 0 : static_cast<signed char>(a[0]);
        std::int32_t checked = 0;
        if (CheckNumber(a, minimum, 0xFFFF, checked) == NumberCheck::Ok &&
            (checked < minimum || checked > 0xFFFF))
            std::abort();
        ScriptedKeys keys(a, devNull);
        int answer = 0;
        for (int k = 0; k < 3; ++k)
            if (keys.Ask(0, 255, answer) && (answer < 0 || answer > 255)) std::abort();
        if (!ValidJsonString(cli::JsonEscape(a))) std::abort();
    }
    return 0;
}
