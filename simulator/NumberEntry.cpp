/*
 * ParseEntryNumber tries ParseNumber first and falls back to h-suffix hexadecimal;
 * CheckEntryNumber and DescribeEntryNumber both cut the text to MaxNumberText characters before
 * parsing and then test the range.
 */
#include "simulator/NumberEntry.h"

namespace {

bool IsHexDigit(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Hex digits followed by h or H, nothing else (no blanks, no sign).
bool ParseHSuffix(const QString& text, std::int32_t& value) {
    // At least one digit before the suffix: "h" alone is refused.
    if (text.size() < 2) return false;
    const QChar last = text.back();
    if (last != QLatin1Char('h') && last != QLatin1Char('H')) return false;
    const QString digits = text.left(text.size() - 1);
    for (const QChar c : digits)
        if (!IsHexDigit(c)) return false;
    // Leading zeros are free ("0FFh"); beyond 32 bits clamps as the other
    // forms do.
    qint64 v = 0;
    for (const QChar c : digits) {
        // The digits are checked above, so each adds 0 to 15; the 64-bit sum clamps as soon as it
        // passes 0x7FFFFFFF, so 80000000h gives 0x7FFFFFFF.
        v = v * 16 + QString(c).toInt(nullptr, 16);
        if (v > 0x7FFFFFFF) {
            value = 0x7FFFFFFF;
            return true;
        }
    }
    value = static_cast<std::int32_t>(v);
    return true;
}

} // namespace

bool ParseEntryNumber(const QString& text, std::int32_t& value) {
    // Whatever ParseNumber accepts wins; the suffix form is tried only after it fails.
    if (ParseNumber(text.toStdString(), value)) return true;
    return ParseHSuffix(text, value);
}

NumberCheck CheckEntryNumber(const QString& text, std::int32_t minimum, std::int32_t maximum,
                             std::int32_t& value) {
    std::int32_t v = 0;
    if (!ParseEntryNumber(text.left(static_cast<qsizetype>(MaxNumberText)), v))
        return NumberCheck::NotANumber;
    if (v < minimum || v > maximum) return NumberCheck::OutOfRange;
    // value is written only when the number is in range.
    value = v;
    return NumberCheck::Ok;
}

QString DescribeEntryNumber(const QString& text, std::int32_t minimum, std::int32_t maximum) {
    if (text.isEmpty()) return {};
    std::int32_t v = 0;
    if (!ParseEntryNumber(text.left(static_cast<qsizetype>(MaxNumberText)), v))
        return QStringLiteral("not a number");
    QString meaning;
    if (v < 0) {
        // Negative numbers are shown in decimal only.
        meaning = QStringLiteral("= %1").arg(v);
    } else {
        // In the assembler's own form: a leading 0 when the first digit is a
        // letter.
        QString hex = QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper();
        // Example: 2050 gives "0802", left as it is; 40960 gives "A000", which becomes "0A000".
        if (hex.front() > QLatin1Char('9')) hex.prepend(QLatin1Char('0'));
        meaning = QStringLiteral("= %1h = %2").arg(hex).arg(v);
    }
    if (v < minimum || v > maximum)
        meaning += QStringLiteral(", not within %1 and %2").arg(minimum).arg(maximum);
    return meaning;
}
