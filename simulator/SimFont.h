#pragma once

#include <QFont>

// The fixed-pitch font of the panels, named explicitly: what a bare
// "monospace" resolves to depends on the fonts that happen to be installed.
inline QFont SimFixedFont(int pointSize) {
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace, QFont::PreferMatch);
    font.setFixedPitch(true);
    if (pointSize > 0) font.setPointSize(pointSize);
    return font;
}
