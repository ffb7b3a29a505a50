#include "session/ScreenFit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {
const QWidget* MainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w) && w->isVisible()) return w;
    return nullptr;
}

// A dialog's top inside the main window's menu bar goes below it.
void KeepOffMenuBar(QWidget* dialog, const QWidget* main) {
    const auto* frame = qobject_cast<const QMainWindow*>(main);
    const QMenuBar* bar = frame ? frame->menuBar() : nullptr;
    if (!bar || !bar->isVisible()) return;
    const QRect menu(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    const QRect placed = dialog->frameGeometry();
    if (!placed.intersects(menu) || placed.top() > menu.bottom()) return;
    dialog->move(dialog->x(), dialog->y() + menu.bottom() + 1 - placed.top());
}

void FitDialog(QDialog* dialog) {
    const QWidget* main = MainWindow();
    if (main) KeepOffMenuBar(dialog, main);
    FitOnScreen(dialog, main);
}

// Fits dialogs as they are shown, and every top-level window once more just
// after: a window manager places a window that was given no place itself,
// and the window may still grow when its contents fill.
class WindowFit final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!window->isWindow()) return false;
        const Qt::WindowType type = window->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen ||
            type == Qt::Desktop)
            return false;
        if (auto* dialog = qobject_cast<QDialog*>(window)) {
            // A dialog given no place of its own is centred over its parent
            // by its show event, after this; one with a place (a remembered
            // one) is fitted before it maps. Either way the place is checked
            // once the show is done.
            if (dialog->testAttribute(Qt::WA_Moved)) FitDialog(dialog);
            QPointer<QDialog> shown(dialog);
            QTimer::singleShot(0, dialog, [shown] {
                if (shown && shown->isVisible()) FitDialog(shown);
            });
        }
        QPointer<QWidget> later(window);
        QTimer::singleShot(AfterShowMs, window, [later] {
            if (!later || !later->isVisible()) return;
            const bool main = qobject_cast<QMainWindow*>(later.data()) != nullptr;
            FitOnScreen(later, main ? later.data() : nullptr);
        });
        return false;
    }

private:
    static constexpr int AfterShowMs = 200;
};
} // namespace

void FitDialogsOnScreen() {
    static WindowFit* filter = nullptr;
    if (filter || !qApp) return;
    filter = new WindowFit(qApp);
    qApp->installEventFilter(filter);
}

void FitOnScreen(QWidget* window, const QWidget* anchor) {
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
    const int extraW = frame.width() - inner.width();
    const int extraH = frame.height() - inner.height();
    const int w = std::max(window->minimumWidth(), std::min(inner.width(), avail.width() - extraW));
    const int h =
        std::max(window->minimumHeight(), std::min(inner.height(), avail.height() - extraH));
    const int x = std::clamp(frame.x(), avail.left(),
                             std::max(avail.left(), avail.right() + 1 - (w + extraW)));
    const int y = std::clamp(frame.y(), avail.top(),
                             std::max(avail.top(), avail.bottom() + 1 - (h + extraH)));
    if (w != inner.width() || h != inner.height()) window->resize(w, h);
    if (x != frame.x() || y != frame.y()) window->move(x, y);
}
