/*
 * Draws every picture the program shows with QPainter calls instead of image files. Small helpers
 * each paint one toolbar symbol on a 16 by 16 logical grid. Render picks the helper by command id
 * and paints into a transparent pixmap at a given device pixel ratio. CommandIcon gathers a 1x and
 * a 2x copy into one icon. DrawChip works in any rectangle and is shared by the build symbol, the
 * application icon and the splash picture, which adds a gradient, traces and text at fixed pixel
 * positions.
 */
#include "shell/Pictures.h"

#include "OrvantaVersion.h"
#include "res/Commands.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {
// Shared colours: Ink is used for outlines and Paper for page-like fills.
const QColor Ink(40, 40, 40);
const QColor Paper(250, 250, 250);
const QColor Blue(30, 90, 200);
const QColor Red(200, 30, 30);
const QColor Green(30, 140, 60);
const QColor Gold(230, 180, 30);

void DrawChip(QPainter& p, const QRectF& r) {
    // Body with pins on both long sides and the notch at the top.
    const qreal pin = r.width() / 8;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(180, 180, 185));
    const int pins = 5;
    for (int i = 0; i < pins; ++i) {
        // The five pin rows are spread over the height: i = 0 puts a row at about 0.13 of the
        // height and i = 4 at about 0.87, and each row is a fourteenth of the height tall, so the
        // last one ends inside the rectangle.
        const qreal y = r.top() + r.height() * (i + 0.7) / (pins + 0.4);
        p.drawRect(QRectF(r.left(), y, pin * 1.5, r.height() / 14));
        p.drawRect(QRectF(r.right() - pin * 1.5, y, pin * 1.5, r.height() / 14));
    }
    QRectF body = r.adjusted(pin, 0, -pin, 0);
    p.setBrush(QColor(45, 45, 50));
    p.drawRoundedRect(body, r.width() / 16, r.width() / 16);
    p.setBrush(QColor(90, 90, 95));
    // The notch circle is centred on the body's top edge, so half of it lies above the body.
    p.drawEllipse(QPointF(body.center().x(), body.top()), body.width() / 7, body.width() / 7);
    p.setPen(Gold);
    QFont f = p.font();
    f.setBold(true);
    // The label size follows the body width but never drops below 4 pixels: a 7.5-wide body gives
    // int(2.27) = 2, which is raised to 4, while the splash chip's 97.5-wide body gives 29.
    f.setPixelSize(qMax(4, int(body.width() / 3.3)));
    p.setFont(f);
    p.drawText(body, Qt::AlignCenter, QStringLiteral("85"));
}

// Coordinates are on the 16-unit grid that Render sets up. The outline has a cut corner from
// (10,1) to (13,4), and lines adds four rules at y 6, 8, 10 and 12.
void DrawPage(QPainter& p, bool lines = true) {
    QPainterPath page;
    page.moveTo(3, 1);
    page.lineTo(10, 1);
    page.lineTo(13, 4);
    page.lineTo(13, 15);
    page.lineTo(3, 15);
    page.closeSubpath();
    p.setPen(QPen(Ink, 1));
    p.setBrush(Paper);
    p.drawPath(page);
    if (lines) {
        p.setPen(QPen(QColor(140, 140, 140), 1));
        for (int y = 6; y <= 12; y += 2) p.drawLine(5, y, 11, y);
    }
}

void DrawFolder(QPainter& p) {
    p.setPen(QPen(Ink, 1));
    p.setBrush(Gold);
    // Half-unit coordinates put 1-unit pen strokes on pixel centres, so the outlines stay sharp at
    // 1x.
    p.drawRect(QRectF(1.5, 4.5, 12, 9));
    p.setBrush(QColor(250, 215, 90));
    QPolygonF flap{{1.5, 13.5}, {4.5, 7.5}, {15.5, 7.5}, {13.5, 13.5}};
    p.drawPolygon(flap);
}

void DrawDisk(QPainter& p) {
    p.setPen(QPen(Ink, 1));
    p.setBrush(Blue);
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    p.setBrush(Paper);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRectF(4.5, 9.5, 7, 5));
}

void DrawScissors(QPainter& p) {
    p.setPen(QPen(Ink, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(4, 2), QPointF(10, 10));
    p.drawLine(QPointF(12, 2), QPointF(6, 10));
    p.drawEllipse(QPointF(4.5, 12), 2.3, 2.3);
    p.drawEllipse(QPointF(11.5, 12), 2.3, 2.3);
}

void DrawCopy(QPainter& p) {
    // save and restore confine each page's translate and scale to that page. Because the scale
    // follows the translate, the second page's x range of 3 to 13 lands at 5.4 to 13.4.
    p.save();
    p.translate(-2, -1);
    p.scale(0.8, 0.8);
    DrawPage(p);
    p.restore();
    p.save();
    p.translate(3, 3);
    p.scale(0.8, 0.8);
    DrawPage(p);
    p.restore();
}

void DrawPaste(QPainter& p) {
    p.setPen(QPen(Ink, 1));
    p.setBrush(QColor(170, 120, 60));
    p.drawRect(QRectF(1.5, 2.5, 10, 12));
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRectF(4.5, 1.5, 4, 3));
    // The page shrinks to 0.7 and shifts right and down, so it sits over the clipboard board drawn
    // above.
    p.save();
    p.translate(5, 4);
    p.scale(0.7, 0.7);
    DrawPage(p);
    p.restore();
}

void DrawPrinter(QPainter& p) {
    p.setPen(QPen(Ink, 1));
    p.setBrush(Paper);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    p.setBrush(QColor(190, 190, 190));
    p.drawRect(QRectF(1.5, 6.5, 13, 6));
    p.setBrush(Paper);
    p.drawRect(QRectF(4.5, 10.5, 7, 4));
    p.setPen(Green);
    p.drawPoint(12, 8);
}

void DrawBuild(QPainter& p) {
    // A down arrow into a chip: source goes into the machine.
    DrawChip(p, QRectF(3, 7, 10, 8));
    // The arrow's tip at (8,7) meets the top edge of the chip rectangle, which starts at y 7.
    p.setPen(Qt::NoPen);
    p.setBrush(Blue);
    QPolygonF arrow{{6, 0}, {10, 0}, {10, 3}, {13, 3}, {8, 7}, {3, 3}, {6, 3}};
    p.drawPolygon(arrow);
}

void DrawDisassembly(QPainter& p) {
    p.setPen(QPen(Ink, 1));
    p.setBrush(Paper);
    p.drawRect(QRectF(0.5, 1.5, 15, 13));
    QFont f = p.font();
    f.setPixelSize(6);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Blue);
    p.drawText(QRectF(1, 2, 14, 6), Qt::AlignCenter, QStringLiteral("MOV"));
    p.setPen(Red);
    p.drawText(QRectF(1, 8, 14, 6), Qt::AlignCenter, QStringLiteral("3E"));
}

void DrawCurvedArrow(QPainter& p, bool redo) {
    // Redo mirrors the undo picture: after translate(16,0) and scale(-1,1), x becomes 16 - x. The
    // transform is not restored, and Render paints nothing afterwards with this painter.
    if (redo) {
        p.translate(16, 0);
        p.scale(-1, 1);
    }
    p.setPen(QPen(Blue, 2));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(4, 7);
    path.cubicTo(8, 3, 15, 5, 12, 13);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(Blue);
    p.drawPolygon(QPolygonF{{1, 5}, {7, 4}, {4, 10}});
}

void DrawBinoculars(QPainter& p, int arrow) {
    p.setPen(QPen(Ink, 1));
    p.setBrush(QColor(60, 60, 70));
    p.drawEllipse(QPointF(4.5, 10), 3.5, 3.5);
    p.drawEllipse(QPointF(11.5, 10), 3.5, 3.5);
    p.drawRect(QRectF(3, 3, 3, 5));
    p.drawRect(QRectF(10, 3, 3, 5));
    p.setBrush(QColor(150, 200, 255));
    p.drawEllipse(QPointF(4.5, 10), 1.5, 1.5);
    p.drawEllipse(QPointF(11.5, 10), 1.5, 1.5);
    if (arrow != 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(Green);
        // The sign of arrow picks the marker: a positive value draws a right-pointing triangle at
        // the top right, a negative value a left-pointing one at the top left, and zero draws
        // none.
        if (arrow > 0)
            p.drawPolygon(QPolygonF{{10, 0}, {15, 2.5}, {10, 5}});
        else
            p.drawPolygon(QPolygonF{{6, 0}, {1, 2.5}, {6, 5}});
    }
}

void DrawReplace(QPainter& p) {
    QFont f = p.font();
    f.setPixelSize(9);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Red);
    p.drawText(QRectF(0, 0, 9, 9), Qt::AlignCenter, QStringLiteral("a"));
    p.setPen(Blue);
    p.drawText(QRectF(7, 6, 9, 10), Qt::AlignCenter, QStringLiteral("b"));
    p.setPen(QPen(Ink, 1));
    p.drawLine(QPointF(3, 11), QPointF(6, 14));
    p.drawLine(QPointF(6, 14), QPointF(6, 11));
}

void DrawBookmark(QPainter& p, int kind) {
    p.setPen(QPen(Ink, 1));
    p.setBrush(QColor(60, 170, 220));
    p.drawRoundedRect(QRectF(2.5, 3.5, 8, 8), 2, 2);
    p.setPen(Qt::NoPen);
    // kind 0 draws only the tag, 1 and 2 add a triangle below or above on the right, and 3 adds a
    // cross. The cross is stroked with the pen, so the red brush set for it fills nothing.
    p.setBrush(kind == 3 ? Red : Green);
    switch (kind) {
    case 1: p.drawPolygon(QPolygonF{{11, 8}, {15, 11}, {11, 14}}); break; // next
    case 2: p.drawPolygon(QPolygonF{{11, 1}, {15, 4}, {11, 7}}); break;   // previous
    case 3:
        p.setPen(QPen(Red, 1.6));
        p.drawLine(QPointF(10, 10), QPointF(15, 15));
        p.drawLine(QPointF(15, 10), QPointF(10, 15));
        break;
    default: break;
    }
}

void DrawAbout(QPainter& p) {
    p.setPen(QPen(Blue.darker(), 1));
    p.setBrush(Blue);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    QFont f = p.font();
    f.setPixelSize(11);
    f.setBold(true);
    f.setItalic(true);
    p.setFont(f);
    p.setPen(Paper);
    p.drawText(QRectF(1, 1, 14, 14), Qt::AlignCenter, QStringLiteral("i"));
}

void DrawPreferences(QPainter& p) {
    p.setPen(QPen(Ink, 1));
    p.setBrush(Paper);
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    p.setPen(QPen(Green, 1.6));
    p.drawLine(QPointF(3.5, 5), QPointF(5, 7));
    p.drawLine(QPointF(5, 7), QPointF(8, 3));
    p.drawLine(QPointF(3.5, 11), QPointF(5, 13));
    p.drawLine(QPointF(5, 13), QPointF(8, 9));
    p.setPen(QPen(Ink, 1));
    p.drawLine(9, 5, 13, 5);
    p.drawLine(9, 11, 13, 11);
}

void DrawNew(QPainter& p) {
    DrawPage(p, false);
    p.setPen(QPen(Gold, 1.5));
    p.drawLine(QPointF(11, 9), QPointF(11, 15));
    p.drawLine(QPointF(8, 12), QPointF(14, 12));
}

QPixmap Render(int id, qreal dpr) {
    // The pixmap holds 16 * dpr pixels but reports dpr as its ratio, so the helpers always draw in
    // 16 logical units: at dpr 2 the result is 32 by 32 pixels. The transparent fill is needed
    // because a new QPixmap's contents are undefined.
    QPixmap pm(QSize(16, 16) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (id) {
    case ID_FILE_NEW: DrawNew(p); break;
    case ID_FILE_OPEN: DrawFolder(p); break;
    case ID_FILE_SAVE: DrawDisk(p); break;
    case ID_EDIT_CUT: DrawScissors(p); break;
    case ID_EDIT_COPY: DrawCopy(p); break;
    case ID_EDIT_PASTE: DrawPaste(p); break;
    case ID_FILE_PRINT: DrawPrinter(p); break;
    case ID_BUILD: DrawBuild(p); break;
    case ID_DISASSEMBLY: DrawDisassembly(p); break;
    case ID_EDIT_UNDO: DrawCurvedArrow(p, false); break;
    case ID_EDIT_REDO: DrawCurvedArrow(p, true); break;
    case ID_EDIT_FIND: DrawBinoculars(p, 0); break;
    case ID_EDIT_REPEAT: DrawBinoculars(p, 1); break;
    case ID_EDIT_FIND_PREVIOUS: DrawBinoculars(p, -1); break;
    case ID_EDIT_REPLACE: DrawReplace(p); break;
    case ID_EDIT_TOGGLE_BOOKMARK: DrawBookmark(p, 0); break;
    case ID_EDIT_NEXT_BOOKMARK: DrawBookmark(p, 1); break;
    case ID_EDIT_PREV_BOOKMARK: DrawBookmark(p, 2); break;
    case ID_EDIT_CLEAR_ALL_BOOKMARKS: DrawBookmark(p, 3); break;
    case ID_APP_ABOUT: DrawAbout(p); break;
    case ID_PREFERENCES_TOOLBAR: DrawPreferences(p); break;
    // An id without a picture yields a null pixmap instead of a blank one.
    default: return {};
    }
    return pm;
}
} // namespace

namespace Pictures {
QIcon AppIcon() {
    QIcon icon;
    // Five square sizes let the icon pick a close match for each use. The chip fills 80% of the
    // width and 90% of the height; at 32 that is QRectF(3.2, 1.6, 25.6, 28.8).
    for (int size : {16, 32, 48, 64, 128}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        DrawChip(p, QRectF(size * 0.1, size * 0.05, size * 0.8, size * 0.9));
        // The painter is ended before the pixmap is handed to the icon, so the drawing is finished
        // when the icon takes it.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

QIcon CommandIcon(int id) {
    QIcon icon;
    for (qreal dpr : {1.0, 2.0}) {
        const QPixmap pm = Render(id, dpr);
        // The first null pixmap returns an empty icon, so an id without a picture gets no
        // half-built icon.
        if (pm.isNull()) return {};
        icon.addPixmap(pm);
    }
    return icon;
}

QPixmap SplashPicture() {
    // No transparent fill is needed here, because the gradient covers the whole rectangle.
    QPixmap pm(486, 324);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 324);
    sky.setColorAt(0, QColor(16, 40, 90));
    sky.setColorAt(1, QColor(6, 14, 36));
    p.fillRect(pm.rect(), sky);

    // Circuit traces behind the chip.
    p.setPen(QPen(QColor(40, 110, 170, 160), 2));
    for (int i = 0; i < 9; ++i) {
        // Nine traces run 24 pixels apart from y 60 to 252. Each bends at x 120, 132 or 144,
        // following i % 3, drops 12 pixels over 30 and ends in a small circle.
        const int y = 60 + i * 24;
        p.drawLine(0, y, 120 + (i % 3) * 12, y);
        p.drawLine(120 + (i % 3) * 12, y, 150 + (i % 3) * 12, y + 12);
        p.drawEllipse(QPoint(150 + (i % 3) * 12, y + 12), 3, 3);
    }
    // The chip is painted after the traces, so it sits on top of any trace ends it reaches.
    DrawChip(p, QRectF(170, 56, 130, 210));

    p.setPen(QColor(255, 255, 255));
    QFont title = p.font();
    title.setPixelSize(36);
    title.setBold(true);
    p.setFont(title);
    // The text column spans x 300 to 480, just right of the chip, which ends at x 300.
    p.drawText(QRect(300, 80, 180, 60), Qt::AlignCenter, QStringLiteral("Orvanta"));
    QFont sub = p.font();
    sub.setPixelSize(16);
    sub.setBold(false);
    p.setFont(sub);
    p.setPen(QColor(200, 220, 255));
    p.drawText(QRect(300, 140, 180, 50), Qt::AlignCenter | Qt::TextWordWrap,
               QStringLiteral("8085 assembler\nand simulator"));
    p.setPen(Gold);
    // The version macro is joined to the literal at compile time, so it must expand to a string
    // literal.
    p.drawText(QRect(300, 200, 180, 24), Qt::AlignCenter, QStringLiteral("Version " ORVANTA_VERSION));
    p.setPen(QColor(120, 140, 180));
    QFont small = p.font();
    small.setPixelSize(11);
    p.setFont(small);
    p.drawText(QRect(10, 296, 466, 20), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Press a key or click to continue"));
    return pm;
}
} // namespace Pictures
