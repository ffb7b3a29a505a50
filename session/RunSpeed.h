#pragma once

#include <QObject>
#include <QString>

#include <cstddef>
#include <functional>

class QAction;
class QMenu;
class QWidget;

// How fast Run, Step Over, Run to Cursor and Step Out go in every simulator
// window: at full speed, or paced at the kit's clock so that delay loops, the
// LED display and the beeper behave as on the kit. Both choices and the clock
// (MHz, default 3.072) are kept in the settings store. One object serves the
// application (Instance); window thread only.
class RunSpeed : public QObject {
    Q_OBJECT
public:
    static RunSpeed& Instance();

    bool KitClock() const { return kitClock_; }
    double ClockMHz() const { return clockMHz_; }
    // What RunController::SetClock takes: 0 for full speed.
    double ClockHz() const { return kitClock_ ? clockMHz_ * 1e6 : 0.0; }

    void SetKitClock(bool kitClock);
    // mhz within MinClockMHz .. MaxClockMHz (core/Pacer.h); others are ignored.
    void SetClockMHz(double mhz);
    // Reads the settings from the store again.
    void Reload();

    // Instructions Step Back can undo (core/History.h), kept in the store;
    // 0 keeps no history. Clamped to History::MaxLimit.
    std::size_t HistorySteps() const { return historySteps_; }
    void SetHistorySteps(std::size_t steps);
    // "at most 88 MB": the memory a history of steps takes at most.
    static QString HistoryMemoryText(std::size_t steps);
    // Asks for the history's size, its memory bound shown as it changes.
    // True when it was changed.
    bool AskHistory(QWidget* parent);

    // "3.072 MHz": up to six decimals, no trailing zeros.
    static QString MHzText(double mhz);

    // Asks for the kit clock in MHz; a value that is not a clock is refused
    // with a message box saying what is allowed, and the question comes
    // again. True when the clock was changed.
    bool AskClock(QWidget* parent);

    // The Speed submenu: Full speed and Kit clock (checkable, one of them
    // checked, the clock in the text), then Set kit clock. actionFor gives
    // the action of a command id (ID_SPEED_FULL, ID_SPEED_KIT_CLOCK,
    // ID_SPEED_SET_CLOCK, ID_SPEED_HISTORY); the menu wires them to this object and keeps their
    // checks and texts up to date.
    QMenu* MakeMenu(QWidget* parent, const std::function<QAction*(int)>& actionFor);

signals:
    void Changed();

private:
    RunSpeed();
    void Save() const;

    bool kitClock_ = false;
    double clockMHz_ = 3.072;
    std::size_t historySteps_ = 0;
};
