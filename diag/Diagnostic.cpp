#include "diag/Diagnostic.h"

#include <cctype>

Diagnostic::Diagnostic() : message_("No Error") { ReadPlace(); }

Diagnostic::Diagnostic(int kind, int code, std::string message)
    : message_(std::move(message)), code_(code), kind_(kind), error_(kind != 0) {
    ReadPlace();
}

namespace {
// The number after the first occurrence of word: -1 without the word, 0 when
// no digit follows it.
int NumberAfter(const std::string& text, const char* word) {
    const auto at = text.find(word);
    if (at == std::string::npos) return -1;
    std::size_t i = at + std::char_traits<char>::length(word);
    while (i < text.size() && !std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    if (i == text.size()) return 0;
    long value = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        if (value < 100000000) value = value * 10 + (text[i] - '0');
        ++i;
    }
    return static_cast<int>(value);
}
} // namespace

void Diagnostic::ReadPlace() {
    line_ = NumberAfter(message_, "Line");
    column_ = NumberAfter(message_, "Column");
}
