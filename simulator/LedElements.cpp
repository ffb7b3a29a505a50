/*
 * Computes the integer geometry of seven-segment LED digits and their decimal points and paints
 * them with a QPainter. A segment is a six-sided shape derived from a start point, an angle, a
 * length and a thickness. A digit places its seven segments one after another, each from the tip
 * of one placed before, then measures its width and height and puts its decimal point past its
 * lower right corner. Drawing picks the on or off colour for each element from one bit of the
 * value.
 */
#include "simulator/LedElements.h"

#include <QPainter>
#include <QPolygon>

#include <cmath>
#include <cstdlib>

namespace {
constexpr double DegreesToRadians = 0.017453292519444445;

// A plain cast, truncating toward zero, used for every derived coordinate.
int Trunc(double v) {
    return static_cast<int>(v);
} // toward zero
} // namespace

// Screen y grows downward, so subtracting the sine makes positive angles point up. Example: angle
// 0, length 14, thickness 8 gives h 4, c1 and s1 2, cL 14, sL 0, c2 2, s2 -2, so the points are
// (x,y), (x+2,y-2), (x+16,y-2), (x+18,y), (x+16,y+2), (x+2,y+2), and the result is 18.
int LedSegment::SetGeometry(int x, int y, int length, int thickness, double angle) {
    const int h = thickness / 2;
    const int c1 = Trunc(h * std::cos((angle + 45) * DegreesToRadians));
    const int s1 = Trunc(h * std::sin((angle + 45) * DegreesToRadians));
    const int cL = Trunc(length * std::cos(angle * DegreesToRadians));
    const int sL = Trunc(length * std::sin(angle * DegreesToRadians));
    const int c2 = Trunc(h * std::cos((angle - 45) * DegreesToRadians));
    const int s2 = Trunc(h * std::sin((angle - 45) * DegreesToRadians));
    auto& p = points;
    p[0] = {x, y};
    p[1] = {p[0].x() + c1, p[0].y() - s1};
    p[2] = {p[1].x() + cL, p[1].y() - sL};
    p[3] = {p[2].x() + c2, p[2].y() - s2};
    p[4] = {p[3].x() - c1, p[3].y() + s1};
    p[5] = {p[4].x() - cL, p[4].y() + sL};
    p[6] = p[0];
    const double dx = p[3].x() - p[0].x();
    const double dy = p[3].y() - p[0].y();
    return Trunc(std::sqrt(dx * dx + dy * dy));
}

void LedSegment::Draw(QPainter& surface, const QColor& colour) const {
    QPolygon shape;
    // Only the six distinct points go in; point 6 repeats point 0 and drawPolygon closes the shape
    // itself.
    for (int i = 0; i < 6; ++i)
        shape << points[static_cast<std::size_t>(i)];
    surface.setPen(QPen(colour, 1, Qt::SolidLine));
    surface.setBrush(colour);
    surface.drawPolygon(shape);
}

// Default colours: red 200 when lit, a third of that when dark.
LedElement::LedElement() : on_(200, 0, 0), off_(200 / 3, 0, 0) {}

void LedDot::SetGeometry(int x, int y, int length, int thickness, double) {
    // Negative sizes fall back to 8.
    length_ = length < 0 ? 8 : length;
    thickness_ = thickness < 0 ? 8 : thickness;
    x_ = x;
    y_ = y;
}

void LedDot::Paint(QPainter& surface, const QColor& colour) const {
    surface.setPen(QPen(colour, 1, Qt::SolidLine));
    surface.setBrush(colour);
    surface.drawEllipse(QRect(x_, y_, length_, length_));
}

void LedDot::Draw(QPainter& surface, std::uint32_t value) const {
    Paint(surface, value ? on_ : off_);
}

void LedSpacer::SetGeometry(int x, int y, int length, int thickness, double) {
    length_ = length < 0 ? 8 : length;
    thickness_ = thickness < 0 ? 8 : thickness;
    spacer_ = true;
    x_ = x;
    y_ = y;
}

void LedDigit::SetGeometry(int x, int y, int length, int thickness, double angle) {
    length_ = length < 0 ? 14 : length;
    thickness_ = thickness < 0 ? 8 : thickness;
    Layout(x, y, angle);
}

void LedDigit::Layout(int x, int y, double angle) {
    const int L = length_;
    const int T = thickness_;
    const int h = T / 2;
    auto& s = segments_;
    // a, b, c, d, e, g, f: each starts from the tip of one placed before.
    s[0].SetGeometry(x, y, L, T, angle);
    s[1].SetGeometry(s[0].Tip().x() + h, s[0].Tip().y() + h, L, T, angle - 90);
    s[2].SetGeometry(s[1].Tip().x(), s[1].Tip().y() + h, L, T, angle - 90);
    s[3].SetGeometry(s[2].Tip().x() - h, s[2].Tip().y() + h, L, T, angle + 180);
    s[4].SetGeometry(s[3].Tip().x() - h, s[3].Tip().y() - h / 2, L, T, angle + 90);
    // This is g: it runs at the base angle from the top of e, and f starts 2h above the same
    // point.
    s[5].SetGeometry(s[4].Tip().x() + h, s[4].Tip().y() - h, L, T, angle);
    s[6].SetGeometry(s[4].Tip().x(), s[4].Tip().y() - 2 * h, L, T, angle + 90);
    // Width is the horizontal span between the tips of a and d; height runs from a's point 1 to
    // d's point 4.
    width_ = std::abs(s[0].Tip().x() - s[3].Tip().x());
    height_ = std::abs(s[3].points[4].y() - s[0].points[1].y());
    // The dot's side is a third of the length plus one: length 14 gives 5, with its left edge at x
    // + width + 10 and its top at the digit's bottom.
    const int side = L / 3 + 1;
    dot_.SetGeometry(x + width_ + side + 5, y + height_, side, side, 0);
    dot_.SetOnColour(on_);
    dot_.SetOffColour(off_);
}

// Bits above 7 are ignored. For value 0x06 only b and c light, showing a 1.
void LedDigit::Draw(QPainter& surface, std::uint32_t value) const {
    for (int k = 0; k < 7; ++k)
        segments_[static_cast<std::size_t>(k)].Draw(surface, (value >> k) & 1 ? on_ : off_);
    dot_.Paint(surface, (value >> 7) & 1 ? on_ : off_);
}
