/*
 * Shows the splash picture in a frameless window, one at a time, tracked by a guarded pointer. The
 * window closes on its timer or on the first key or mouse press passed to PreTranslateAppMessage,
 * and the main window is then repainted. Module switches set by EnableSplashScreen decide whether
 * ShowSplashScreen shows anything and whether the next splash gets a timer.
 */
#include "shell/StartupSplash.h"

#include "session/Pictures.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QScreen>

namespace {
bool enabled = false;
bool timerOn = true;
// QPointer clears itself when the splash is deleted, so Shown returns null after close rather than
// a dangling pointer.
QPointer<StartupSplash> shown;

// The main window is found by class name, taking the first top-level QMainWindow; without one,
// nothing is repainted.
QWidget* MainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QMainWindow")) return w;
    return nullptr;
}
} // namespace

void StartupSplash::EnableSplashScreen(bool enable, bool timer) {
    enabled = enable;
    timerOn = timer;
}

bool StartupSplash::IsEnabled() {
    return enabled;
}

StartupSplash* StartupSplash::Shown() {
    return shown;
}

void StartupSplash::ShowSplashScreen(QWidget* owner) {
    // A call while a splash is already up is ignored, and so is any call while the switch is off.
    if (!enabled || shown) return;
    auto* splash = new StartupSplash(owner, timerOn);
    shown = splash;
    splash->show();
    // repaint paints at once instead of waiting for the event loop, so the picture shows even
    // before the loop runs.
    splash->repaint();
}

StartupSplash::StartupSplash(QWidget* owner, bool timer)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint),
      picture_(Pictures::SplashPicture()) {
    // Closing deletes the window. That clears the guarded pointer and runs the destructor, which
    // resets the timer switch.
    setAttribute(Qt::WA_DeleteOnClose);
    setCursor(Qt::ArrowCursor);
    // The logical size is used, so the window is 486 by 324 whatever the device pixel ratio.
    setFixedSize(picture_.deviceIndependentSize().toSize());
    // The splash is centred on the owner's frame when the owner is visible, otherwise on the
    // screen's available area. With neither, the window keeps its default position.
    const QRect area = owner && owner->isVisible() ? owner->frameGeometry()
                       : screen()                  ? screen()->availableGeometry()
                                                   : QRect();
    if (area.isValid()) move(area.center() - rect().center());
    if (timer) {
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, &StartupSplash::HideSplashScreen);
        timer_.start(DisplayMs);
    }
}

StartupSplash::~StartupSplash() {
    // The next splash (from the About box) starts without a timer unless the
    // switch is set again; the switch returns to on once this one is gone.
    timerOn = true;
}

void StartupSplash::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, picture_);
}

void StartupSplash::HideSplashScreen() {
    close();
    // Clearing the pointer here covers the moment between close and the deferred deletion.
    shown = nullptr;
    // repaint rather than update redraws the area the splash covered straight away.
    if (QWidget* main = MainWindow()) main->repaint();
}

bool StartupSplash::PreTranslateAppMessage(QObject*, QEvent* event) {
    // Without a visible splash every event passes through untouched.
    if (!shown || !shown->isVisible()) return false;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
        shown->HideSplashScreen();
        // Returns true for the key or click that closed the splash, marking that event as used.
        return true;
    default:
        return false;
    }
}

#include "moc_StartupSplash.cpp"
