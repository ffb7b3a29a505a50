/*
 * Keeps the application's colour theme and works out colours that read on a given ground. Apply
 * stores the choice under View/Theme and SetPalette installs the light, dark or desktop palette;
 * the desktop palette is captured once, after the proxy style that redraws indicator outlines is
 * in place and before the first palette change. The colour helpers rest on WCAG relative luminance
 * and contrast; ReadableText and ReadableOn move HSL lightness in steps of 0.01 until a contrast
 * target is met. A toolbar action keeps its original picture in a property, so PaletteFollower can
 * derive a readable one again whenever the owner's palette changes.
 */
#include "session/Theme.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QProxyStyle>
#include <QSettings>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {
// Holds one of the strings KeyOf returns.
constexpr const char* ThemeKey = "View/Theme";

// The choice SetPalette set last; System until then.
Theme::Choice& CurrentChoice() {
    static Theme::Choice choice = Theme::Choice::System;
    return choice;
}

// The desktop's palette as it was before any theme was applied.
const QPalette& SystemPalette() {
    // Taken at the first call, so it must run before any setPalette; SetPalette and ApplyStored
    // both call it first.
    static const QPalette palette = QApplication::palette();
    return palette;
}

// Any choice but Light and Dark is stored as "system", which ApplyStored reads back as System.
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

// Only actions carrying this property are given new pictures by PaletteFollower.
constexpr const char* LightPictureKey = "orvantaLightPicture";
constexpr double StrokeContrast = 3.0; // WCAG non-text contrast

// A toolbar paints its buttons on Window or Button; the picture must read on
// both, so it is measured against the lighter of the two.
QColor ToolBarBackground(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Window), button = palette.color(QPalette::Button);
    // For example a window of luminance 0.8 and a button of 0.9 give the button.
    return Theme::RelativeLuminance(button) > Theme::RelativeLuminance(window) ? button : window;
}

class PaletteFollower : public QObject {
public:
    explicit PaletteFollower(QWidget* owner) : QObject(owner), owner_(owner) {}

    // Always returns false, so the owner still receives the event.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == owner_ && (event->type() == QEvent::PaletteChange ||
                                  event->type() == QEvent::ApplicationPaletteChange))
            Refresh();
        return false;
    }

private:
    // PaletteChange and ApplicationPaletteChange can both arrive for one switch; comparing the
    // background skips the repeat.
    void Refresh() {
        const QColor background = ToolBarBackground(owner_->palette());
        if (background == last_) return; // both events of one change
        last_ = background;
        // Only its own: a window inside it follows by itself.
        for (QAction* action : owner_->findChildren<QAction*>(Qt::FindDirectChildrenOnly)) {
            // Actions without the property keep the icon they were given.
            const QVariant light = action->property(LightPictureKey);
            if (light.isValid())
                action->setIcon(Theme::ReadableOn(light.value<QIcon>(), background));
        }
    }

    QWidget* owner_;
    // Starts as an invalid colour, so the first refresh always runs.
    QColor last_;
};

// The base style draws the outline of radio buttons and check boxes from the
// window colour: faint on a light window and all but gone on a dark one. This
// draws the outline again in a grey that reads on the window.
class ReadableIndicators final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        // The base drawing comes first and the outline is drawn over it.
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (element != PE_IndicatorRadioButton && element != PE_IndicatorCheckBox) return;
        const QColor window = option->palette.color(QPalette::Window);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setBrush(Qt::NoBrush);
        // Aimed above the 3:1 a stroke needs: antialiasing spreads a thin
        // circle over neighbouring pixels.
        painter->setPen(QPen(Theme::ReadableText(QColor(110, 110, 110), window, 4.5), 1));
        const QRect box = option->rect.adjusted(1, 1, -1, -1);
        if (element == PE_IndicatorRadioButton) {
            const QPointF centre = QPointF(box.center()) + QPointF(1, 1);
            // Even widths count as the next odd width: 12 and 13 both give a radius of 5.5.
            const qreal radius = (box.width() + (box.width() + 1) % 2) / 2.0 - 1;
            painter->drawEllipse(centre, radius, radius);
        } else {
            // The half-pixel insets put a 1-pixel pen on pixel centres, so the square edges stay
            // sharp.
            painter->drawRect(QRectF(option->rect).adjusted(0.5, 0.5, -1.5, -1.5));
        }
        // Restores pen, brush and hints, so the caller's painter is as it was.
        painter->restore();
    }
};

// Once, before the desktop's palette is taken: the style only adds to the
// base style's drawing, so that palette stays the same.
void UseReadableIndicators() {
    static bool done = false;
    // With no application yet, done stays false and a later call tries again.
    if (done || !qApp) return;
    done = true;
    // A style that is already a proxy is left as it is.
    if (qobject_cast<QProxyStyle*>(QApplication::style())) return;
    QApplication::setStyle(new ReadableIndicators(QApplication::style()->name()));
}

// Turns an sRGB channel into linear light: 128 gives c = 0.502 and about 0.216.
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
    UseReadableIndicators();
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
    // The choice is stored before the palette is set.
    QSettings().setValue(ThemeKey, QString::fromLatin1(KeyOf(choice)));
    SetPalette(choice);
}

void ApplyStored() {
    const QString key = QSettings().value(ThemeKey).toString();
    // A missing or unknown key gives System.
    const Choice choice = key == QLatin1String("light")  ? Choice::Light
                          : key == QLatin1String("dark") ? Choice::Dark
                                                         : Choice::System;
    // SetPalette is skipped only when both the stored and the current choice are System, leaving
    // the desktop palette untouched while the style and captured palette are still set up.
    if (choice != CurrentChoice() || choice != Choice::System) {
        SetPalette(choice);
    } else {
        UseReadableIndicators();
        SystemPalette();
    }
}

QPalette LightPalette() {
    QPalette p = QApplication::style()->standardPalette();
    // A style whose standard palette is dark still gets light colours.
    if (IsDark(p)) {
        // This constructor derives the other roles from the button and window colours.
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
    // Disabled text in all three text roles is the same mid grey.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    p.setColor(QPalette::Disabled, QPalette::Base, window);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(70, 70, 74));
    return p;
}

bool IsDark(const QColor& background) {
    // For example (45, 45, 48) has a luminance of about 0.026 and is dark; white has 1.0.
    return RelativeLuminance(background) < 0.2;
}

bool IsDark(const QPalette& palette) {
    // Judged by Base, the ground of text fields, not by Window.
    return IsDark(palette.color(QPalette::Base));
}

double RelativeLuminance(const QColor& colour) {
    const QColor c = colour.toRgb();
    // The weights add up to 1, so white gives 1 and black 0.
    return 0.2126 * Channel(c.red()) + 0.7152 * Channel(c.green()) + 0.0722 * Channel(c.blue());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    // Black against white gives (1 + 0.05) / (0 + 0.05) = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableText(const QColor& ink, const QColor& background, double minimum) {
    QColor c = ink.toRgb();
    if (Contrast(c, background) >= minimum) return c;
    float h, s, l;
    c.getHslF(&h, &s, &l);
    const bool lighter = IsDark(background);
    // At most 100 steps of 0.01, clamped at 0 and 1, so the result can still fall short of minimum
    // when lightness reaches its end.
    for (int step = 0; step < 100 && Contrast(c, background) < minimum; ++step) {
        l = lighter ? std::min(1.0f, l + 0.01f) : std::max(0.0f, l - 0.01f);
        c = QColor::fromHslF(h, s, l);
    }
    return c;
}

QColor ChangeMark(const QColor& background) {
    // A fixed pair chosen by IsDark, not measured by contrast.
    return IsDark(background) ? QColor(255, 128, 128) : QColor(200, 0, 0);
}

QColor CaptionText(const QColor& background) {
    return IsDark(background) ? QColor(255, 120, 210) : QColor(198, 0, 128);
}

namespace {
// done caches the result per opaque colour, so each colour is measured once across all sizes of a
// picture.
QRgb Readable(QRgb pixel, const QColor& background, QHash<QRgb, QRgb>& done) {
    // Alpha is set to 255 for measuring and caching; the pixel's own alpha is put back on return.
    const QRgb opaque = pixel | 0xff000000u;
    auto found = done.constFind(opaque);
    if (found == done.cend()) {
        QColor c = QColor::fromRgb(opaque);
        if (Contrast(c, background) < StrokeContrast) {
            float h, s, l;
            c.getHslF(&h, &s, &l);
            // Dark ink on a light picture becomes light ink; a colour keeps
            // its hue and only gets lighter.
            if (h < 0 || s < 0.3f) l = std::max(l, 1.0f - l);
            c = QColor::fromHslF(h, s, l);
            // Stops at full lightness even if 3:1 is not reached.
            while (Contrast(c, background) < StrokeContrast && l < 1.0f) {
                l = std::min(1.0f, l + 0.01f);
                c = QColor::fromHslF(h, s, l);
            }
        }
        found = done.insert(opaque, c.rgb());
    }
    return (*found & 0x00ffffffu) | (pixel & 0xff000000u);
}

QPixmap ReadablePixmap(const QPixmap& pixmap, const QColor& background, QHash<QRgb, QRgb>& done) {
    // ARGB32 makes each scanline an array of QRgb.
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 0) line[x] = Readable(line[x], background, done);
    }
    QPixmap result = QPixmap::fromImage(image);
    // Keeps the device pixel ratio, so the result lays out at the same size.
    result.setDevicePixelRatio(pixmap.devicePixelRatio());
    return result;
}
} // namespace

QIcon ReadableOn(const QIcon& picture, const QColor& background) {
    // A null picture or a light background returns the picture as given.
    if (picture.isNull() || !IsDark(background)) return picture;
    QIcon readable;
    QHash<QRgb, QRgb> done;
    // Each available size is taken at ratio 1.0, sharing one colour cache.
    for (const QSize& size : picture.availableSizes())
        readable.addPixmap(ReadablePixmap(picture.pixmap(size, 1.0), background, done));
    return readable;
}

void SetToolIcon(QAction* action, const QIcon& picture) {
    // The original is stored first, so a later palette change starts again from it, not from an
    // already lightened icon.
    action->setProperty(LightPictureKey, QVariant::fromValue(picture));
    action->setIcon(ReadableOn(picture, ToolBarBackground(QApplication::palette())));
}

void FollowPalette(QWidget* owner) {
    // The follower is a child of owner and is deleted with it.
    owner->installEventFilter(new PaletteFollower(owner));
}

} // namespace Theme
