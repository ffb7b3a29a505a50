#include "session/ScreenFit.h"

#include <QApplication>
#include <QDataStream>
#include <QDialog>
#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <optional>
#include <vector>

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

// The main window's menu bar and toolbars, in global coordinates: from the
// top of its frame to the top of its central widget.
QRect MenuArea(const QWidget* main) {
    const auto* frame = qobject_cast<const QMainWindow*>(main);
    if (!frame || !frame->isVisible()) return {};
    const QWidget* central = frame->centralWidget();
    const int bottom = central ? central->mapToGlobal(QPoint(0, 0)).y() - 1
                               : frame->mapToGlobal(QPoint(0, 0)).y() - 1;
    const QRect outer = frame->frameGeometry();
    return QRect(QPoint(outer.left(), outer.top()), QPoint(outer.right(), bottom));
}

// The window manager's frame around a window, once it has framed it.
QMargins KnownMargins(const QWidget* w) {
    const QWindow* handle = w->windowHandle();
    return w->isVisible() && handle ? handle->frameMargins() : QMargins();
}

// The window manager's frame around window: its own when it is known, else
// that of a framed window of the application (the same manager frames them
// alike), else a title bar and thin borders.
QMargins FrameMargins(const QWidget* window) {
    if (const QMargins own = KnownMargins(window); !own.isNull()) return own;
    const QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    for (const QWidget* other : {owner, MainWindow()})
        if (other && other != window)
            if (const QMargins margins = KnownMargins(other); !margins.isNull()) return margins;
    constexpr int Border = 4;
    return QMargins(Border, window->style()->pixelMetric(QStyle::PM_TitleBarHeight) + Border,
                    Border, Border);
}

QRect AvailableArea(const QWidget* anchor) {
    QScreen* screen = anchor ? anchor->window()->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

bool Framed(const QWidget* window) {
    return !KnownMargins(window).isNull();
}

// Puts the frame's top-left at at. The client area is placed, which every
// window system takes the same way whether or not it has framed the window
// yet (a position alone may be read as the frame's or the client's).
void MoveFrameTo(QWidget* window, const QPoint& at) {
    const QMargins margins = FrameMargins(window);
    window->setGeometry(QRect(at + QPoint(margins.left(), margins.top()), window->size()));
}

// Once the window manager has framed a placed window, its frame goes below
// the main window's menus and toolbars where the screen leaves room.
void KeepClearOfMenus(QWidget* window) {
    const QWidget* main = MainWindow();
    const QRect menus = MenuArea(main);
    const QRect frame = window->geometry().marginsAdded(FrameMargins(window));
    if (menus.isEmpty() || !frame.intersects(menus) || frame.top() > menus.bottom()) return;
    const QRect avail = AvailableArea(main);
    const int shift = menus.bottom() + 1 - frame.top();
    if (frame.bottom() + shift <= avail.bottom())
        MoveFrameTo(window, frame.topLeft() + QPoint(0, shift));
}

class ClearOfMenusAfterShow final : public QObject {
public:
    explicit ClearOfMenusAfterShow(QWidget* window) : QObject(window), window_(window) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Show) {
            window_->removeEventFilter(this);
            // After the fit of every shown window, once the frame is known.
            QTimer::singleShot(CheckAfterMs, window_, [window = window_] {
                if (!window->isVisible()) return;
                KeepClearOfMenus(window);
                FitOnScreen(window, nullptr);
            });
            deleteLater();
        }
        return false;
    }

private:
    static constexpr int CheckAfterMs = 300;
    QWidget* window_;
};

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

namespace {
// The size of the window's normal (not maximised) client area in a placement
// of QWidget::saveGeometry: magic, major and minor version, the frame
// rectangle, then the normal one.
std::optional<QSize> SavedNormalSize(const QByteArray& saved) {
    QDataStream in(saved);
    in.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0, minor = 0;
    QRect frame, normal;
    in >> magic >> major >> minor >> frame >> normal;
    if (in.status() != QDataStream::Ok || magic != 0x1D9D0CB || major < 1 || major > 3)
        return std::nullopt;
    return normal.size();
}
} // namespace

bool RestoreSavedGeometry(QWidget* window, const QByteArray& saved) {
    const std::optional<QSize> size = SavedNormalSize(saved);
    if (!size) return false;
    const QSize least = window->minimumSize().expandedTo(window->minimumSizeHint());
    if (size->width() <= 0 || size->height() <= 0 || size->width() < least.width() ||
        size->height() < least.height())
        return false;
    return window->restoreGeometry(saved);
}

void FitDialogsOnScreen() {
    static WindowFit* filter = nullptr;
    if (filter || !qApp) return;
    filter = new WindowFit(qApp);
    qApp->installEventFilter(filter);
}

void FitOnScreen(QWidget* window, const QWidget* anchor) {
    if (!window || window->isMaximized() || window->isFullScreen()) return;
    if (!anchor) anchor = MainWindow();
    const QRect avail = AvailableArea(anchor);
    if (avail.isEmpty()) return;
    const QRect inner = window->geometry();
    const QMargins margins = FrameMargins(window);
    const QRect frame = inner.marginsAdded(margins);
    const int extraW = frame.width() - inner.width();
    const int extraH = frame.height() - inner.height();
    const int w = std::max(window->minimumWidth(), std::min(inner.width(), avail.width() - extraW));
    const int h =
        std::max(window->minimumHeight(), std::min(inner.height(), avail.height() - extraH));
    const int x = std::clamp(frame.x(), avail.left(),
                             std::max(avail.left(), avail.right() + 1 - (w + extraW)));
    const int y = std::clamp(frame.y(), avail.top(),
                             std::max(avail.top(), avail.bottom() + 1 - (h + extraH)));
    if (x != frame.x() || y != frame.y() || w != inner.width() || h != inner.height())
        window->setGeometry(x + margins.left(), y + margins.top(), w, h);
}

void PlaceNewWindow(QWidget* window, const QWidget* neighbour) {
    if (!window) return;
    const QWidget* main = MainWindow();
    const QRect avail = AvailableArea(neighbour ? neighbour : main);
    if (avail.isEmpty()) return;
    const QMargins margins = FrameMargins(window);
    const QSize size = window->size().grownBy(margins);
    const QRect menus = MenuArea(main);
    auto fits = [&](const QPoint& at) {
        const QRect placed(at, size);
        return avail.contains(placed) && !placed.intersects(menus);
    };
    std::vector<QPoint> candidates;
    if (neighbour && neighbour->isVisible()) {
        // Beside the neighbour: below, right, above, left.
        const QRect n = neighbour->frameGeometry();
        candidates = {{n.left(), n.bottom() + 1},
                      {n.right() + 1, n.top()},
                      {n.left(), n.top() - size.height()},
                      {n.left() - size.width(), n.top()}};
    }
    // Just below the main window's menus and toolbars, at the right of the
    // screen or at the left; else at the bottom right or left.
    const int top = menus.isEmpty() ? avail.top() : menus.bottom() + 1;
    const int right = avail.right() + 1 - size.width();
    const int bottom = avail.bottom() + 1 - size.height();
    candidates.insert(candidates.end(),
                      {{right, top}, {avail.left(), top}, {right, bottom}, {avail.left(), bottom}});
    // Where it fits and covers no other window of ours, else where it fits.
    std::vector<QRect> others;
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if (w != window && w != main && w->isVisible() && type != Qt::Popup &&
            type != Qt::ToolTip && type != Qt::SplashScreen)
            others.push_back(w->frameGeometry());
    }
    auto alone = [&](const QPoint& at) {
        return std::none_of(others.begin(), others.end(),
                            [&](const QRect& o) { return o.intersects(QRect(at, size)); });
    };
    QPoint chosen = candidates.front();
    const auto best = std::find_if(candidates.begin(), candidates.end(),
                                   [&](const QPoint& at) { return fits(at) && alone(at); });
    const auto good = std::find_if(candidates.begin(), candidates.end(), fits);
    if (best != candidates.end())
        chosen = *best;
    else if (good != candidates.end())
        chosen = *good;
    MoveFrameTo(window, chosen);
    FitOnScreen(window, neighbour ? neighbour : main);
    if (Framed(window))
        KeepClearOfMenus(window);
    else
        new ClearOfMenusAfterShow(window);
}
