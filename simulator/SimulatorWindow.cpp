#include "simulator/SimulatorWindow.h"

#include "core/BreakpointList.h"
#include "core/DefaultKitHost.h"
#include "core/Machine.h"
#include "core/RunController.h"
#include "diag/Diagnostic.h"
#include "res/Commands.h"
#include "session/CommandTable.h"
#include "session/DebugChannel.h"
#include "session/MessageService.h"
#include "session/RunCommands.h"
#include "session/RunSpeed.h"
#include "session/ScreenFit.h"
#include "session/SourceDocument.h"
#include "session/StatusBar.h"
#include "session/Theme.h"
#include "simulator/ColourLabel.h"
#include "simulator/FlagPanel.h"
#include "simulator/InstructionPanel.h"
#include "simulator/InterruptPanel.h"
#include "simulator/KeypadBridge.h"
#include "simulator/KeypadPrompt.h"
#include "simulator/KitDeviceHub.h"
#include "simulator/LedWindow.h"
#include "simulator/MemoryPanel.h"
#include "simulator/PortPanel.h"
#include "simulator/RegisterPanel.h"
#include "simulator/SimFont.h"
#include "simulator/SimToolIcons.h"
#include "simulator/StackPanel.h"
#include "simulator/SymbolList.h"
#include "simulator/TStateBar.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QStatusTipEvent>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// Hands the run thread's reports to the window thread. Detached before the
// window goes away, so that nothing is posted to a window being destroyed.
class SimulatorWindow::Relay {
public:
    explicit Relay(SimulatorWindow* window) : window_(window) {}

    template <class Fn> void Post(Fn&& fn) {
        std::lock_guard lock(mutex_);
        if (window_) QMetaObject::invokeMethod(window_, std::forward<Fn>(fn), Qt::QueuedConnection);
    }
    void Detach() {
        std::lock_guard lock(mutex_);
        window_ = nullptr;
    }

private:
    std::mutex mutex_;
    SimulatorWindow* window_;
};

// The scroll area around the panels: no frame, and keys are left to the
// panels and the window (the arrows and page keys move the panels' cursors).
class SimulatorWindow::PanelScroll final : public QScrollArea {
public:
    explicit PanelScroll(QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override { e->ignore(); }
};

namespace {

// Dialog units of the window's font: the panels keep their proportions
// whatever the font size.
struct Dlu {
    explicit Dlu(const QFont& font) {
        const QFontMetrics m(font);
        baseX = std::max(4, m.averageCharWidth());
        baseY = std::max(8, m.height());
    }
    int X(int units) const { return units * baseX / 4; }
    int Y(int units) const { return units * baseY / 8; }
    int baseX;
    int baseY;
};

constexpr int LedPollMs = 100;
constexpr int StepShownAsRunningMs = 150;

} // namespace

SimulatorWindow::SimulatorWindow(SourceDocument& doc, DebugChannel& channel, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                         Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      doc_(doc), channel_(channel), relay_(std::make_shared<Relay>(this)),
      shown_(std::make_unique<Machine>()) {
    bridge_ = new KeypadBridge(this);
    controller_ = &doc_.RunControl();
    std::weak_ptr<Relay> relay = relay_;
    // The run thread says what it waits for in an atomic and tells the window
    // with a queued call; the window shows it.
    auto waitChanged = [this, relay](Wait kind, bool waiting) {
        if (waiting) {
            wait_.store(kind);
        } else {
            Wait expected = kind;
            wait_.compare_exchange_strong(expected, Wait::None);
        }
        if (auto r = relay.lock()) r->Post([this, kind, waiting] { OnWaitChanged(kind, waiting); });
    };
    bridge_->onWaitBegin = [this, waitChanged] {
        controller_->EnterBlockingWait();
        waitChanged(Wait::Keypad, true);
    };
    bridge_->onWaitEnd = [this, waitChanged] {
        waitChanged(Wait::Keypad, false);
        controller_->LeaveBlockingWait();
    };

    kitHost_ = std::make_unique<DefaultKitHost>();
    kitHost_->SetKeypad(
        [this](const std::string& prompt, const std::string& initial, int minimum, int maximum,
               int& value) { return bridge_->Ask(prompt, initial, minimum, maximum, value); });
    kitHost_->SetStopPredicate([this] { return controller_->StopRequested(); });
    kitHost_->SetSerialWaitNotice([waitChanged](const std::string& port, bool waiting) {
        waitChanged(port == "COM2" ? Wait::Com2 : Wait::Com1, waiting);
    });
    // COM1, COM2, LPT1 and the beeper go where the Kit Devices settings say.
    KitDeviceHub::Instance().Attach(kitHost_.get());

    RunController::Callbacks callbacks;
    callbacks.onRefresh = [this, relay] {
        if (refreshPending_.exchange(true)) return; // the window has one pending already
        if (auto r = relay.lock()) r->Post([this] { OnAnimateRefresh(); });
    };
    callbacks.onFinished = [this, relay] {
        if (auto r = relay.lock()) r->Post([this] { OnRunFinished(); });
    };
    callbacks.onStepped = [this, relay](const std::optional<Diagnostic>& error) {
        if (auto r = relay.lock()) r->Post([this, error] { OnStepped(error); });
    };
    callbacks.onStopped = [this, relay](const Diagnostic& stop, bool silent) {
        if (auto r = relay.lock()) r->Post([this, stop, silent] { OnRunStopped(stop, silent); });
    };
    // The digits are compared after every chunk of a run's instructions (a
    // few milliseconds apart at most, before each published snapshot) and
    // handed over only when they changed, so the window can repaint the
    // display during a run without slowing every instruction down.
    callbacks.afterChunk = [this](Machine& m) {
        if (std::equal(runLed_.begin(), runLed_.end(), std::begin(m.ledDigits))) return;
        std::copy(std::begin(m.ledDigits), std::end(m.ledDigits), runLed_.begin());
        {
            std::lock_guard lock(ledMutex_);
            ledShared_ = runLed_;
        }
        ledDirty_.store(true, std::memory_order_release);
    };
    // A system call about to wait has published where the program is; the
    // window shows it at its next look (at once for the keypad and COM ports,
    // see OnWaitChanged).
    callbacks.onWait = [this] { waitPublished_.store(true, std::memory_order_release); };
    // A HLT that waits for an interrupt shows in the caption; the panel's
    // requests end it, Stop too.
    callbacks.onHaltWait = [waitChanged](bool waiting) { waitChanged(Wait::Interrupt, waiting); };
    controller_->SetCallbacks(std::move(callbacks));
    controller_->SetHaltWaitsForRequests(true);
    auto applyInterrupts = [this] {
        controller_->SetInterrupts(KitDeviceHub::Instance().Settings().interrupts);
    };
    connect(&KitDeviceHub::Instance(), &KitDeviceHub::SettingsChanged, this, applyInterrupts);
    applyInterrupts();

    setAttribute(Qt::WA_DeleteOnClose, false);
    BuildLayout();
    BuildToolbar();
    Theme::FollowPalette(this);
    BuildShortcuts();
    // Run, Step Over, Run to Cursor and Step Out go at the chosen speed.
    auto applySpeed = [this] {
        const RunSpeed& speed = RunSpeed::Instance();
        controller_->SetClock(speed.ClockHz());
        actions_[ID_SIM_SPEED]->setToolTip(
            speed.KitClock()
                ? QStringLiteral("Speed: Kit clock (%1)").arg(RunSpeed::MHzText(speed.ClockMHz()))
                : QStringLiteral("Speed: Full speed"));
        ShowTStates();
    };
    connect(&RunSpeed::Instance(), &RunSpeed::Changed, this, applySpeed);
    applySpeed();

    connect(&doc_, &SourceDocument::BreakpointsChanged, this, [this] {
        if (opened_ && !closing_) Refresh();
    });
    connect(&doc_, &SourceDocument::ChangedSinceBuild, this, [this] {
        if (!closing_) SetCaptions(caption_);
    });

    led_ = new LedWindow(*this, this);
    ledPlaced_ = KitWindowPlacement::Restore(led_, QStringLiteral("Led"));
    led_->installEventFilter(this);
    ledTimer_ = new QTimer(this);
    ledTimer_->setInterval(LedPollMs);
    connect(ledTimer_, &QTimer::timeout, this, &SimulatorWindow::PollLed);
    connect(ledTimer_, &QTimer::timeout, this, [this] {
        if (!IsRunThreadActive()) return;
        if (waitPublished_.exchange(false, std::memory_order_acq_rel)) {
            ShowPublished();
            return;
        }
        UpdateShownCopy(); // the count follows the run
        ShowTStates();
    });
    // A step that waits (a delay, a serial byte, a key) shows as running; a
    // quick one never flickers the caption and the toolbar.
    stepTimer_ = new QTimer(this);
    stepTimer_->setSingleShot(true);
    stepTimer_->setInterval(StepShownAsRunningMs);
    connect(stepTimer_, &QTimer::timeout, this, [this] {
        if (closing_ || !IsRunThreadActive()) return;
        SetCaptions(Caption::Running);
        UpdateToolbar();
        ledTimer_->start();
    });
}

SimulatorWindow::~SimulatorWindow() {
    ReleaseController();
    if (opened_) {
        doc_.simulatorOpen = false;
        if (doc_.simulatorWindow == this) doc_.simulatorWindow = nullptr;
    }
}

// Ends a run still in progress and takes this window's callbacks and kit
// host back from the document's controller and machine.
void SimulatorWindow::ReleaseController() {
    if (released_) return;
    released_ = true;
    relay_->Detach();
    bridge_->CancelAll();
    controller_->Stop();
    controller_->Join();
    controller_->SetCallbacks({});
    if (&doc_.GetMachine().GetKitHost() == kitHost_.get()) doc_.GetMachine().SetKitHost(nullptr);
    KitDeviceHub::Instance().Detach(kitHost_.get());
    if (led_) KitWindowPlacement::Save(led_, QStringLiteral("Led"));
}

// Layout ----------------------------------------------------------------------

void SimulatorWindow::BuildLayout() {
    const Dlu dlu(font());
    const int panelPoints = font().pointSize();
    auto caption = [this](int i, const char* text) {
        captions_[i] = new ColourLabel(QString::fromLatin1(text), this);
        return captions_[i];
    };
    // The sizes of the fixed layout are the least a panel gets; the window
    // can grow, and the list panels take the extra room as more rows.
    auto sized = [&](PanelList* panel, int w, int h, bool grows) {
        panel->setFont(SimFixedFont(panelPoints));
        panel->setMinimumSize(dlu.X(w), dlu.Y(h));
        panel->setSizePolicy(grows ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                             grows ? QSizePolicy::Expanding : QSizePolicy::Fixed);
        if (!grows) panel->setFixedSize(dlu.X(w), dlu.Y(h));
        return panel;
    };
    instructions_ = new InstructionPanel(*this, &doc_, channel_, this);
    memory_ = new MemoryPanel(*this, this);
    registers_ = new RegisterPanel(*this, this);
    flags_ = new FlagPanel(*this, this);
    stack_ = new StackPanel(*this, this);
    ports_ = new PortPanel(*this, this);

    const int small = dlu.Y(3);
    // One column: captions and fixed panels keep their size, a growing panel
    // takes the height its stretch gives it.
    auto column = [small](std::initializer_list<std::pair<QWidget*, int>> widgets) {
        auto* box = new QVBoxLayout;
        box->setSpacing(small);
        bool grows = false;
        for (const auto& [w, stretch] : widgets) {
            if (stretch > 0)
                box->addWidget(w, stretch);
            else
                box->addWidget(w, 0, Qt::AlignLeft);
            grows = grows || stretch > 0;
        }
        if (!grows) box->addStretch();
        return box;
    };
    auto* panels = new QHBoxLayout;
    panels->setSpacing(dlu.X(12));
    panels->addLayout(
        column({{caption(0, "Instructions"), 0}, {sized(instructions_, 137, 193, true), 1}}), 3);
    panels->addLayout(column({{caption(1, "Memory Dump"), 0}, {sized(memory_, 61, 193, true), 1}}),
                      2);
    panels->addLayout(column({{caption(2, "Registers"), 0},
                              {sized(registers_, 46, 128, false), 0},
                              {caption(3, "Flags"), 0},
                              {sized(flags_, 47, 54, false), 0}}),
                      0);
    symbols_ = new SymbolList(this);
    symbols_->setObjectName(QStringLiteral("symbols"));
    symbols_->setFont(SimFixedFont(panelPoints));
    symbols_->setMinimumSize(std::max(dlu.X(80), symbols_->sizeHint().width()), dlu.Y(65));
    symbolsCaption_ = new ColourLabel(QStringLiteral("Symbols"), this);
    connect(symbols_, &SymbolList::SymbolActivated, this,
            [this](const SymbolList::Symbol& symbol) { GoToSymbol(symbol); });
    sized(stack_, 55, 65, true);
    // Room for the widest row: its address beside the text ("FFEC: SP+10 0000").
    stack_->setMinimumWidth(std::max(stack_->minimumWidth(), stack_->WidestRowWidth()));
    panels->addLayout(column({{caption(4, "Stack"), 0},
                              {stack_, 1},
                              {caption(5, "Ports"), 0},
                              {sized(ports_, 53, 115, true), 2}}),
                      1);
    panels->addLayout(column({{symbolsCaption_, 0}, {symbols_, 1}}), 1);

    toolBar_ = new QToolBar(this);
    toolBar_->setOrientation(Qt::Vertical);
    toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolBar_->setIconSize(QSize(20, 20));
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);

    // The panels scroll only on a screen smaller than their least size (a
    // small monitor at a large scale factor); elsewhere the window's least
    // size is theirs (see FitPanelsToScreen).
    auto* content = new QWidget;
    content->setLayout(panels);
    panelScroll_ = new PanelScroll(this);
    panelScroll_->setWidget(content);

    // The T-state row under the panels; its button zeroes the total.
    QAction* zero = CommandTable::MakeAction(ID_SIM_ZERO_TSTATES, this);
    actions_[ID_SIM_ZERO_TSTATES] = zero;
    connect(zero, &QAction::triggered, this, [this] {
        if (IsRunThreadActive()) return; // edits only between commands
        doc_.GetMachine().tstates = 0;
        commandStart_ = 0;
        ShowTStates();
    });
    tstates_ = new TStateBar(zero, this);
    auto* left = new QVBoxLayout;
    left->setSpacing(small);
    left->addWidget(panelScroll_, 1);
    left->addWidget(tstates_);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(dlu.X(7), dlu.Y(7), dlu.X(4), dlu.Y(7));
    outer->setSpacing(dlu.X(8));
    outer->addLayout(left, 1);
    outer->addWidget(toolBar_, 0, Qt::AlignTop | Qt::AlignRight);
    outer->setSizeConstraint(QLayout::SetMinimumSize);
}

// The panels' least size, or less where the screen the window opens on is
// smaller (with room for the frame, margins and toolbar).
void SimulatorWindow::FitPanelsToScreen() {
    QWidget* content = panelScroll_->widget();
    QSize least = content->minimumSizeHint().expandedTo(content->minimumSize());
    int toolbarHeight = toolBar_->sizeHint().height();
    const QWidget* anchor = parentWidget() ? parentWidget()->window() : this;
    if (const QScreen* screen = anchor->screen()) {
        constexpr int FrameWidth = 8, FrameHeight = 40; // title bar and borders
        const QMargins m = layout()->contentsMargins();
        const QSize avail = screen->availableGeometry().size();
        const int roomWidth = avail.width() - FrameWidth - m.left() - m.right() -
                              layout()->spacing() - toolBar_->sizeHint().width();
        const int roomHeight = avail.height() - FrameHeight - m.top() - m.bottom();
        // The T-state row sits under the panels (a spacing above it at most
        // as wide as the layout's).
        const int panelRoom = roomHeight - tstates_->sizeHint().height() - layout()->spacing();
        least = least.boundedTo(QSize(std::max(100, roomWidth), std::max(100, panelRoom)));
        // Lower than its buttons, the toolbar folds the rest into its menu.
        toolbarHeight = std::min(toolbarHeight, std::max(100, roomHeight));
    }
    panelScroll_->setMinimumSize(least);
    toolBar_->setMinimumHeight(toolbarHeight);
}

// A small lettered picture for a device window's button ("C1", "C2", "P").
static QIcon DeviceIcon(const QString& text) {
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

void SimulatorWindow::BuildToolbar() {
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
        const CommandInfo* info = CommandTable::Find(id);
        auto* action = new QAction(this);
        action->setData(id);
        action->setObjectName(QStringLiteral("cmd%1").arg(id));
        if (info) {
            action->setText(info->text);
            action->setStatusTip(info->prompt);
            action->setToolTip(info->tooltip);
        }
        Theme::SetToolIcon(action, SimToolIcon(id));
        toolBar_->addAction(action);
        actions_[id] = action;
    }
    // Full speed or the kit clock, shared with the main window's Debug menu.
    toolBar_->addSeparator();
    auto* speed = CommandTable::MakeAction(ID_SIM_SPEED, this);
    Theme::SetToolIcon(speed, SimToolIcon(ID_SIM_SPEED));
    speed->setMenu(RunSpeed::Instance().MakeMenu(
        this, [this](int id) { return actions_[id] = CommandTable::MakeAction(id, this); }));
    toolBar_->addAction(speed);
    actions_[ID_SIM_SPEED] = speed;
    if (auto* button = qobject_cast<QToolButton*>(toolBar_->widgetForAction(speed)))
        button->setPopupMode(QToolButton::InstantPopup);
    // The kit's terminals and printer output open from here too.
    toolBar_->addSeparator();
    for (QAction* device : KitDeviceHub::Instance().MakeWindowActions(this)) {
        Theme::SetToolIcon(device,
                           device->icon().isNull() ? DeviceIcon(device->text()) : device->icon());
        toolBar_->addAction(device);
    }
    // Debug > Interrupts: the panel and the pulses' keys.
    interrupts_ = new InterruptPanel(
        doc_.GetMachine(), [this]() -> const Machine& { return ShownMachine(); },
        [this] { return controller_->Interrupts(); }, this);
    auto* irq = new QAction(QStringLiteral("Interrupts"), this);
    irq->setObjectName(QStringLiteral("interrupts"));
    Theme::SetToolIcon(irq, DeviceIcon(QStringLiteral("Interrupts")));
    irq->setMenu(interrupts_->MakeMenu(this));
    toolBar_->addAction(irq);
    if (auto* button = qobject_cast<QToolButton*>(toolBar_->widgetForAction(irq)))
        button->setPopupMode(QToolButton::InstantPopup);
    // Intel HEX into memory, also in the Memory panel's menu.
    actions_[ID_SIM_LOAD_HEX] = CommandTable::MakeAction(ID_SIM_LOAD_HEX, this);
    Theme::SetToolIcon(actions_[ID_SIM_LOAD_HEX], SimToolIcon(ID_SIM_LOAD_HEX));
    toolBar_->addAction(actions_[ID_SIM_LOAD_HEX]);
    connect(actions_[ID_SIM_LOAD_HEX], &QAction::triggered, this, [this] { LoadIntelHex(); });
    connect(memory_, &MemoryPanel::LoadHexRequested, this, [this] { LoadIntelHex(); });
    // The window is never so low that the buttons fold into an extension menu.
    toolBar_->setMinimumHeight(toolBar_->sizeHint().height());
    auto on = [this](int id, auto fn) { connect(actions_[id], &QAction::triggered, this, fn); };
    on(ID_SIM_RUN, [this] { Run(); });
    on(ID_STEP_INTO, [this] { StepInto(); });
    on(ID_SIM_STEP_OVER, [this] { StepOver(); });
    on(ID_SIM_STEP_OUT, [this] { StepOut(); });
    on(ID_SIM_RUN_TO_CURSOR, [this] { RunToCursor(); });
    on(ID_SIM_STOP, [this] { Stop(); });
    on(ID_SIM_CLOSE, [this] { Close(); });
    on(ID_SIM_ANIMATE, [this] { Animate(); });
    on(ID_SIM_REFRESH, [this] {
        // During a run the panel follows the PC the run last published.
        if (IsRunThreadActive()) UpdateShownCopy();
        instructions_->SetPC(ShownMachine().PC);
        Refresh();
    });
    QAction* led = actions_[ID_SIM_TOGGLE_LED];
    led->setCheckable(true);
    connect(led, &QAction::triggered, this, [this](bool checked) { ShowLed(checked); });
    on(ID_SIM_TOGGLE_BREAKPOINT, [this] {
        if (instructions_->CursorRowValid())
            channel_.ToggleBreakpointAt(instructions_->CursorAddress());
    });
    on(ID_SIM_ENABLE_BREAKPOINT, [this] {
        if (instructions_->CursorRowValid())
            channel_.SwitchBreakpointAt(instructions_->CursorAddress());
    });
}

void SimulatorWindow::BuildShortcuts() {
    auto keys = [this](int id, QList<QKeySequence> sequences) {
        actions_[id]->setShortcuts(sequences);
        actions_[id]->setShortcutContext(Qt::WindowShortcut);
    };
    // The window's key table decides by the key and the Shift and Ctrl state
    // alone: F5 with Shift stops and closes, with Ctrl (and no Shift) does
    // nothing; F10 with Ctrl runs to the cursor, without it steps over; F11
    // with Shift steps out, without it steps into; Break with Ctrl stops.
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
    auto* stopDebugging = new QAction(this);
    stopDebugging->setData(int(ID_STOP_DEBUGGING));
    stopDebugging->setObjectName(QStringLiteral("cmd%1").arg(int(ID_STOP_DEBUGGING)));
    stopDebugging->setShortcuts(
        {QKeySequence(Shift | Qt::Key_F5), QKeySequence(Ctrl | Shift | Qt::Key_F5)});
    stopDebugging->setShortcutContext(Qt::WindowShortcut);
    connect(stopDebugging, &QAction::triggered, this, [this] { StopAndClose(); });
    addAction(stopDebugging);
    actions_[ID_STOP_DEBUGGING] = stopDebugging;
    // Ctrl+F5 is taken so that it does nothing rather than run.
    auto* nothing = new QAction(this);
    nothing->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F5));
    nothing->setShortcutContext(Qt::WindowShortcut);
    addAction(nothing);
}

QAction* SimulatorWindow::Action(int commandId) const {
    const auto it = actions_.find(commandId);
    return it == actions_.end() ? nullptr : it->second;
}

// Opening and closing ------------------------------------------------------

void SimulatorWindow::Open() {
    if (opened_) return;
    opened_ = true;
    doc_.GetMachine().SetKitHost(kitHost_.get());
    if (QLayout* l = layout()) {
        l->activate();
        resize(l->minimumSize()); // first opened at the classic size
    }
    // The last window's size and place; the view's own placement, applied
    // after this, wins. The first time it goes clear of the main window's
    // menus, wholly on the screen.
    if (!KitWindowPlacement::Restore(this, QStringLiteral("Simulator"))) PlaceNewWindow(this);
    for (PanelList* panel : std::initializer_list<PanelList*>{instructions_, memory_, registers_,
                                                              flags_, stack_, ports_})
        panel->Bind();
    FillSymbols();
    SetCaptions(Caption::Ready);
    UpdateToolbar();
    doc_.simulatorOpen = true;
    doc_.simulatorWindow = this;
    std::copy(std::begin(doc_.GetMachine().ledDigits), std::end(doc_.GetMachine().ledDigits),
              ledBaseline_.begin());
    latestLed_ = ledBaseline_;
    ledPainted_ = ledBaseline_;
    instructions_->SetPC(ShownMachine().PC);
    Refresh();
}

bool SimulatorWindow::Close() {
    if (IsRunning() || closing_) return false;
    channel_.SavePlacement(saveGeometry());
    KitWindowPlacement::Save(this, QStringLiteral("Simulator"));
    closing_ = true;
    hide();
    doc_.simulatorOpen = false;
    if (led_) KitWindowPlacement::Save(led_, QStringLiteral("Led"));
    delete led_;
    led_ = nullptr;
    // A run thread still alive may wait in the keypad prompt: cancel it, then
    // let the event loop run until the thread has ended.
    bridge_->CancelAll();
    KeypadPrompt::Release();
    controller_->Stop();
    while (controller_->IsBusy()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    controller_->Join();
    ReleaseController();
    ledTimer_->stop();
    stepTimer_->stop();
    ClearPrompt();
    if (doc_.simulatorWindow == this) doc_.simulatorWindow = nullptr;
    emit closed();
    deleteLater();
    return true;
}

void SimulatorWindow::closeEvent(QCloseEvent* event) {
    if (closing_) {
        event->accept();
        return;
    }
    event->ignore();
    Close();
}

// Captions, toolbar, refresh --------------------------------------------------

void SimulatorWindow::SetCaptions(Caption state) {
    caption_ = state;
    const QString text =
        QStringLiteral(" [%1]  [%2]")
            .arg(doc_.GetTitle(),
                 state == Caption::Ready ? QStringLiteral("READY") : QStringLiteral("RUNNING"));
    QString waiting = WaitText();
    if (doc_.changedSinceBuild)
        waiting.prepend(QStringLiteral("program as last built, source changed since "
                                       "(Debug > Restart builds again)  "));
    waiting = waiting.trimmed();
    setWindowTitle(waiting.isEmpty() ? text : text + QStringLiteral("  ") + waiting);
    if (led_) led_->setWindowTitle(text + QStringLiteral("   LED Display "));
}

QString SimulatorWindow::WaitText() const {
    switch (wait_.load()) {
    case Wait::Keypad:
        return QStringLiteral("waiting for the keypad");
    case Wait::Com1:
        return QStringLiteral("waiting for COM1");
    case Wait::Com2:
        return QStringLiteral("waiting for COM2");
    case Wait::Interrupt:
        return QStringLiteral("halted, waiting for an interrupt");
    case Wait::None:
        break;
    }
    return {};
}

// A wait shows in the caption for as long as it lasts; a receive on a port
// that goes to the built-in terminal brings the terminal up to type into.
void SimulatorWindow::OnWaitChanged(Wait kind, bool started) {
    if (closing_) return;
    if (started && IsRunThreadActive() && wait_.load() == kind) {
        stepTimer_->stop(); // a waiting step shows as running at once
        caption_ = Caption::Running;
        UpdateToolbar();
        ledTimer_->start();
        waitPublished_.store(false, std::memory_order_relaxed);
        ShowPublished();
        const int port = kind == Wait::Com1 ? 0 : kind == Wait::Com2 ? 1 : -1;
        KitDeviceHub& hub = KitDeviceHub::Instance();
        if (port >= 0 && hub.Terminal(port)) hub.ShowTerminal(port, this);
    }
    SetCaptions(caption_);
}

void SimulatorWindow::UpdateToolbar() {
    const bool running = IsRunning();
    for (auto& [id, action] : actions_)
        if (std::optional<bool> enabled = RunCommands::SimulatorButtonEnabled(id, running))
            action->setEnabled(*enabled);
    actions_[ID_SIM_LOAD_HEX]->setEnabled(!running);
    actions_[ID_SIM_ZERO_TSTATES]->setEnabled(!running);
    emit RunStateChanged();
}

void SimulatorWindow::Refresh() {
    if (IsRunThreadActive()) UpdateShownCopy();
    memory_->Refresh();
    registers_->Refresh();
    flags_->Refresh();
    instructions_->Refresh();
    stack_->Refresh();
    ports_->Refresh();
    CheckLed();
    ShowTStates();
}

void SimulatorWindow::UpdateShownCopy() {
    controller_->CopySnapshot(*shown_);
    // The digits handed over after each instruction are at least as new.
    PollLed();
    std::copy(latestLed_.begin(), latestLed_.end(), std::begin(shown_->ledDigits));
}

// PanelHost ----------------------------------------------------------------

Machine& SimulatorWindow::GetMachine() {
    return doc_.GetMachine();
}

// The run thread clears its flag after its last write to the machine.
const Machine& SimulatorWindow::ShownMachine() {
    return IsRunThreadActive() ? *shown_ : doc_.GetMachine();
}

bool SimulatorWindow::IsRunning() const {
    return controller_->IsRunning();
}

bool SimulatorWindow::IsRunThreadActive() const {
    return controller_->IsRunThreadActive();
}

bool SimulatorWindow::CanStart() const {
    return !closing_ && !controller_->IsBusy();
}

bool SimulatorWindow::StepFailed() const {
    return controller_->StepFailed();
}

void SimulatorWindow::StackChanged() {
    QMetaObject::invokeMethod(
        this, [this] { stack_->Refresh(); }, Qt::QueuedConnection);
}

void SimulatorWindow::PcChanged() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            instructions_->SetPC(ShownMachine().PC);
            instructions_->Refresh();
            ShowExecutionLine();
        },
        Qt::QueuedConnection);
}

// Execution ---------------------------------------------------------------------

void SimulatorWindow::ReportStepError(const Diagnostic& error) {
    const QString text = QString::fromStdString(error.GetMessage());
    if (error.GetCode() == ErrCode::NoSourceLine)
        StatusBar::SetStatusText(text);
    else
        Messages::Show(this, QMessageBox::NoIcon, QStringLiteral("Exception"), text);
}

void SimulatorWindow::ShowExecutionLine() {
    try {
        channel_.ShowExecutionLine();
    } catch (const Diagnostic& e) {
        StatusBar::SetStatusText(QString::fromStdString(e.GetMessage()));
    }
}

// The step runs on the run thread; OnStepped shows its outcome.
void SimulatorWindow::DoStep(bool show) {
    if (!CanStart()) return;
    RememberLedBeforeRun();
    BeginCommand(false);
    showStep_ = show;
    if (!controller_->DoStep()) return;
    UpdateShownCopy(); // the panels show the state the step starts from
    stepTimer_->start();
}

// The end of a single step, or of a run whose first step raised.
void SimulatorWindow::OnStepped(const std::optional<Diagnostic>& error) {
    // A command started since (its thread is active) reports for itself.
    const bool superseded = IsRunThreadActive();
    if (!superseded) {
        controller_->Join();
        stepTimer_->stop();
        ledTimer_->stop();
        PollLed();
    }
    if (closing_) return;
    if (!superseded) {
        SetCaptions(Caption::Ready);
        UpdateToolbar();
        ShowTStates();
    }
    if (!superseded) NoticeInterruptsOff();
    if (error) {
        ReportStepError(*error);
        return;
    }
    if (superseded || !showStep_) return;
    instructions_->SetPC(ShownMachine().PC);
    Refresh();
    try {
        channel_.ShowExecutionLine();
    } catch (const Diagnostic& e) {
        ReportStepError(e);
    }
}

void SimulatorWindow::RememberLedBeforeRun() {
    // Before any step: the run thread does not exist yet.
    std::copy(std::begin(doc_.GetMachine().ledDigits), std::end(doc_.GetMachine().ledDigits),
              runLed_.begin());
}

// Run, Step Over and Run to Cursor first single-step on the run thread; a
// stop there starts no run and comes back through OnStepped like a step's.
void SimulatorWindow::Run() {
    if (!CanStart()) return;
    RememberLedBeforeRun();
    BeginCommand(true);
    if (controller_->Run()) StartRun();
}

void SimulatorWindow::StepOver() {
    if (!CanStart()) return;
    RememberLedBeforeRun();
    BeginCommand(false);
    if (controller_->StepOver()) StartRun();
}

void SimulatorWindow::RunToAddress(std::uint16_t address) {
    if (!CanStart()) return;
    RememberLedBeforeRun();
    BeginCommand(true);
    if (controller_->RunToAddress(address)) StartRun();
}

// Below the last filled row there is no instruction to run to.
void SimulatorWindow::RunToCursor() {
    if (instructions_->CursorRowValid()) RunToAddress(instructions_->CursorAddress());
}

void SimulatorWindow::StepOut() {
    if (!CanStart()) return;
    RememberLedBeforeRun();
    BeginCommand(false);
    if (controller_->StepOut()) StartRun();
}

void SimulatorWindow::Animate() {
    if (!CanStart()) return;
    RememberLedBeforeRun();
    BeginCommand(true);
    if (controller_->Animate(AnimateDelayMs)) StartRun();
}

// Before the run thread exists: the machine is the window thread's to read.
void SimulatorWindow::BeginCommand(bool run) {
    commandStart_ = doc_.GetMachine().tstates;
    lastWasRun_ = run;
}

// The total as shown (published during a run), what the last command took,
// and the total's time at the kit clock.
void SimulatorWindow::ShowTStates() {
    const std::uint64_t total = ShownMachine().tstates;
    tstates_->Show(total, total >= commandStart_ ? total - commandStart_ : 0, lastWasRun_,
                   RunSpeed::Instance().ClockMHz());
}

void SimulatorWindow::StartRun() {
    showStep_ = false;
    stepTimer_->stop();
    UpdateShownCopy();
    SetCaptions(Caption::Running);
    instructions_->setFocus();
    UpdateToolbar();
    ledTimer_->start();
}

// Once per command: the program used EI, DI, RIM or SIM with the setting off.
// The flag is the command's: the controller clears it when the next starts.
void SimulatorWindow::NoticeInterruptsOff() {
    if (IsRunThreadActive() || !doc_.GetMachine().irq.usedWhileOff) return;
    StatusBar::SetStatusText(QStringLiteral("Interrupts are off: EI, DI, RIM and SIM changed "
                                            "nothing. Turn them on in Edit > Kit Devices."));
}

void SimulatorWindow::OnAnimateRefresh() {
    refreshPending_ = false;
    if (!IsRunThreadActive() || closing_) return;
    ShowPublished();
}

// The panels, the T-state row and the editor's execution line at the state
// the run thread last published.
void SimulatorWindow::ShowPublished() {
    UpdateShownCopy();
    instructions_->SetPC(ShownMachine().PC);
    Refresh();
    // The editor's execution line follows, as after a step.
    try {
        channel_.ShowExecutionLineAt(ShownMachine().PC);
    } catch (const Diagnostic& e) {
        StatusBar::SetStatusText(QString::fromStdString(e.GetMessage()));
    }
}

void SimulatorWindow::OnRunFinished() {
    // A report left over from a run whose successor has started already.
    if (IsRunThreadActive()) return;
    // The run thread has done its last instruction; it only reports now.
    controller_->Join();
    ledTimer_->stop();
    PollLed();
    if (closing_) return;
    instructions_->SetPC(ShownMachine().PC);
    Refresh();
    SetCaptions(Caption::Ready);
    UpdateToolbar();
    ShowExecutionLine();
    NoticeInterruptsOff();
}

void SimulatorWindow::OnRunStopped(const Diagnostic& stop, bool silent) {
    if (closing_) return;
    UpdateToolbar();
    if (silent) return;
    instructions_->SetPC(ShownMachine().PC);
    Refresh();
    Messages::Show(this, QMessageBox::NoIcon, QStringLiteral("Exception"),
                   QString::fromStdString(stop.GetMessage()));
    // The execution line's mini help took the status bar meanwhile.
    NoticeInterruptsOff();
}

void SimulatorWindow::Stop() {
    if (!controller_->IsRunning()) return;
    controller_->Stop();
    UpdateToolbar();
    Refresh();
}

void SimulatorWindow::StopAndClose() {
    controller_->Stop();
    UpdateToolbar();
    Refresh();
    QMetaObject::invokeMethod(
        this, [this] { Close(); }, Qt::QueuedConnection);
}

void SimulatorWindow::ClearPrompt() {
    if (!promptShown_) return;
    promptShown_ = false;
    StatusBar::SetPrompt(QString());
}

// The symbols of the program as the last Build left them; a Build needs the
// window closed, so they do not change while it is open.
void SimulatorWindow::FillSymbols() {
    const auto& table = doc_.Parser().Symbols();
    std::vector<SymbolList::Symbol> symbols;
    symbols.reserve(static_cast<std::size_t>(table.Count()));
    for (int i = 0; i < table.Count(); ++i)
        symbols.push_back({QString::fromStdString(table.Name(i)), table.Value(i),
                           table.KindOf(i) == SymbolTable::Kind::Label});
    symbols_->SetSymbols(symbols);
}

// A symbol's value in the Memory Dump panel; a label's line in the source too.
void SimulatorWindow::GoToSymbol(const SymbolList::Symbol& symbol) {
    memory_->ShowAddress(symbol.value);
    memory_->setFocus(Qt::OtherFocusReason);
    if (!symbol.label) return;
    try {
        channel_.ShowSourceLine(symbol.value);
    } catch (const Diagnostic& e) {
        StatusBar::SetStatusText(QString::fromStdString(e.GetMessage()));
    }
}

void SimulatorWindow::ShowDisassemblyAt(std::uint16_t address) {
    instructions_->MarkAddress(address);
}

void SimulatorWindow::ShowInterrupts() {
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
    interrupts_->show();
    interrupts_->raise();
    interrupts_->activateWindow();
}

// LED display ---------------------------------------------------------------------

void SimulatorWindow::PollLed() {
    if (ledDirty_.exchange(false, std::memory_order_acq_rel)) {
        std::lock_guard lock(ledMutex_);
        latestLed_ = ledShared_;
    }
    if (IsRunThreadActive()) {
        std::copy(latestLed_.begin(), latestLed_.end(), std::begin(shown_->ledDigits));
        CheckLed();
    }
}

void SimulatorWindow::CheckLed() {
    const Machine& m = ShownMachine();
    std::array<std::uint32_t, 8> digits{};
    std::copy(std::begin(m.ledDigits), std::end(m.ledDigits), digits.begin());
    if (digits == ledPainted_) return;
    ledPainted_ = digits;
    if (!led_) return;
    // The display comes up by itself the first time the program writes it.
    if (!ledAutoShown_ && digits != ledBaseline_) {
        ledAutoShown_ = true;
        PlaceLed();
        led_->show();
    }
    led_->update();
}

// The first time without a remembered place the display goes beside the
// simulator window where there is room (below it first), clear of the main
// window's menus and toolbars; always on screen.
void SimulatorWindow::PlaceLed() {
    if (!ledPlaced_) {
        ledPlaced_ = true;
        PlaceNewWindow(led_, this);
    }
    FitOnScreen(led_, this);
}

void SimulatorWindow::ShowLed(bool show) {
    if (!led_) return;
    ledAutoShown_ = true; // the user decides from now on
    if (show) PlaceLed();
    led_->setVisible(show);
    if (show) led_->update();
}

// The Toggle LED Display button stays down exactly while the display shows,
// however it came up or went away.
bool SimulatorWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == led_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        actions_[ID_SIM_TOGGLE_LED]->setChecked(!led_->isHidden());
    return QWidget::eventFilter(watched, event);
}

// Input -------------------------------------------------------------------------

PanelList* SimulatorWindow::FocusedPanel() const {
    QWidget* focus = focusWidget(); // this window's, active or not
    for (PanelList* panel :
         {static_cast<PanelList*>(instructions_), static_cast<PanelList*>(memory_),
          static_cast<PanelList*>(registers_), static_cast<PanelList*>(flags_),
          static_cast<PanelList*>(stack_), static_cast<PanelList*>(ports_)})
        if (focus && (focus == panel || panel->isAncestorOf(focus))) return panel;
    return nullptr;
}

void SimulatorWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        if (IsRunThreadActive()) return;
        if (PanelList* panel = FocusedPanel()) panel->ModifyIfValid();
        return;
    case Qt::Key_Escape:
        event->accept();
        return; // never closes the window
    default:
        QWidget::keyPressEvent(event);
    }
}

// Whatever placement was applied (the last window's, the view's), the
// window opens wholly on its owner's screen.
void SimulatorWindow::showEvent(QShowEvent* event) {
    FitPanelsToScreen();
    FitOnScreen(this, parentWidget());
    QWidget::showEvent(event);
}

bool SimulatorWindow::event(QEvent* event) {
    if (event->type() == QEvent::StatusTip) {
        // A button's prompt covers the main window's message while the
        // pointer is on the button; the empty tip on leaving takes it away.
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        promptShown_ = !tip.isEmpty();
        StatusBar::SetPrompt(tip);
        return true;
    }
    return QWidget::event(event);
}
