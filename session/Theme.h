#pragma once

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPalette>

class QAction;
class QWidget;

// The colour theme of every window: the desktop's palette, a light one or a
// dark one. Windows follow the application palette; the few colours drawn by
// hand (editor tokens, change marks, captions) are chosen by whether the
// palette they paint on is dark.
namespace Theme {
enum class Choice { System, Light, Dark };

Choice Current();
// Sets the application palette at once (every open window follows) and
// remembers the choice.
void Apply(Choice choice);
// At start: the remembered choice; System when none was made.
void ApplyStored();

QPalette LightPalette();
QPalette DarkPalette();
// Dark text on light ground or the other way round, by the palette's base.
bool IsDark(const QPalette& palette);
bool IsDark(const QColor& background);

// WCAG 2 relative luminance (0 black .. 1 white) and contrast ratio (1 .. 21).
double RelativeLuminance(const QColor& colour);
double Contrast(const QColor& a, const QColor& b);

// ink as text that reads on background: unchanged when it reaches minimum
// contrast, else made lighter (dark background) or darker, hue kept.
QColor ReadableText(const QColor& ink, const QColor& background, double minimum = 4.5);

// The panels' mark of a changed value: red that reads on background.
QColor ChangeMark(const QColor& background);
// The simulator's captions: magenta that reads on background.
QColor CaptionText(const QColor& background);

// The picture as it reads on background: unchanged on a light one; on a dark
// one every colour below 3:1 against it is lightened until it reaches 3:1,
// greys and black turned light, coloured strokes keeping their hue.
QIcon ReadableOn(const QIcon& picture, const QColor& background);
// A toolbar action's picture, kept readable in the current theme: owner
// re-derives it from picture whenever its palette changes (see FollowPalette).
void SetToolIcon(QAction* action, const QIcon& picture);
// Makes owner re-derive the pictures of its actions given by SetToolIcon when
// the theme changes.
void FollowPalette(QWidget* owner);
} // namespace Theme
