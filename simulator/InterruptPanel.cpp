/*
 * A tool window over the machine's interrupt lines. It shows IE, the masks, pending requests and
 * SOD, and drives the live machine's interruptLines through pulse actions for TRAP and RST 7.5,
 * checkable level buttons for RST 6.5, RST 5.5 and INTR, a SID checkbox and an INTR instruction
 * field. The on_ callback gates the pulses and the raising of a level, and while it is false it
 * disables the push buttons, actions and opcode edit. A 100 ms timer runs only while the window is
 * shown and calls Refresh, so the readouts and level buttons follow the machine. MakeMenu puts the
 * pulse actions in the owner's menu and makes their shortcuts work in both windows.
 */
#include "simulator/InterruptPanel.h"

#include "core/Machine.h"
#include "session/ScreenFit.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int RefreshMs = 100;

// Three bits as "1 0 1", in the order given.
QString Bits(bool a, bool b, bool c) {
    return QStringLiteral("%1 %2 %3").arg(int(a)).arg(int(b)).arg(int(c));
}

InterruptLine LevelLine(int index) {
    // Level button index 0, 1 and 2 map to RST 6.5, RST 5.5 and INTR, matching the LevelButton
    // calls below.
    return index == 0   ? InterruptLine::Rst65
           : index == 1 ? InterruptLine::Rst55
                        : InterruptLine::Intr;
}

} // namespace

InterruptPanel::InterruptPanel(Machine& machine, std::function<const Machine&()> shown,
                               std::function<bool()> on, QWidget* parent)
    : QWidget(parent, Qt::Tool), machine_(machine), shown_(std::move(shown)), on_(std::move(on)) {
    setObjectName(QStringLiteral("InterruptPanel"));
    setWindowTitle(QStringLiteral("Interrupts"));
    auto* layout = new QVBoxLayout(this);

    off_ = new QLabel(QStringLiteral("Interrupts are off: turn them on in Edit > Kit Devices."));
    off_->setWordWrap(true);
    layout->addWidget(off_);

    auto* state = new QGroupBox(QStringLiteral("State"));
    auto* grid = new QGridLayout(state);
    auto row = [grid](int r, const QString& caption, QWidget* value) {
        grid->addWidget(new QLabel(caption), r, 0);
        grid->addWidget(value, r, 1);
    };
    ie_ = new QLabel;
    ie_->setObjectName(QStringLiteral("ie"));
    masks_ = new QLabel;
    masks_->setObjectName(QStringLiteral("masks"));
    pending_ = new QLabel;
    pending_->setObjectName(QStringLiteral("pending"));
    sod_ = new QLabel;
    sod_->setObjectName(QStringLiteral("sod"));
    sod_->setAlignment(Qt::AlignCenter);
    // The width is fixed from " SOD 0 " so the lamp keeps its size when its text changes.
    sod_->setMinimumWidth(sod_->fontMetrics().horizontalAdvance(QStringLiteral(" SOD 0 ")));
    sod_->setAutoFillBackground(true);
    sid_ = new QCheckBox(QStringLiteral("SID high"));
    sid_->setObjectName(QStringLiteral("sid"));
    row(0, QStringLiteral("IE"), ie_);
    row(1, QStringLiteral("Masks M7.5 M6.5 M5.5"), masks_);
    row(2, QStringLiteral("Pending I7.5 I6.5 I5.5"), pending_);
    row(3, QStringLiteral("SOD"), sod_);
    row(4, QStringLiteral("SID"), sid_);
    layout->addWidget(state);
    // SID goes straight to the live machine, whether or not on_ is true.
    connect(sid_, &QCheckBox::toggled, this,
            [this](bool high) { machine_.interruptLines.SetSid(high); });

    auto* inputs = new QGroupBox(QStringLiteral("Requests"));
    auto* buttons = new QGridLayout(inputs);
    trap_ = new QAction(QStringLiteral("TRAP"), this);
    trap_->setObjectName(QStringLiteral("pulseTrap"));
    trap_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
    rst75_ = new QAction(QStringLiteral("RST 7.5"), this);
    rst75_->setObjectName(QStringLiteral("pulseRst75"));
    rst75_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_7));
    // The pulse happens only when interrupts are on, but Refresh runs either way so a pending TRAP
    // shows at once.
    connect(trap_, &QAction::triggered, this, [this] {
        if (on_()) machine_.interruptLines.Pulse(InterruptLine::Trap);
        Refresh();
    });
    connect(rst75_, &QAction::triggered, this, [this] {
        if (on_()) machine_.interruptLines.Pulse(InterruptLine::Rst75);
        Refresh();
    });
    // Each button copies its action's text and name, shows the shortcut in its tooltip and
    // triggers the action, so a click and the shortcut take the same path.
    auto pulseButton = [this](QAction* action) {
        auto* b = new QPushButton(action->text());
        b->setObjectName(action->objectName());
        b->setToolTip(QStringLiteral("A pulse (%1)")
                          .arg(action->shortcut().toString(QKeySequence::NativeText)));
        connect(b, &QPushButton::clicked, action, &QAction::trigger);
        return b;
    };
    buttons->addWidget(pulseButton(trap_), 0, 0);
    buttons->addWidget(pulseButton(rst75_), 0, 1);
    buttons->addWidget(LevelButton(QStringLiteral("RST 6.5"), 0), 1, 0);
    buttons->addWidget(LevelButton(QStringLiteral("RST 5.5"), 1), 1, 1);
    buttons->addWidget(LevelButton(QStringLiteral("INTR"), 2), 2, 0);
    untilAccepted_ = new QCheckBox(QStringLiteral("Until accepted"));
    untilAccepted_->setObjectName(QStringLiteral("untilAccepted"));
    untilAccepted_->setToolTip(
        QStringLiteral("RST 6.5, RST 5.5 and INTR drop when the processor accepts them"));
    // Until accepted starts checked, and its state is read each time a level button toggles.
    untilAccepted_->setChecked(true);
    buttons->addWidget(untilAccepted_, 2, 1);
    auto* intrRow = new QHBoxLayout;
    intrRow->addWidget(new QLabel(QStringLiteral("INTR opcode")));
    intrOpcode_ = new QLineEdit(QStringLiteral("FF"));
    intrOpcode_->setObjectName(QStringLiteral("intrOpcode"));
    intrOpcode_->setToolTip(
        QStringLiteral("An RST n (C7, CF, ... FF) or a CALL with its address (CD 2000)"));
    intrRow->addWidget(intrOpcode_, 1);
    buttons->addLayout(intrRow, 3, 0, 1, 2);
    intrError_ = new QLabel;
    intrError_->setObjectName(QStringLiteral("intrError"));
    intrError_->setWordWrap(true);
    intrError_->hide();
    buttons->addWidget(intrError_, 4, 0, 1, 2);
    // The opcode is applied when editing finishes, on Return or on loss of focus.
    connect(intrOpcode_, &QLineEdit::editingFinished, this, &InterruptPanel::ApplyIntrOpcode);
    layout->addWidget(inputs);
    layout->addStretch(1);

    timer_ = new QTimer(this);
    timer_->setInterval(RefreshMs);
    connect(timer_, &QTimer::timeout, this, &InterruptPanel::Refresh);
    // Fills the readouts once before the first show; the timer starts only in showEvent.
    Refresh();
}

QPushButton* InterruptPanel::LevelButton(const QString& text, int index) {
    auto* b = new QPushButton(text);
    b->setCheckable(true);
    // The name is the text without spaces or dots: "RST 6.5" becomes "levelRST65".
    b->setObjectName(QStringLiteral("level") +
                     QString(text).remove(QLatin1Char(' ')).remove(QLatin1Char('.')));
    b->setToolTip(QStringLiteral("Held high while down"));
    levels_[index] = b;
    connect(b, &QPushButton::toggled, this, [this, index](bool high) {
        // While off, a button cannot raise its line, yet lowering always passes through; a button
        // pressed while off is set back by the next Refresh, because its line is low.
        if (!on_() && high) return;
        machine_.interruptLines.SetLevel(LevelLine(index), high, untilAccepted_->isChecked());
    });
    return b;
}

// "FF", "D7", "CD 2000" (hexadecimal, an optional h after each number).
void InterruptPanel::ApplyIntrOpcode() {
    // Every h is removed and the text is split on spaces into one or two hexadecimal numbers.
    QString text = intrOpcode_->text().trimmed();
    text.remove(QLatin1Char('h'), Qt::CaseInsensitive);
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool ok = !parts.isEmpty() && parts.size() <= 2;
    const uint opcode = ok ? parts[0].toUInt(&ok, 16) : 0;
    uint address = 0;
    if (ok && parts.size() == 2) address = parts[1].toUInt(&ok, 16);
    // One byte with (opcode & 0xC7) == 0xC7 is an RST n: D7 passes and C3 does not. CD needs an
    // address, so "CD 2000h" gives 0xCD and 0x2000.
    ok = ok && opcode <= 0xFF && address <= 0xFFFF &&
         (((opcode & 0xC7) == 0xC7 && parts.size() == 1) || (opcode == 0xCD && parts.size() == 2));
    // The lines may still refuse the instruction; the error then names the opcode kept, as two
    // uppercase hexadecimal digits.
    if (ok)
        ok = machine_.interruptLines.SetIntrInstruction(static_cast<std::uint8_t>(opcode),
                                                        static_cast<std::uint16_t>(address));
    intrError_->setVisible(!ok);
    if (!ok)
        intrError_->setText(QStringLiteral("INTR takes an RST n (C7, CF, ... FF) or CD with an "
                                           "address; it keeps %1.")
                                .arg(machine_.interruptLines.IntrOpcode(), 2, 16, QLatin1Char('0'))
                                .toUpper());
}

QMenu* InterruptPanel::MakeMenu(QWidget* owner) {
    auto* menu = new QMenu(owner);
    QAction* panel = menu->addAction(QStringLiteral("Interrupts Panel"));
    panel->setObjectName(QStringLiteral("showInterrupts"));
    connect(panel, &QAction::triggered, this, [this] {
        show();
        raise();
        activateWindow();
    });
    menu->addSeparator();
    menu->addAction(trap_);
    menu->addAction(rst75_);
    // The keys work wherever the simulator window has focus.
    trap_->setShortcutContext(Qt::WindowShortcut);
    rst75_->setShortcutContext(Qt::WindowShortcut);
    owner->addAction(trap_);
    owner->addAction(rst75_);
    addAction(trap_);
    addAction(rst75_);
    return menu;
}

void InterruptPanel::Refresh() {
    // The notice shows only while interrupts are off, and every push button among the children
    // follows on_.
    const bool on = on_();
    off_->setVisible(!on);
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setEnabled(on);
    trap_->setEnabled(on);
    rst75_->setEnabled(on);
    intrOpcode_->setEnabled(on);
    // IE, the masks, SOD and the latches come from the shown copy, while the lines' levels and
    // waiting edges come from the live machine.
    const Machine& m = shown_();
    const InterruptState& s = m.irq;
    const InterruptLines& lines = machine_.interruptLines;
    ie_->setText(QString::number(int(s.ie)));
    masks_->setText(Bits(s.masks & 4, s.masks & 2, s.masks & 1));
    // I7.5 is the latch or a waiting edge, I6.5 and I5.5 are the held levels, and TRAP is appended
    // when it is pending or its edge is waiting.
    pending_->setText(Bits(s.latch75 || lines.EdgeWaiting(InterruptLine::Rst75),
                           lines.Level(InterruptLine::Rst65), lines.Level(InterruptLine::Rst55)) +
                      (s.trapPending || lines.EdgeWaiting(InterruptLine::Trap)
                           ? QStringLiteral("  TRAP")
                           : QString()));
    sod_->setText(s.sod ? QStringLiteral("SOD 1") : QStringLiteral("SOD 0"));
    QPalette lamp = sod_->palette();
    // SOD high lights the lamp red with white text; low falls back to the window's own colours.
    lamp.setColor(QPalette::Window,
                  s.sod ? QColor(220, 40, 40) : palette().color(QPalette::Window));
    lamp.setColor(QPalette::WindowText,
                  s.sod ? QColor(Qt::white) : palette().color(QPalette::WindowText));
    sod_->setPalette(lamp);
    // A level dropped by its acceptance lets its button up.
    for (int i = 0; i < 3; ++i) {
        const bool high = lines.Level(LevelLine(i));
        if (levels_[i]->isChecked() != high) {
            // Blocking signals keeps this sync from firing toggled and calling SetLevel back.
            const QSignalBlocker block(levels_[i]);
            levels_[i]->setChecked(high);
        }
    }
}

void InterruptPanel::showEvent(QShowEvent* event) {
    // Left to the window manager it lands over the simulator window's corner,
    // partly off the screen: the first time beside that window, later where
    // the user left it, pulled back onto the screen.
    if (!placed_) PlaceNewWindow(this, parentWidget());
    // After the first placement the window only gets pulled back onto the screen.
    placed_ = true;
    FitOnScreen(this, parentWidget());
    QWidget::showEvent(event);
    Refresh();
    // The timer runs while the window is shown and hideEvent stops it.
    timer_->start();
}

void InterruptPanel::hideEvent(QHideEvent* event) {
    timer_->stop();
    QWidget::hideEvent(event);
}
