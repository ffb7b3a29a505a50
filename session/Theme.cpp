#include "session/Theme.h"

#include <QApplication>
#include <QSettings>
#include <QStyle>

#include <cmath>

namespace {
constexpr const char* ThemeKey = "View/Theme";

Theme::Choice& CurrentChoice() {
    static Theme::Choice choice = Theme::Choice::System;
    return choice;
}

// The desktop's palette as it was before any theme was applied.
const QPalette& SystemPalette() {
    static const QPalette palette = QApplication::palette();
    return palette;
}

const char* KeyOf(Theme::Choice choice) {
    switch (choice) {
    case Theme::Choice::Light:
        return "light";
    case Theme::Choice::Dark:
        return "dark";
    default:
        return "system";
    }
}

double Channel(int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
} // namespace

namespace Theme {

Choice Current() {
    return CurrentChoice();
}

namespace {
void SetPalette(Choice choice) {
    SystemPalette(); // taken before the first change
    CurrentChoice() = choice;
    switch (choice) {
    case Choice::Light:
        QApplication::setPalette(LightPalette());
        break;
    case Choice::Dark:
        QApplication::setPalette(DarkPalette());
        break;
    default:
        QApplication::setPalette(SystemPalette());
        break;
    }
}
} // namespace

void Apply(Choice choice) {
    QSettings().setValue(ThemeKey, QString::fromLatin1(KeyOf(choice)));
    SetPalette(choice);
}

void ApplyStored() {
    const QString key = QSettings().value(ThemeKey).toString();
    const Choice choice = key == QLatin1String("light")  ? Choice::Light
                          : key == QLatin1String("dark") ? Choice::Dark
                                                         : Choice::System;
    if (choice != CurrentChoice() || choice != Choice::System)
        SetPalette(choice);
    else
        SystemPalette();
}

QPalette LightPalette() {
    QPalette p = QApplication::style()->standardPalette();
    // A style whose standard palette is dark still gets light colours.
    if (IsDark(p)) {
        p = QPalette(QColor(239, 239, 239), QColor(255, 255, 255));
        p.setColor(QPalette::Text, Qt::black);
        p.setColor(QPalette::WindowText, Qt::black);
        p.setColor(QPalette::ButtonText, Qt::black);
    }
    return p;
}

QPalette DarkPalette() {
    const QColor window(45, 45, 48), base(30, 30, 30), text(230, 230, 230);
    const QColor button(58, 58, 61), disabled(128, 128, 128);
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(40, 40, 42));
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(255, 110, 110));
    p.setColor(QPalette::Light, QColor(80, 80, 84));
    p.setColor(QPalette::Midlight, QColor(68, 68, 72));
    p.setColor(QPalette::Mid, QColor(40, 40, 42));
    p.setColor(QPalette::Dark, QColor(25, 25, 26));
    p.setColor(QPalette::Shadow, QColor(0, 0, 0));
    p.setColor(QPalette::Highlight, QColor(38, 95, 170));
    p.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    p.setColor(QPalette::Link, QColor(110, 170, 255));
    p.setColor(QPalette::LinkVisited, QColor(190, 150, 255));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    p.setColor(QPalette::Disabled, QPalette::Base, window);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(70, 70, 74));
    return p;
}

bool IsDark(const QColor& background) {
    return RelativeLuminance(background) < 0.2;
}

bool IsDark(const QPalette& palette) {
    return IsDark(palette.color(QPalette::Base));
}

double RelativeLuminance(const QColor& colour) {
    const QColor c = colour.toRgb();
    return 0.2126 * Channel(c.red()) + 0.7152 * Channel(c.green()) + 0.0722 * Channel(c.blue());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ChangeMark(const QColor& background) {
    return IsDark(background) ? QColor(255, 128, 128) : QColor(200, 0, 0);
}

QColor CaptionText(const QColor& background) {
    return IsDark(background) ? QColor(255, 120, 210) : QColor(198, 0, 128);
}

} // namespace Theme
