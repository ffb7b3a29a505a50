/*
 * Counts characters since the last newline; column carries over between calls, so pieces break
 * where the whole text would.
 */
#include "simulator/LongLines.h"

#include <algorithm>

QString BreakLongLines(const QString& text, int maxChars, int& column) {
    QString out;
    // max only keeps the size estimate from dividing by zero.
    out.reserve(text.size() + text.size() / std::max(1, maxChars) + 1);
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\n')) {
            column = 0;
        } else {
            if (column >= maxChars) {
                out += QLatin1Char('\n');
                column = 0;
            }
            ++column;
        }
        out += ch;
    }
    return out;
}
