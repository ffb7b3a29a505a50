#include "simulator/SimActions.h"

#include "res/Commands.h"
#include "session/CommandTable.h"
#include "session/RunCommands.h"
#include "session/RunSpeed.h"
#include "session/Theme.h"
#include "simulator/InterruptPanel.h"
#include "simulator/KitDeviceHub.h"
#include "simulator/SimToolIcons.h"
#include "simulator/SimulatorWindow.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>

namespace {
// A small lettered picture for a device window's button ("C1", "C2", "P").
QIcon DeviceIcon(const QString& text) {
    QString letters = text.startsWith(QStringLiteral("COM")) ? QStringLiteral("C") + text.mid(3, 1)
                                                             : text.left(1);
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(0, 0, 128));
    QFont font = painter.font();
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    painter.drawRect(1, 1, 17, 17);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, letters);
    return QIcon(pixmap);
}

void InstantPopup(QToolBar* bar, QAction* action) {
    if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action)))
        button->setPopupMode(QToolButton::InstantPopup);
}
} // namespace

SimActions::SimActions(SimulatorWindow& window) : QObject(&window), window_(window) {}

// The action and the row of the command table it comes from are one: text,
// prompt, tooltip, object name "cmd<id>". The window's own keys are set by
// BuildKeys.
QAction* SimActions::Make(int id) {
    QAction* action = CommandTable::MakeAction(id, &window_);
    action->setShortcuts({});
    actions_[id] = action;
    return action;
}

void SimActions::BuildToolBar(InterruptPanel* interrupts) {
    toolBar_ = new QToolBar(&window_);
    toolBar_->setObjectName(QStringLiteral("simulatorToolBar"));
    toolBar_->setWindowTitle(QStringLiteral("Simulator"));
    toolBar_->setOrientation(Qt::Vertical);
    toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolBar_->setIconSize(QSize(20, 20));
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);

    const int buttons[] = {ID_SIM_RUN,
                           ID_STEP_INTO,
                           ID_SIM_STEP_OVER,
                           ID_SIM_STEP_OUT,
                           ID_SIM_RUN_TO_CURSOR,
                           0,
                           ID_SIM_STOP,
                           ID_SIM_CLOSE,
                           0,
                           ID_SIM_ANIMATE,
                           ID_SIM_REFRESH,
                           ID_SIM_TOGGLE_LED,
                           0,
                           ID_SIM_TOGGLE_BREAKPOINT,
                           ID_SIM_ENABLE_BREAKPOINT};
    for (int id : buttons) {
        if (id == 0) {
            toolBar_->addSeparator();
            continue;
        }
        QAction* action = Make(id);
        Theme::SetToolIcon(action, SimToolIcon(id));
        toolBar_->addAction(action);
    }
    actions_[ID_SIM_TOGGLE_LED]->setCheckable(true);
    // Full speed or the kit clock, shared with the main window's Debug menu.
    toolBar_->addSeparator();
    QAction* speed = Make(ID_SIM_SPEED);
    Theme::SetToolIcon(speed, SimToolIcon(ID_SIM_SPEED));
    speed->setMenu(RunSpeed::Instance().MakeMenu(&window_, [this](int id) { return Make(id); }));
    toolBar_->addAction(speed);
    InstantPopup(toolBar_, speed);
    // The kit's terminals and printer output open from here too.
    toolBar_->addSeparator();
    for (QAction* device : KitDeviceHub::Instance().MakeWindowActions(&window_)) {
        Theme::SetToolIcon(device,
                           device->icon().isNull() ? DeviceIcon(device->text()) : device->icon());
        toolBar_->addAction(device);
    }
    // Debug > Interrupts: the panel and the pulses' keys.
    auto* irq = new QAction(QStringLiteral("Interrupts"), &window_);
    irq->setObjectName(QStringLiteral("interrupts"));
    Theme::SetToolIcon(irq, DeviceIcon(QStringLiteral("Interrupts")));
    irq->setMenu(interrupts->MakeMenu(&window_));
    toolBar_->addAction(irq);
    InstantPopup(toolBar_, irq);
    // Intel HEX into memory, also in the Memory panel's menu.
    QAction* hex = Make(ID_SIM_LOAD_HEX);
    Theme::SetToolIcon(hex, SimToolIcon(ID_SIM_LOAD_HEX));
    toolBar_->addAction(hex);
    // The window is never so low that the buttons fold into an extension menu.
    toolBar_->setMinimumHeight(toolBar_->sizeHint().height());
    // The T-state row's button.
    Make(ID_SIM_ZERO_TSTATES);
}

void SimActions::BuildKeys() {
    auto keys = [this](int id, QList<QKeySequence> sequences) {
        actions_[id]->setShortcuts(sequences);
        actions_[id]->setShortcutContext(Qt::WindowShortcut);
    };
    // The window's key table decides by the key and the Shift and Ctrl state
    // alone: F5 with Shift stops and closes, with Ctrl (and no Shift) does
    // nothing; F10 with Ctrl runs to the cursor, without it steps over; F11
    // with Shift steps out, without it steps into; Break with Ctrl stops.
    // (Ctrl+Shift+F11 and Ctrl+Shift+F5 are Step Out and Stop here; Step Back
    // and Reverse Run take those keys in the main window, where they are free.)
    // So every Shift/Ctrl variant of a key has its command. Alt is left to
    // the window manager (Alt+F4, Alt+F7, ...).
    const auto Shift = Qt::SHIFT, Ctrl = Qt::CTRL;
    keys(ID_SIM_RUN, {QKeySequence(Qt::Key_F5)});
    keys(ID_STEP_INTO, {QKeySequence(Qt::Key_F11), QKeySequence(Ctrl | Qt::Key_F11)});
    keys(ID_SIM_STEP_OVER, {QKeySequence(Qt::Key_F10), QKeySequence(Shift | Qt::Key_F10)});
    keys(ID_SIM_STEP_OUT,
         {QKeySequence(Shift | Qt::Key_F11), QKeySequence(Ctrl | Shift | Qt::Key_F11)});
    keys(ID_SIM_RUN_TO_CURSOR,
         {QKeySequence(Ctrl | Qt::Key_F10), QKeySequence(Ctrl | Shift | Qt::Key_F10)});
    keys(ID_SIM_STOP,
         {QKeySequence(Ctrl | Qt::Key_Pause), QKeySequence(Ctrl | Qt::Key_Cancel),
          QKeySequence(Ctrl | Shift | Qt::Key_Pause), QKeySequence(Ctrl | Shift | Qt::Key_Cancel)});
    // Stop debugging: not on the toolbar, only its key.
    window_.addAction(Make(ID_STOP_DEBUGGING));
    keys(ID_STOP_DEBUGGING,
         {QKeySequence(Shift | Qt::Key_F5), QKeySequence(Ctrl | Shift | Qt::Key_F5)});
    // Stepping back: reached through the main window's Debug menu and keys.
    for (int id : {ID_SIM_STEP_BACK, ID_SIM_REVERSE_RUN})
        window_.addAction(Make(id));
    nothing_ = new QAction(&window_);
    nothing_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F5));
    nothing_->setShortcutContext(Qt::WindowShortcut);
    window_.addAction(nothing_);
}

void SimActions::Connect() {
    SimulatorWindow* w = &window_;
    auto on = [this, w](int id, void (SimulatorWindow::*slot)()) {
        connect(actions_.at(id), &QAction::triggered, w, slot);
    };
    on(ID_SIM_RUN, &SimulatorWindow::Run);
    on(ID_STEP_INTO, &SimulatorWindow::StepInto);
    on(ID_SIM_STEP_OVER, &SimulatorWindow::StepOver);
    on(ID_SIM_STEP_OUT, &SimulatorWindow::StepOut);
    on(ID_SIM_RUN_TO_CURSOR, &SimulatorWindow::RunToCursor);
    on(ID_SIM_STOP, &SimulatorWindow::Stop);
    on(ID_SIM_CLOSE, &SimulatorWindow::CloseCommand);
    on(ID_SIM_ANIMATE, &SimulatorWindow::Animate);
    on(ID_SIM_REFRESH, &SimulatorWindow::RefreshCommand);
    on(ID_SIM_TOGGLE_BREAKPOINT, &SimulatorWindow::ToggleBreakpointAtCursor);
    on(ID_SIM_ENABLE_BREAKPOINT, &SimulatorWindow::SwitchBreakpointAtCursor);
    on(ID_SIM_LOAD_HEX, &SimulatorWindow::LoadIntelHex);
    on(ID_SIM_ZERO_TSTATES, &SimulatorWindow::ZeroTStates);
    on(ID_STOP_DEBUGGING, &SimulatorWindow::StopAndClose);
    on(ID_SIM_STEP_BACK, &SimulatorWindow::StepBack);
    on(ID_SIM_REVERSE_RUN, &SimulatorWindow::ReverseRun);
}

QAction* SimActions::Action(int commandId) const {
    const auto it = actions_.find(commandId);
    return it == actions_.end() ? nullptr : it->second;
}

void SimActions::UpdateEnabled(bool running) {
    for (auto& [id, action] : actions_)
        if (std::optional<bool> enabled = RunCommands::SimulatorButtonEnabled(id, running))
            action->setEnabled(*enabled);
    actions_[ID_SIM_LOAD_HEX]->setEnabled(!running);
    actions_[ID_SIM_ZERO_TSTATES]->setEnabled(!running);
}

QList<QAction*> SimActions::KeyActions() const {
    QList<QAction*> list;
    for (const auto& [id, action] : actions_)
        if (!action->shortcuts().isEmpty()) list.append(action);
    list.append(nothing_);
    return list;
}

void SimActions::SetKeysWindowWide(bool on) {
    // Off, the keys stay on the actions (for the router to match) but no
    // shortcut of the main window is shadowed by them.
    for (QAction* action : KeyActions())
        action->setShortcutContext(on ? Qt::WindowShortcut : Qt::WidgetShortcut);
}

QAction* SimActions::ForKey(const QKeyEvent* event) const {
    const QKeySequence pressed(event->keyCombination());
    for (QAction* action : KeyActions())
        if (action->shortcuts().contains(pressed)) return action;
    return nullptr;
}
