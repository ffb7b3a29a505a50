/*
 * Keeps a window wholly on one screen. The screen is the anchor's, else the first visible main
 * window's, else the primary screen's. The window is shrunk to that screen's available area, but
 * never below its minimum size. Its frame is then moved inside that area.
 */
#include "simulator/ScreenFit.h"

#include <QApplication>
#include <QMainWindow>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace {
const QWidget* MainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w) && w->isVisible()) return w;
    return nullptr;
}
} // namespace

void FitOnScreen(QWidget* window, const QWidget* anchor) {
    // Maximized and full-screen windows are left alone.
    if (!window || window->isMaximized() || window->isFullScreen()) return;
    if (!anchor) anchor = MainWindow();
    QScreen* screen = anchor ? anchor->window()->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect avail = screen->availableGeometry();
    const QRect inner = window->geometry();
    QRect frame = window->frameGeometry();
    // Before the first show the frame is not known yet: allow for a title bar
    // and thin borders.
    if (frame == inner) {
        constexpr int Border = 4;
        frame.adjust(-Border, -window->style()->pixelMetric(QStyle::PM_TitleBarHeight) - Border,
                     Border, Border);
    }
    // Space the frame adds around the client area.
    const int extraW = frame.width() - inner.width();
    const int extraH = frame.height() - inner.height();
    // For example, with an available width of 1280, extraW 8 and an inner width of 1400, w becomes
    // 1272; a larger minimum width still wins.
    const int w = std::max(window->minimumWidth(), std::min(inner.width(), avail.width() - extraW));
    const int h =
        std::max(window->minimumHeight(), std::min(inner.height(), avail.height() - extraH));
    // The max keeps the range valid when the frame is wider than the screen, pinning it to the
    // left edge: with left 0, right 1279 and w+extraW 1300, x is 0.
    const int x = std::clamp(frame.x(), avail.left(),
                             std::max(avail.left(), avail.right() + 1 - (w + extraW)));
    const int y = std::clamp(frame.y(), avail.top(),
                             std::max(avail.top(), avail.bottom() + 1 - (h + extraH)));
    // Resizes or moves only when something changed.
    if (w != inner.width() || h != inner.height()) window->resize(w, h);
    if (x != frame.x() || y != frame.y()) window->move(x, y);
}
