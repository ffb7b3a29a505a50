#include "simulator/SimToolIcons.h"

#include "res/Commands.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int S = 20;
const QColor Green(0, 140, 0);
const QColor Blue(20, 60, 170);
const QColor Red(200, 0, 0);

void Triangle(QPainter& p, QRectF r, const QColor& c) {
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right(), r.center().y());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.fillPath(path, c);
}

void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& c) {
    p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(from, to);
    const QPointF d = to - from;
    const double len = std::max(1.0, std::hypot(d.x(), d.y()));
    const QPointF u(d.x() / len, d.y() / len);
    const QPointF n(-u.y(), u.x());
    QPainterPath head;
    head.moveTo(to + u * 2);
    head.lineTo(to - u * 4 + n * 4);
    head.lineTo(to - u * 4 - n * 4);
    head.closeSubpath();
    p.fillPath(head, c);
}

// Brace-like mark for the routine in the step icons.
void Lines(QPainter& p) {
    p.setPen(QPen(QColor(90, 90, 90), 1));
    for (int y = 5; y <= 15; y += 5) p.drawLine(QPointF(11, y), QPointF(18, y));
}

} // namespace

QIcon SimToolIcon(int id) {
    QPixmap pm(S, S);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (id) {
    case ID_SIM_RUN: Triangle(p, QRectF(5, 3, 11, 14), Green); break;
    case ID_STEP_INTO:
        Lines(p);
        Arrow(p, QPointF(4, 2), QPointF(4, 13), Blue);
        Arrow(p, QPointF(4, 13), QPointF(9, 13), Blue);
        break;
    case ID_SIM_STEP_OVER: {
        Lines(p);
        QPainterPath arc;
        arc.moveTo(3, 16);
        arc.cubicTo(3, 0, 19, 0, 19, 11);
        p.setPen(QPen(Blue, 2));
        p.drawPath(arc);
        Arrow(p, QPointF(19, 8), QPointF(19, 15), Blue);
        break;
    }
    case ID_SIM_STEP_OUT:
        Lines(p);
        Arrow(p, QPointF(9, 15), QPointF(4, 15), Blue);
        Arrow(p, QPointF(4, 15), QPointF(4, 3), Blue);
        break;
    case ID_SIM_RUN_TO_CURSOR:
        Triangle(p, QRectF(2, 4, 9, 12), Green);
        p.setPen(QPen(Qt::black, 1.5));
        p.drawLine(QPointF(15, 3), QPointF(15, 17));
        p.drawLine(QPointF(12, 3), QPointF(18, 3));
        p.drawLine(QPointF(12, 17), QPointF(18, 17));
        break;
    case ID_SIM_STOP: p.fillRect(QRectF(5, 5, 10, 10), Red); break;
    case ID_SIM_CLOSE:
        p.setPen(QPen(QColor(60, 60, 60), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5, 5), QPointF(15, 15));
        p.drawLine(QPointF(15, 5), QPointF(5, 15));
        break;
    case ID_SIM_ANIMATE:
        Triangle(p, QRectF(2, 4, 8, 12), Green);
        Triangle(p, QRectF(10, 4, 8, 12), Green);
        break;
    case ID_SIM_REFRESH: {
        p.setPen(QPen(Blue, 2));
        p.drawArc(QRectF(4, 4, 12, 12), 90 * 16, 270 * 16);
        Arrow(p, QPointF(10, 4), QPointF(13, 4), Blue);
        break;
    }
    case ID_SIM_TOGGLE_LED: {
        p.fillRect(QRectF(2, 1, 16, 18), Qt::black);
        p.setPen(QPen(Red, 2));
        p.drawRect(QRectF(6, 4, 7, 5));
        p.drawRect(QRectF(6, 9, 7, 6));
        p.fillRect(QRectF(15, 15, 2, 2), Red);
        break;
    }
    case ID_SIM_TOGGLE_BREAKPOINT:
        p.setBrush(Red);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(4, 4, 12, 12));
        break;
    case ID_SIM_ENABLE_BREAKPOINT:
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Red, 2));
        p.drawEllipse(QRectF(4, 4, 12, 12));
        break;
    case ID_SIM_LOAD_HEX: {
        // A page of hex rows with an arrow into it.
        p.setPen(QPen(QColor(90, 90, 90), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6.5, 2.5, 11, 15));
        for (int y = 6; y <= 14; y += 4) p.drawLine(QPointF(9, y), QPointF(15, y));
        Arrow(p, QPointF(1, 10), QPointF(7, 10), Green);
        break;
    }
    case ID_SIM_SPEED: // a speedometer
        p.setPen(QPen(Blue, 2));
        p.drawArc(QRectF(2, 5, 16, 16), 0, 180 * 16);
        p.setPen(QPen(Red, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10, 13), QPointF(15, 7));
        break;
    default: break;
    }
    return QIcon(pm);
}
