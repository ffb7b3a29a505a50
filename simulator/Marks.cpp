#include "simulator/Marks.h"

#include <QPainter>
#include <QPen>

#include <cmath>
#include <numbers>

void ArrowMark::SetGeometry(int x, int y, int size, int angleDegrees) {
    x_ = x;
    y_ = y;
    size_ = size;
    angle_ = angleDegrees;
    const double radians = angleDegrees * std::numbers::pi / 180.0;
    // Conversion to int truncates toward zero, and so does integer division.
    const int s = static_cast<int>(size * std::sin(radians));
    const int c = static_cast<int>(size * std::cos(radians));
    points_ = {QPoint(x - c / 2, y + s / 2), QPoint(x + c / 2, y - s / 2), QPoint(x - s, y - c)};
}

void ArrowMark::Draw(QPainter& p, bool erase, QColor background) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(outline_, 1, Qt::SolidLine));
    p.setBrush(erase ? background : fill_);
    p.drawPolygon(points_.data(), static_cast<int>(points_.size()));
    p.restore();
}

void CircleMark::Draw(QPainter& p, bool erase, QColor background) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(erase ? background : outline_, 1, Qt::SolidLine));
    p.setBrush(erase || !filled_ ? background : fill_);
    // An outlined QRect covers one pixel more than its size: the circle keeps
    // inside the diameter-wide square.
    p.drawEllipse(QRect(x_, y_, diameter_ - 1, diameter_ - 1));
    p.restore();
}
