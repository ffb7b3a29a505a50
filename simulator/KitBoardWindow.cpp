/*
 * A tool window that mirrors a KitBoard: the LED digits, the port lamps, eight switches, the
 * timer, SOD and beeper lamps, a hex and function keypad, and a status line. Input goes straight
 * to the board: clicked or typed keys call PressKey, and a switch click sends the whole switch
 * byte. Output is polled: while the window, or the frame it sits in, is shown, a timer runs Check,
 * which compares a snapshot of the shown machine, the board's revision, the bridge's board wait
 * and the tone host's beep count with the last one, and updates only what changed.
 * FrameShownChanged reports visibility to the bridge, so keypad questions go to the board exactly
 * while it shows.
 */
#include "simulator/KitBoardWindow.h"

#include "core/KitBoard.h"
#include "core/Machine.h"
#include "session/KitDeviceSettings.h"
#include "session/ScreenFit.h"
#include "simulator/DialogUnits.h"
#include "simulator/LedWindow.h"
#include "simulator/PanelHost.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {
const QString PlacementKey = QStringLiteral("KitBoard");
// How long the beeper stays lit for a beep of the tone service, which may
// begin and end between two looks.
constexpr int BeepShownMs = 200;
constexpr int FlashMs = 120;

QString HexKeyText(int code) {
    return QString::number(code, 16).toUpper();
}

QLabel* SmallLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    return label;
}
} // namespace

void BoardKitHost::Tone(int hz, int durationMs) {
    // A negative frequency is stored as 0. hz_ holds the frequency only while the base Tone runs,
    // and the beep counter lets Check notice a beep that began and ended between two looks.
    hz_.store(static_cast<std::uint32_t>(std::max(hz, 0)), std::memory_order_release);
    beeps_.fetch_add(1, std::memory_order_acq_rel);
    DefaultKitHost::Tone(hz, durationMs);
    hz_.store(0, std::memory_order_release);
}

// Lamps and switches ---------------------------------------------------------

BoardLamp::BoardLamp(const QString& name, const QColor& colour, QWidget* parent)
    : QWidget(parent), colour_(colour) {
    setObjectName(name);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void BoardLamp::SetOn(bool on) {
    if (on_ == on) return;
    on_ = on;
    update();
}

QSize BoardLamp::sizeHint() const {
    // A square slightly taller than a line of text, with room for the rim.
    const int side = fontMetrics().height() + 4;
    return {side, side};
}

void BoardLamp::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int side = std::min(width(), height()) - 4;
    const QRectF lamp((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    // The rim in the text colour reads on either theme; a dark lamp is its
    // colour dimmed, so that it still says which colour it lights in.
    p.setPen(QPen(palette().color(QPalette::WindowText), 1.2));
    p.setBrush(on_ ? colour_ : colour_.darker(350));
    p.drawEllipse(lamp);
    if (on_) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 140));
        // A highlight in the lamp's upper left: for side 20, the insets are 4 left, 3 top, 9 right
        // and 10 bottom, which gives a 7 by 7 spot.
        p.drawEllipse(lamp.adjusted(side * 0.2, side * 0.15, -side * 0.45, -side * 0.5));
    }
}

BoardSwitch::BoardSwitch(const QString& name, QWidget* parent) : QAbstractButton(parent) {
    setObjectName(name);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize BoardSwitch::sizeHint() const {
    const int h = fontMetrics().height();
    // Twice a text line tall, so the lever has room to sit in either half.
    return {h + 6, 2 * h + 6};
}

void BoardSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QRectF slot = QRectF(rect()).adjusted(3, 3, -3, -3);
    p.setPen(QPen(pal.color(QPalette::WindowText), 1.2));
    p.setBrush(pal.color(QPalette::Base));
    p.drawRoundedRect(slot, 3, 3);
    // The lever: up and in the highlight colour for 1, down and plain for 0.
    const qreal lever = slot.height() / 2 - 2;
    // The lever is half the slot minus 2: for a slot 30 high, it is 13 high and sits at the top +
    // 2 when checked, or at the bottom − 15 when not.
    QRectF knob(slot.left() + 2, isChecked() ? slot.top() + 2 : slot.bottom() - 2 - lever,
                slot.width() - 4, lever);
    p.setBrush(isChecked() ? pal.color(QPalette::Highlight) : pal.color(QPalette::Button));
    p.drawRoundedRect(knob, 2, 2);
    if (hasFocus()) {
        p.setPen(QPen(pal.color(QPalette::Highlight), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

// The board --------------------------------------------------------------------

KitBoardWindow::KitBoardWindow(PanelHost& host, KitBoard& board, KeypadBridge& bridge,
                               const BoardKitHost& tones, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::WindowSystemMenuHint),
      host_(host), board_(board), bridge_(bridge), tones_(tones), owner_(owner) {
    setObjectName(QStringLiteral("KitBoard"));
    setWindowTitle(QStringLiteral("Orvanta - Kit Board"));
    setFocusPolicy(Qt::StrongFocus);

    digits_ = new LedWindow(host_, this);
    // Turns the display into an embedded child rather than a window of its own.
    digits_->setWindowFlags(Qt::Widget);
    digits_->setMinimumSize(DluSize(335, 65) / 2);
    digits_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("KitBoardStatus"));
    status_->setMinimumHeight(status_->fontMetrics().height() + 6);
    status_->setIndent(4);

    auto* lower = new QHBoxLayout;
    lower->addWidget(MakeLights(), 0, Qt::AlignTop);
    lower->addWidget(MakeKeypad(), 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(digits_, 1);
    layout->addWidget(status_);
    layout->addLayout(lower);

    look_ = new QTimer(this);
    look_->setInterval(LookMs);
    connect(look_, &QTimer::timeout, this, &KitBoardWindow::Check);
    // placed_ is true when a saved placement was restored; otherwise ShowBoard places the window
    // beside its owner the first time it is shown.
    placed_ = KitWindowPlacement::Restore(this, PlacementKey);
    // The board is registered here, but the bridge treats it as shown only after FrameShownChanged
    // says so.
    bridge_.SetBoard(&board_);
    Check();
}

KitBoardWindow::~KitBoardWindow() {
    // Tells the bridge the board is gone; this wakes any board wait, which then hands its question
    // to the prompt.
    bridge_.SetBoardShown(false);
    if (frame_) frame_->removeEventFilter(this);
}

// Port C's upper four and port A's eight LEDs in one row, bit 0 rightmost;
// the switches under port A's LEDs; then the timer LED, SOD and the beeper.
QWidget* KitBoardWindow::MakeLights() {
    auto* group = new QGroupBox(QStringLiteral("LEDs and switches"));
    auto* grid = new QGridLayout(group);
    grid->setHorizontalSpacing(6);
    const QColor red(235, 40, 30);
    for (int i = 0; i < 4; ++i) {
        const int bit = 7 - i;
        // Column i shows bit 7−i and is stored at index 3−i. For example, i = 0 is C7, named
        // UpperLed3, so index j holds bit j of UpperLeds.
        upper_[static_cast<std::size_t>(3 - i)] =
            new BoardLamp(QStringLiteral("UpperLed%1").arg(bit - 4), red);
        grid->addWidget(upper_[static_cast<std::size_t>(3 - i)], 0, i, Qt::AlignCenter);
        grid->addWidget(SmallLabel(QStringLiteral("C%1").arg(bit)), 1, i);
    }
    grid->setColumnMinimumWidth(4, fontMetrics().height());
    for (int i = 0; i < 8; ++i) {
        const int bit = 7 - i;
        // Port A takes columns 5 to 12, with bit 7 leftmost; leds_ and switches_ are indexed by
        // bit.
        const int column = 5 + i;
        auto* led = new BoardLamp(QStringLiteral("Led%1").arg(bit), red);
        leds_[static_cast<std::size_t>(bit)] = led;
        grid->addWidget(led, 0, column, Qt::AlignCenter);
        grid->addWidget(SmallLabel(QString::number(bit)), 1, column);
        auto* sw = new BoardSwitch(QStringLiteral("Switch%1").arg(bit));
        sw->setToolTip(QStringLiteral("Switch %1").arg(bit));
        switches_[static_cast<std::size_t>(bit)] = sw;
        // clicked comes only from the user, so Check's setChecked does not send the switches back
        // to the board.
        connect(sw, &QAbstractButton::clicked, this, &KitBoardWindow::SwitchesClicked);
        grid->addWidget(sw, 2, column, Qt::AlignCenter);
    }
    grid->addWidget(SmallLabel(QStringLiteral("Switches")), 3, 5, 1, 8);

    timer_ = new BoardLamp(QStringLiteral("TimerLed"), QColor(255, 170, 0));
    sod_ = new BoardLamp(QStringLiteral("SodLamp"), QColor(40, 200, 60));
    beeper_ = new BoardLamp(QStringLiteral("BeeperLamp"), QColor(60, 140, 255));
    auto* row = new QHBoxLayout;
    const std::pair<BoardLamp*, QString> lamps[] = {{timer_, QStringLiteral("Timer")},
                                                    {sod_, QStringLiteral("SOD")},
                                                    {beeper_, QStringLiteral("Beeper")}};
    for (const auto& [lamp, text] : lamps) {
        row->addWidget(lamp);
        auto* label = new QLabel(text);
        label->setBuddy(lamp);
        row->addWidget(label);
        row->addSpacing(fontMetrics().height());
    }
    row->addStretch(1);
    grid->addLayout(row, 4, 0, 1, 13);
    return group;
}

// The hex keys as a trainer lays them out (C D E F on top, 0 1 2 3 at the
// bottom) and two columns of function keys beside them.
QWidget* KitBoardWindow::MakeKeypad() {
    auto* group = new QGroupBox(QStringLiteral("Keypad"));
    auto* grid = new QGridLayout(group);
    grid->setSpacing(4);
    const int side = fontMetrics().height() * 2 + 4;
    auto makeKey = [&](int code, const QString& text, const QString& tip) {
        auto* key = new QPushButton(text);
        // The whole name is upper-cased: code 10 gives KEY0A.
        key->setObjectName(QStringLiteral("Key%1").arg(code, 2, 16, QLatin1Char('0')).toUpper());
        key->setToolTip(tip);
        key->setMinimumSize(side + side / 3, side);
        // A mouse click does not move the focus onto the key.
        key->setFocusPolicy(Qt::TabFocus);
        // Enter in the window does not press a key.
        key->setAutoDefault(false);
        connect(key, &QPushButton::clicked, this, [this, code] { Press(code); });
        keys_[static_cast<std::size_t>(code)] = key;
        return key;
    };
    for (int code = 0; code < HexKeys; ++code) {
        QPushButton* key =
            makeKey(code, HexKeyText(code), QStringLiteral("Key %1").arg(HexKeyText(code)));
        QFont bold = key->font();
        bold.setBold(true);
        key->setFont(bold);
        // Row 3 − code/4 puts 0–3 on the bottom row and C–F on the top; code 0Ch lands in row 0,
        // column 0.
        grid->addWidget(key, 3 - code / 4, code % 4);
    }
    grid->setColumnMinimumWidth(4, side / 3);
    for (int i = 0; i < FunctionKeys; ++i) {
        const int code = KitBoard::FirstFunctionKey + i;
        grid->addWidget(
            makeKey(code, QStringLiteral("FN%1").arg(i),
                    QStringLiteral("Function key FN%1 (code %2h)").arg(i).arg(HexKeyText(code))),
            i % 4, 5 + i / 4);
    }
    return group;
}

QPushButton* KitBoardWindow::Key(int code) const {
    // Null for any code outside the hex and function keys.
    if (code < 0 || code >= HexKeys + FunctionKeys) return nullptr;
    return keys_[static_cast<std::size_t>(code)];
}

void KitBoardWindow::Press(int code) {
    board_.PressKey(static_cast<std::uint8_t>(code));
}

void KitBoardWindow::SwitchesClicked() {
    std::uint8_t bits = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (Switch(bit)->isChecked()) bits |= static_cast<std::uint8_t>(1u << bit);
    board_.SetSwitches(bits);
}

// Frame, showing and placing -------------------------------------------------

QWidget* KitBoardWindow::Frame() const {
    // The enclosing frame when the board is embedded, otherwise the window itself.
    return frame_ ? frame_.data() : const_cast<KitBoardWindow*>(this);
}

void KitBoardWindow::SetFrame(QWidget* frame) {
    if (frame_) frame_->removeEventFilter(this);
    frame_ = frame;
    if (frame_) frame_->installEventFilter(this);
    // The filter follows the frame, and the bridge learns the new frame's visibility at once.
    FrameShownChanged();
}

bool KitBoardWindow::IsShown() const {
    return !Frame()->isHidden();
}

void KitBoardWindow::ShowBoard(bool remember) {
    // remember saves the choice and gives the board the focus; without it the board only shows.
    if (remember) QSettings().setValue(QLatin1String(ShownKey), true);
    if (!frame_) {
        if (!placed_) {
            placed_ = true;
            PlaceNewWindow(this, owner_);
        }
        // Placement applies only while standalone: beside the owner the first time, then fitted on
        // screen every time.
        FitOnScreen(this, owner_);
    }
    QWidget* frame = Frame();
    frame->show();
    frame->raise();
    // Inside a frame, the board itself must be shown too, or the frame would show without it.
    if (frame_) show();
    if (remember) {
        frame->activateWindow();
        setFocus(Qt::OtherFocusReason);
    }
    FrameShownChanged();
}

void KitBoardWindow::SavePlacement() {
    // Only a standalone window saves its placement.
    if (!frame_ && isWindow()) KitWindowPlacement::Save(this, PlacementKey);
}

// The keypad services ask the board exactly while it shows; the look runs
// only then.
void KitBoardWindow::FrameShownChanged() {
    const bool shown = IsShown();
    bridge_.SetBoardShown(shown);
    if (shown) {
        look_->start();
        Check();
    } else {
        look_->stop();
    }
}

void KitBoardWindow::closeEvent(QCloseEvent* event) {
    QSettings().setValue(QLatin1String(ShownKey), false);
    hide();
    // Closing hides and keeps the window, so it can be shown again; the setting records that it
    // was closed.
    event->ignore();
}

bool KitBoardWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == frame_) {
        if (event->type() == QEvent::Close) QSettings().setValue(QLatin1String(ShownKey), false);
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            QMetaObject::invokeMethod(this, &KitBoardWindow::FrameShownChanged,
                                      Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

// Keys ---------------------------------------------------------------------------

int KitBoardWindow::CodeOfKey(const QKeyEvent& event) {
    // Keys with Ctrl, Alt or Meta are left for shortcuts.
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return -1;
    const int key = event.key();
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return key - Qt::Key_0;
    // 0–9 map to 0–9 and A–F to 10–15; Qt gives a lower-case letter the same key code.
    if (key >= Qt::Key_A && key <= Qt::Key_F) return 10 + key - Qt::Key_A;
    return -1;
}

void KitBoardWindow::keyPressEvent(QKeyEvent* event) {
    const int code = CodeOfKey(*event);
    if (code < 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    Press(code);
    // The key on the board goes down for a moment, as if clicked.
    QPushButton* key = Key(code);
    // Not null, since CodeOfKey returns only 0 to 15.
    key->setDown(true);
    QTimer::singleShot(FlashMs, key, [key] { key->setDown(false); });
}

bool KitBoardWindow::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // The hex keys are the board's while it has the focus.
        if (CodeOfKey(*static_cast<QKeyEvent*>(event)) >= 0) {
            event->accept();
            return true;
        }
        break;
    case QEvent::Show:
    case QEvent::Hide:
        // Only while standalone; a frame's show and hide arrive through eventFilter.
        if (!frame_)
            QMetaObject::invokeMethod(this, &KitBoardWindow::FrameShownChanged,
                                      Qt::QueuedConnection);
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

// Looking ----------------------------------------------------------------------

void KitBoardWindow::Check() {
    // Each look builds a snapshot and compares it with the last one shown, to skip unchanged work.
    Shown now;
    const Machine& m = host_.ShownMachine();
    std::copy(std::begin(m.ledDigits), std::end(m.ledDigits), now.digits.begin());
    now.sod = m.irq.sod;
    now.wait = bridge_.CurrentBoardWait();
    now.beeps = tones_.Beeps();
    now.toneHz = tones_.ToneHz();
    const std::uint64_t revision = board_.Revision();
    // A changed board revision is the test for the LEDs and the timer lamp.
    const bool outputsChanged = revision != shown_.revision;
    now.revision = revision;
    // A new beep restarts lastBeep_, so the beeper lamp stays lit at least BeepShownMs.
    if (now.beeps != shown_.beeps) lastBeep_.start();
    const bool beeping = now.toneHz != 0 || board_.BeeperHz() != 0 ||
                         (lastBeep_.isValid() && lastBeep_.elapsed() < BeepShownMs);
    // The beeper comparison is kept because the lamp can go out by time alone, with no change in
    // the snapshot.
    if (now == shown_ && beeper_->IsOn() == beeping) return;
    if (now.digits != shown_.digits) digits_->update();
    if (outputsChanged) {
        const std::uint8_t leds = board_.Leds();
        for (int bit = 0; bit < 8; ++bit)
            Led(bit)->SetOn((leds >> bit) & 1);
        const std::uint8_t upper = board_.UpperLeds();
        for (int i = 0; i < 4; ++i)
            UpperLed(i)->SetOn((upper >> i) & 1);
        timer_->SetOn(board_.TimerLed());
    }
    // The switches follow the board, which the command line or a test may
    // set too.
    const std::uint8_t switches = board_.Switches();
    for (int bit = 0; bit < 8; ++bit) {
        const bool on = (switches >> bit) & 1;
        if (Switch(bit)->isChecked() != on) {
            const QSignalBlocker quiet(Switch(bit));
            Switch(bit)->setChecked(on);
        }
    }
    sod_->SetOn(now.sod);
    beeper_->SetOn(beeping);

    QString text;
    // For wanted 3, typed 2 and value 3Ah, the text is "Waiting for 3 keys: 3 A _": the first
    // digit is shifted right by 4, the second by 0, and the third is a blank.
    if (now.wait.wanted > 0) {
        text = now.wait.wanted == 1 ? QStringLiteral("Waiting for a key")
                                    : QStringLiteral("Waiting for %1 keys:").arg(now.wait.wanted);
        if (now.wait.wanted > 1)
            for (int i = 0; i < now.wait.wanted; ++i)
                text += i < now.wait.typed
                            ? QStringLiteral(" ") +
                                  HexKeyText(static_cast<int>(now.wait.value >>
                                                              (4 * (now.wait.typed - 1 - i))) &
                                             0x0F)
                            : QStringLiteral(" _");
    }
    // The tone service's frequency is preferred over the board's beeper.
    const std::uint32_t hz = now.toneHz ? now.toneHz : board_.BeeperHz();
    if (beeping && hz) {
        if (!text.isEmpty()) text += QStringLiteral("    ");
        text += QStringLiteral("Beeper %1 Hz").arg(hz);
    }
    status_->setText(text);
    // A waiting board stands out in the highlight colours.
    status_->setAutoFillBackground(now.wait.wanted > 0);
    status_->setBackgroundRole(QPalette::Highlight);
    status_->setForegroundRole(now.wait.wanted > 0 ? QPalette::HighlightedText
                                                   : QPalette::WindowText);
    // Kept for the next look's comparison.
    shown_ = now;
}

QString KitBoardWindow::StatusText() const {
    return status_->text();
}
