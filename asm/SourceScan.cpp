/*
 * Provides small helpers that read words, numbers, quoted text and comma-separated operands from
 * NUL-terminated source lines. Numeric helpers saturate at 2147483647 instead of overflowing, and
 * the operand splitter tracks quotes and parentheses so that commas and comment marks inside them
 * do not end an operand.
 */
#include "asm/SourceScan.h"

namespace sourcescan {

bool IsOperatorWord(const char* p, std::size_t n) {
    for (std::string_view op : {"mod", "shl", "shr", "and", "or", "xor"})
        if (SameWord(p, n, op)) return true;
    return false;
}

long ConvertNumber(std::string_view text, int radix) {
    // Accumulates in long long so a single step cannot overflow before the clamp. "129" in radix 8
    // stops at the 9 and gives 1 * 8 + 2 = 10.
    long long value = 0;
    for (char c : text) {
        const int digit = ascii::DigitValue(c);
        if (digit >= radix) break;
        value = value * radix + digit;
        if (value > 2147483647LL) return 2147483647L;
    }
    return static_cast<long>(value);
}

bool IsLetterHex(std::string_view word, long& value) {
    // The word needs a letter first and a closing h, and at least one digit before it: "ffh" gives
    // 255 and "fh" gives 15, while "hh" is false because h is no hex digit.
    if (word.size() < 2 || !IsLetter(word[0]) || (word.back() != 'h' && word.back() != 'H'))
        return false;
    long long v = 0;
    for (std::size_t i = 0; i + 1 < word.size(); ++i) {
        const int digit = ascii::HexValue(word[i]);
        if (digit < 0) return false;
        v = v * 16 + digit;
        if (v > 2147483647LL) v = 2147483647LL;
    }
    value = static_cast<long>(v);
    return true;
}

const char* ClosingQuote(const char* open) {
    const char quote = *open;
    const char* end = open + 1;
    // The search stops at the end of the line or at a newline, so a quote must close on its own
    // line.
    while (*end && *end != quote && *end != '\n')
        ++end;
    return *end == quote ? end : nullptr;
}

std::vector<std::string> SplitOperands(const char* p) {
    std::vector<std::string> out;
    std::string item;
    int depth = 0;
    char quote = 0;
    bool any = false;
    for (; *p && *p != '\n'; ++p) {
        // A comment mark ends the operands only outside quotes, so "';'" stays one operand.
        if (!quote && EndsOperand(p)) break;
        if (quote) {
            if (*p == quote) quote = 0;
        } else if (*p == '\'' || *p == '"') {
            quote = *p;
        } else if (*p == '(') {
            ++depth;
        } else if (*p == ')') {
            --depth;
        } else if (*p == ',' && depth == 0) {
            out.push_back(item);
            item.clear();
            any = true;
            continue;
        }
        item += *p;
        any = any || !IsBlank(*p);
    }
    // An empty line yields no operands, but any comma keeps empty items: "a,,b" yields three
    // operands with an empty middle one, and "a," yields "a" and "".
    if (any) out.push_back(item);
    for (std::string& s : out) {
        const auto b = s.find_first_not_of(" \t\r");
        const auto e = s.find_last_not_of(" \t\r");
        s = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    }
    return out;
}

void LineWords(const char* p, std::string& first, std::string& second) {
    auto word = [](const char*& q) {
        q = PastBlanks(q);
        const std::size_t n = WordLength(q);
        std::string w = ascii::Lower(std::string_view(q, n));
        q += n;
        // A colon directly after a word is skipped, so "table: db 1" gives "table" and "db". A
        // line that starts with a non-word character such as '.' yields two empty words, since q
        // does not move.
        if (*q == ':') ++q;
        return w;
    };
    first = word(p);
    second = word(p);
}

} // namespace sourcescan
