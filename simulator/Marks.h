#pragma once

#include <QColor>
#include <QPoint>

#include <array>

class QPainter;

// A filled triangle given by a reference point, a size and an angle. With
// angle -90 it points right: its left edge stands on the reference point and
// its tip lies size pixels to the right.
class ArrowMark {
public:
    ArrowMark() = default;
    ArrowMark(QColor outline, QColor fill) : outline_(outline), fill_(fill) {}

    void SetColours(QColor outline, QColor fill) {
        outline_ = outline;
        fill_ = fill;
    }
    // Computes the three corners (integer arithmetic, truncating toward zero).
    void SetGeometry(int x, int y, int size, int angleDegrees);
    // Draws filled and outlined; erasing fills with background instead.
    void Draw(QPainter& p, bool erase = false, QColor background = Qt::white) const;

    const std::array<QPoint, 3>& Points() const { return points_; }
    QColor Fill() const { return fill_; }

private:
    QColor outline_{Qt::black};
    QColor fill_{0, 200, 0};
    int x_ = 0, y_ = 0, size_ = 0, angle_ = 0;
    std::array<QPoint, 3> points_{};
};

// A circle in the square of side diameter at (x, y), filled or hollow.
class CircleMark {
public:
    CircleMark() = default;
    CircleMark(QColor outline, QColor fill) : outline_(outline), fill_(fill) {}

    void SetGeometry(int x, int y, int diameter) {
        x_ = x;
        y_ = y;
        diameter_ = diameter;
    }
    void SetFilled(bool filled) { filled_ = filled; }
    // Hollow circles are filled with background; erasing draws everything in it.
    void Draw(QPainter& p, bool erase = false, QColor background = Qt::white) const;

private:
    QColor outline_{Qt::black};
    QColor fill_{Qt::black};
    int x_ = 0, y_ = 0, diameter_ = 0;
    bool filled_ = true;
};
