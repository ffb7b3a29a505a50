#pragma once

#include <QColor>
#include <QPoint>

#include <array>
#include <cstdint>

class QPainter;

// One hexagonal segment of a seven-segment digit: P0 and P3 are its pointed
// ends (P3 is the tip), P6 closes the shape.
struct LedSegment {
    int pointCount = 7;
    std::array<QPoint, 7> points{};

    // Places the segment; returns the distance from P0 to the tip.
    int SetGeometry(int x, int y, int length, int thickness, double angleDegrees);
    QPoint Tip() const { return points[3]; }
    void Draw(QPainter& surface, const QColor& colour) const;
};

// Base of the display's elements (digits, decimal points, spacers).
class LedElement {
public:
    LedElement();
    virtual ~LedElement() = default;

    virtual int Size() const { return thickness_; }
    virtual int Height() const { return 0; }
    virtual void Draw(QPainter&, std::uint32_t) const {}
    virtual void Place(int x, int y, int length, int thickness, double angle) {
        SetGeometry(x, y, length, thickness, angle);
    }
    virtual void SetGeometry(int x, int y, int length, int thickness, double angle) = 0;
    virtual void SetOnColour(const QColor& colour) { on_ = colour; }
    virtual void SetOffColour(const QColor& colour) { off_ = colour; }

    bool IsSpacer() const { return spacer_; }
    const QColor& OnColour() const { return on_; }
    const QColor& OffColour() const { return off_; }
    int Length() const { return length_; }
    int Thickness() const { return thickness_; }

protected:
    QColor on_;
    QColor off_;
    int length_ = 0;
    int thickness_ = 0;
    bool spacer_ = false;
};

// The decimal point: a circle in a square of side "length".
class LedDot : public LedElement {
public:
    void Draw(QPainter& surface, std::uint32_t value) const override;
    void SetGeometry(int x, int y, int length, int thickness, double angle) override;
    void Paint(QPainter& surface, const QColor& colour) const;
    QPoint Position() const { return {x_, y_}; }

private:
    int x_ = 0;
    int y_ = 0;
};

// The gap between groups of digits.
class LedSpacer : public LedElement {
public:
    void SetGeometry(int x, int y, int length, int thickness, double angle) override;

private:
    int x_ = 0;
    int y_ = 0;
};

// A seven-segment digit with its decimal point. Value bits 0..6 light the
// segments a, b, c, d, e, g, f; bit 7 the point.
class LedDigit : public LedElement {
public:
    int Size() const override { return width_; }
    int Height() const override { return height_; }
    void Draw(QPainter& surface, std::uint32_t value) const override;
    void SetGeometry(int x, int y, int length, int thickness, double angle) override;
    void Layout(int x, int y, double angle);

    const LedSegment& Segment(int k) const { return segments_[static_cast<std::size_t>(k)]; }
    const LedDot& Dot() const { return dot_; }

private:
    std::array<LedSegment, 7> segments_{};
    LedDot dot_;
    int width_ = 0;
    int height_ = 0;
};
