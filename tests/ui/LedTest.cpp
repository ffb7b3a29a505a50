/*
 * Tests for the seven-segment LED display. LedSegment and LedDigit work out their point lists from
 * a start point. LedWindow places eight digits and paints each segment lit or dark from the bits
 * in the machine's ledDigits. Its close box hides the window and sends LedClosed. The pixel checks
 * sample colours at spots worked out from that same geometry, so they follow any change to it.
 */
#include "SimTestSupport.h"

#include "simulator/LedElements.h"
#include "simulator/LedWindow.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

const QColor On(200, 0, 0);
const QColor Off(66, 0, 0);

// Averages the first six of a segment's seven points, since the seventh repeats the first. For
// segment a at (25,25) the x values sum to 204 and the y values to 150, which gives the centre
// (34,25), a point inside the hexagon.
QPoint Centre(const LedSegment& s) {
    int x = 0, y = 0;
    for (int i = 0; i < 6; ++i) {
        x += s.points[static_cast<std::size_t>(i)].x();
        y += s.points[static_cast<std::size_t>(i)].y();
    }
    return {x / 6, y / 6};
}

TEST(LedGeometry, SegmentAndDigitFollowTheirConstruction) {
    LedSegment a;
    // The 18 returned matches the width the points span, from x 25 to x 43.
    EXPECT_EQ(a.SetGeometry(25, 25, 14, 8, 0), 18);
    const std::array<QPoint, 7> expected = {QPoint(25, 25), QPoint(27, 23), QPoint(41, 23),
                                            QPoint(43, 25), QPoint(41, 27), QPoint(27, 27),
                                            QPoint(25, 25)};
    EXPECT_EQ(a.points, expected);

    LedDigit digit;
    digit.SetGeometry(25, 25, -1, -1, 0);
    EXPECT_EQ(digit.Size(), 18);
    EXPECT_EQ(digit.Height(), 48);
    int left = 1000, right = 0, top = 1000, bottom = 0;
    for (int k = 0; k < 7; ++k)
        for (const QPoint& p : digit.Segment(k).points) {
            left = std::min(left, p.x());
            right = std::max(right, p.x());
            top = std::min(top, p.y());
            bottom = std::max(bottom, p.y());
        }
    EXPECT_EQ(QRect(QPoint(left, top), QPoint(right, bottom)),
              QRect(QPoint(19, 23), QPoint(49, 75)));
    EXPECT_EQ(digit.Dot().Position(), QPoint(53, 73));
    EXPECT_EQ(digit.Dot().Length(), 5);
}

TEST(LedWindow, PlacesEightDigitsInThreeGroupsInsideThePanel) {
    FakePanelHost host;
    LedWindow led(host, nullptr);
    EXPECT_EQ(led.windowTitle(), "Orvanta - LED Display");
    // Neighbouring digits are 54 apart within a group and 78 apart between groups. That splits
    // them into {0,1}, {2..5} and {6,7}.
    const int xs[8] = {25, 79, 157, 211, 265, 319, 397, 451};
    // The panel is the window less a 10-pixel margin on each side. Each dot's 5x5 box and the far
    // point of segment 3 must lie within it.
    const QRect panel = led.rect().adjusted(10, 10, -10, -10);
    for (int i = 0; i < LedWindow::DigitCount; ++i) {
        EXPECT_EQ(led.Digit(i).Segment(0).points[0], QPoint(xs[i], 25)) << "digit " << i;
        const QPoint dot = led.Digit(i).Dot().Position();
        EXPECT_TRUE(panel.contains(QRect(dot, QSize(5, 5)))) << "digit " << i;
        EXPECT_TRUE(panel.contains(led.Digit(i).Segment(3).points[1])) << "digit " << i;
    }
}

TEST(LedWindow, PaintsLitAndDarkSegmentsFromTheMachine) {
    FakePanelHost host;
    host.machine.Reset();                            // shows 1 2 3 4 5 6 7 8
    // The test expects the low six bits to light segments 0 to 5 and bit 7 to light the point.
    host.machine.ledDigits[3] = 0x80 | 0x100 | 0x3F; // bits above 7 are ignored
    LedWindow led(host, nullptr);
    const QImage image = led.grab().toImage();
    auto colourAt = [&](int digit, int segment) {
        return image.pixelColor(Centre(led.Digit(digit).Segment(segment)));
    };
    auto dotColour = [&](int digit) {
        // Adding (2,2) samples the middle of the 5x5 dot.
        return image.pixelColor(led.Digit(digit).Dot().Position() + QPoint(2, 2));
    };
    // Digit 0 shows 1: b and c lit, the rest dark.
    const bool one[7] = {false, true, true, false, false, false, false};
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(colourAt(0, k), one[k] ? On : Off) << "segment " << k;
    // Digit 7 shows 8: every segment lit, point dark.
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(colourAt(7, k), On) << "segment " << k;
    EXPECT_EQ(dotColour(7), Off);
    // Digit 3: a b c d e g lit, f dark, point lit.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(colourAt(3, k), On) << "segment " << k;
    EXPECT_EQ(colourAt(3, 6), Off);
    EXPECT_EQ(dotColour(3), On);
    // The black panel with its margin.
    EXPECT_EQ(image.pixelColor(12, 12), QColor(Qt::black));
    EXPECT_NE(image.pixelColor(3, 3), QColor(Qt::black));

    // No Refresh call comes between the store and the grab. The window therefore reads the machine
    // on each paint.
    host.machine.ledDigits[0] = 0;
    const QImage blank = led.grab().toImage();
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(blank.pixelColor(Centre(led.Digit(0).Segment(k))), Off) << "segment " << k;
}

TEST(LedWindow, CloseBoxOnlyHides) {
    FakePanelHost host;
    LedWindow led(host, nullptr);
    int closedNotes = 0;
    QObject::connect(&led, &LedWindow::LedClosed, [&] { ++closedNotes; });
    led.show();
    // close() returns false because the close event is refused. The window is still hidden, and
    // LedClosed is sent once.
    EXPECT_FALSE(led.close());
    EXPECT_FALSE(led.isVisible());
    EXPECT_EQ(closedNotes, 1);
}

} // namespace
