#pragma once

#include <QString>

// Output windows cut the lines they show after this many characters: a
// program that never ends a line would otherwise make one ever-growing line
// that the view lays out again on every append.
inline constexpr int MaxShownLineChars = 512;

// text with a line break put in after every maxChars characters that have
// no line break between them. column is the length of the line text starts
// on, and the length of its last line afterwards.
QString BreakLongLines(const QString& text, int maxChars, int& column);
