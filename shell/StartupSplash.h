#pragma once

#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QEvent;

// The start-up picture: shown once at start-up for 3 seconds or until the
// first key or mouse button press, which closes it and is swallowed; the
// About box shows it again without the timer.
class StartupSplash : public QWidget {
    Q_OBJECT
public:
    static constexpr int DisplayMs = 3000;

    // The two process-wide switches.
    static void EnableSplashScreen(bool enable, bool timer = true);
    static bool IsEnabled();
    // Shows the splash for owner when it is enabled and none is shown.
    static void ShowSplashScreen(QWidget* owner);
    // The splash on screen, or nullptr.
    static StartupSplash* Shown();
    // Called for every event before it is handled: a key or mouse button
    // press while the splash is shown closes it; true when swallowed.
    static bool PreTranslateAppMessage(QObject* receiver, QEvent* event);

    ~StartupSplash() override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    explicit StartupSplash(QWidget* owner, bool timer);
    void HideSplashScreen();

    QPixmap picture_;
    QTimer timer_;
};
