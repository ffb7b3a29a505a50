#pragma once

#include "core/DefaultKitHost.h"
#include "simulator/KeypadBridge.h"

#include <QAbstractButton>
#include <QColor>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <array>
#include <atomic>
#include <cstdint>

class KitBoard;
class LedWindow;
class PanelHost;
class QLabel;
class QPushButton;
class QTimer;

// The simulator window's kit host: the default one, which also counts the
// tone service's beeps so that the board's beeper lights with them.
class BoardKitHost : public DefaultKitHost {
public:
    void Tone(int hz, int durationMs) override;
    // Beeps begun so far; the frequency sounding now (0: none). Any thread.
    std::uint32_t Beeps() const { return beeps_.load(std::memory_order_acquire); }
    std::uint32_t ToneHz() const { return hz_.load(std::memory_order_acquire); }

private:
    std::atomic<std::uint32_t> beeps_{0};
    std::atomic<std::uint32_t> hz_{0};
};

// A round lamp of the board: lit in its colour, dark with a rim that reads on
// light and dark grounds. Sized by the font, so it grows with the scale.
class BoardLamp : public QWidget {
    Q_OBJECT
public:
    BoardLamp(const QString& name, const QColor& colour, QWidget* parent = nullptr);
    bool IsOn() const { return on_; }
    void SetOn(bool on);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour_;
    bool on_ = false;
};

// A toggle switch: lever up is 1. Clicks and the space bar flip it.
class BoardSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit BoardSwitch(const QString& name, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The kit board: the front panel of the lab kit for one simulator window. The
// eight LED digits the display services drive, a hex keypad 0-F with eight
// function keys (10h-17h), eight LEDs (bit 0 the rightmost) with four more and
// the timer LED, eight toggle switches, a lamp for SOD and the beeper.
//
// Clicks and the keys 0-9, A-F (while it has the focus) go to the board
// (KitBoard::PressKey, SetSwitches), which any thread may use. The outputs
// are read on the window thread on a light timer while the board shows, and
// repainted only when something changed. While it shows, the keypad services
// wait for keys here instead of opening the prompt (KeypadBridge).
//
// The board shows in a frame: its own tool window, or a dock of the main
// window in the one-window layout (SetFrame).
class KitBoardWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int LookMs = 50;
    static constexpr int HexKeys = 16;
    static constexpr int FunctionKeys = 8;
    // Whether the user left the board shown, so that it comes back with the
    // next simulator window (a Restart closes and opens one).
    static constexpr const char* ShownKey = "KitDevices/Board/Shown";

    KitBoardWindow(PanelHost& host, KitBoard& board, KeypadBridge& bridge,
                   const BoardKitHost& tones, QWidget* owner);
    ~KitBoardWindow() override;

    // The window the board shows in; nullptr gives it back its own.
    void SetFrame(QWidget* frame);
    QWidget* Frame() const;
    bool IsShown() const;
    // Debug > Kit Board: shows the board (placed the first time), raises it
    // and gives it the focus. remember: the user asked for it.
    void ShowBoard(bool remember = true);
    void SavePlacement();
    // Reads what the board shows and repaints what changed.
    void Check();

    // The parts, for the layout's tests and the keyboard.
    QPushButton* Key(int code) const; // 0x00-0x0F, 0x10-0x17
    BoardSwitch* Switch(int bit) const { return switches_.at(static_cast<std::size_t>(bit)); }
    BoardLamp* Led(int bit) const { return leds_.at(static_cast<std::size_t>(bit)); }
    BoardLamp* UpperLed(int i) const { return upper_.at(static_cast<std::size_t>(i)); }
    BoardLamp* TimerLed() const { return timer_; }
    BoardLamp* SodLamp() const { return sod_; }
    BoardLamp* Beeper() const { return beeper_; }
    LedWindow* Digits() const { return digits_; }
    QString StatusText() const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct Shown {
        std::uint64_t revision = ~std::uint64_t{0};
        std::array<std::uint32_t, 8> digits{};
        bool sod = false;
        KeypadBridge::BoardWait wait;
        std::uint32_t beeps = 0;
        std::uint32_t toneHz = 0;
        bool operator==(const Shown&) const = default;
    };
    QWidget* MakeLights();
    QWidget* MakeKeypad();
    void Press(int code);
    void SwitchesClicked();
    void FrameShownChanged();
    static int CodeOfKey(const QKeyEvent& event);

    PanelHost& host_;
    KitBoard& board_;
    KeypadBridge& bridge_;
    const BoardKitHost& tones_;
    QWidget* owner_;
    QPointer<QWidget> frame_;
    LedWindow* digits_ = nullptr;
    QLabel* status_ = nullptr;
    std::array<QPushButton*, HexKeys + FunctionKeys> keys_{};
    std::array<BoardSwitch*, 8> switches_{};
    std::array<BoardLamp*, 8> leds_{};
    std::array<BoardLamp*, 4> upper_{};
    BoardLamp* timer_ = nullptr;
    BoardLamp* sod_ = nullptr;
    BoardLamp* beeper_ = nullptr;
    QTimer* look_ = nullptr;
    Shown shown_;
    QElapsedTimer lastBeep_;
    bool placed_ = false;
};
