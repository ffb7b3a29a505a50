#include "simulator/SimulatorWindow.h"

#include "core/DefaultKitHost.h"
#include "core/Machine.h"
#include "core/RunController.h"
#include "res/Commands.h"
#include "session/DebugChannel.h"
#include "session/MessageService.h"
#include "session/RunSpeed.h"
#include "session/ScreenFit.h"
#include "session/SourceDocument.h"
#include "session/StatusBar.h"
#include "session/Theme.h"
#include "simulator/InstructionPanel.h"
#include "simulator/InterruptPanel.h"
#include "simulator/KeypadBridge.h"
#include "simulator/KeypadPrompt.h"
#include "simulator/KitBoardWindow.h"
#include "simulator/KitDeviceHub.h"
#include "simulator/LedPresenter.h"
#include "simulator/LedWindow.h"
#include "simulator/MemoryPanel.h"
#include "simulator/SimActions.h"
#include "simulator/SimLayout.h"
#include "simulator/StackPanel.h"
#include "simulator/TStateBar.h"
#include "simulator/WatchPanel.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QSettings>
#include <QStatusTipEvent>
#include <QThread>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

namespace {
constexpr int LookDuringRunMs = 100;
constexpr int StepShownAsRunningMs = 150;
const QString PlacementKey = QStringLiteral("Simulator");
} // namespace

SimulatorWindow::SimulatorWindow(SourceDocument& doc, DebugChannel& channel, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                         Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      doc_(doc), channel_(channel), controller_(&doc.RunControl()),
      shown_(std::make_unique<Machine>()) {
    bridge_ = new KeypadBridge(this);
    kitHost_ = std::make_unique<BoardKitHost>();
    kitHost_->SetKeypad(
        [this](const std::string& prompt, const std::string& initial, int minimum, int maximum,
               int& value) { return bridge_->Ask(prompt, initial, minimum, maximum, value); });
    kitHost_->SetStopPredicate([this] { return controller_->StopRequested(); });
    bridge_->SetStopPredicate([this] { return controller_->StopRequested(); });
    // COM1, COM2, LPT1 and the beeper go where the Kit Devices settings say.
    KitDeviceHub::Instance().Attach(kitHost_.get());
    reporter_ = new RunReporter(*controller_, this);
    reporter_->Attach(*bridge_, *kitHost_);
    controller_->SetHaltWaitsForRequests(true);
    ConnectReporter();

    setAttribute(Qt::WA_DeleteOnClose, false);
    interrupts_ = new InterruptPanel(
        doc_.GetMachine(), [this]() -> const Machine& { return ShownMachine(); },
        [this] { return controller_->Interrupts(); }, this);
    actions_ = new SimActions(*this);
    actions_->BuildToolBar(interrupts_);
    layout_ = std::make_unique<SimLayout>(*this, *this, doc_, channel_, actions_->ToolBar(),
                                          Action(ID_SIM_ZERO_TSTATES));
    Theme::FollowPalette(this);
    actions_->BuildKeys();
    actions_->Connect();
    connect(GetMemoryPanel(), &MemoryPanel::LoadHexRequested, this, &SimulatorWindow::LoadIntelHex);
    connect(GetSymbolList(), &SymbolList::SymbolActivated, this, &SimulatorWindow::GoToSymbol);
    led_ = new LedPresenter(*this, *reporter_, *shown_, Action(ID_SIM_TOGGLE_LED), this);
    board_ = new KitBoardWindow(*this, doc_.GetKit().Board(), *bridge_, *kitHost_, this);
    ConnectSettings();

    lookTimer_ = new QTimer(this);
    lookTimer_->setInterval(LookDuringRunMs);
    connect(lookTimer_, &QTimer::timeout, this, &SimulatorWindow::OnLookTimer);
    // A step that waits (a delay, a serial byte, a key) shows as running; a
    // quick one never flickers the caption and the toolbar.
    stepTimer_ = new QTimer(this);
    stepTimer_->setSingleShot(true);
    stepTimer_->setInterval(StepShownAsRunningMs);
    connect(stepTimer_, &QTimer::timeout, this, [this] {
        if (closing_ || !IsRunThreadActive()) return;
        SetCaptions(Caption::Running);
        UpdateToolbar();
        lookTimer_->start();
    });
}

SimulatorWindow::~SimulatorWindow() {
    ReleaseController();
    // Before the keypad bridge it tells, which is an older child.
    delete board_;
    board_ = nullptr;
    // A window closed earlier and deleted only now leaves alone the window
    // that a Restart opened in the meantime.
    if (opened_ && doc_.simulatorWindow == this) {
        doc_.simulatorOpen = false;
        doc_.simulatorWindow = nullptr;
    }
}

void SimulatorWindow::ConnectReporter() {
    connect(reporter_, &RunReporter::stepped, this, &SimulatorWindow::OnStepped);
    connect(reporter_, &RunReporter::finished, this, &SimulatorWindow::OnRunFinished);
    connect(reporter_, &RunReporter::stopped, this, &SimulatorWindow::OnRunStopped);
    connect(reporter_, &RunReporter::refreshed, this, &SimulatorWindow::OnAnimateRefresh);
    connect(reporter_, &RunReporter::waitChanged, this, &SimulatorWindow::OnWaitChanged);
}

// The interrupt settings, the run speed and the document's state as they change.
void SimulatorWindow::ConnectSettings() {
    auto applyInterrupts = [this] {
        controller_->SetInterrupts(KitDeviceHub::Instance().Settings().interrupts);
    };
    connect(&KitDeviceHub::Instance(), &KitDeviceHub::SettingsChanged, this, applyInterrupts);
    applyInterrupts();
    // Run, Step Over, Run to Cursor and Step Out go at the chosen speed.
    auto applySpeed = [this] {
        const RunSpeed& speed = RunSpeed::Instance();
        controller_->SetClock(speed.ClockHz());
        // A new size takes effect between commands (and empties the history).
        controller_->SetHistoryLimit(speed.HistorySteps());
        Action(ID_SIM_SPEED)
            ->setToolTip(speed.KitClock() ? QStringLiteral("Speed: Kit clock (%1)")
                                                .arg(RunSpeed::MHzText(speed.ClockMHz()))
                                          : QStringLiteral("Speed: Full speed"));
        ShowTStates();
    };
    connect(&RunSpeed::Instance(), &RunSpeed::Changed, this, applySpeed);
    // At full speed a run records no history: recording takes each
    // instruction singly, far below the run loop's speed.
    controller_->SetHistoryInRuns(false);
    applySpeed();
    connect(&doc_, &SourceDocument::BreakpointsChanged, this, [this] {
        if (opened_ && !closing_) Refresh();
    });
    connect(&doc_, &SourceDocument::ChangedSinceBuild, this, [this] {
        if (!closing_) SetCaptions(caption_);
    });
}

// Ends a run still in progress and takes this window's callbacks and kit
// host back from the document's controller and machine.
void SimulatorWindow::ReleaseController() {
    if (released_) return;
    released_ = true;
    reporter_->Detach();
    bridge_->CancelAll();
    controller_->Stop();
    controller_->Join();
    reporter_->Release();
    if (&doc_.GetMachine().GetKitHost() == kitHost_.get()) doc_.GetMachine().SetKitHost(nullptr);
    KitDeviceHub::Instance().Detach(kitHost_.get());
    led_->SavePlacement();
    if (board_) board_->SavePlacement();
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
    if (!KitWindowPlacement::Restore(this, PlacementKey)) PlaceNewWindow(this);
    for (PanelList* panel : layout_->Panels())
        panel->Bind();
    // A Build needs the window closed, so the symbols do not change while it is open.
    GetSymbolList()->SetSymbols(doc_.Parser().Symbols());
    SetCaptions(Caption::Ready);
    UpdateToolbar();
    doc_.simulatorOpen = true;
    doc_.simulatorWindow = this;
    led_->Open(doc_.GetMachine());
    // The kit starts afresh with the program, with the profile chosen now;
    // the board comes back when the user left it shown (a Restart closes and
    // opens the window).
    doc_.GetKit().Use(KitDeviceHub::Instance().Profile());
    doc_.GetKit().Board().ClearKeys();
    // Once the window itself shows, so that the board is not left under it.
    if (QSettings().value(QLatin1String(KitBoardWindow::ShownKey)).toBool())
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (board_ && !closing_) board_->ShowBoard(false);
            },
            Qt::QueuedConnection);
    GetInstructionPanel()->SetPC(ShownMachine().PC);
    Refresh();
}

bool SimulatorWindow::Close() {
    if (IsRunning() || closing_) return false;
    // A docked window has no window place of its own to keep.
    if (!docked_) {
        channel_.SavePlacement(saveGeometry());
        KitWindowPlacement::Save(this, PlacementKey);
    }
    closing_ = true;
    hide();
    doc_.simulatorOpen = false;
    led_->Close();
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
    delete board_; // its place was saved with the LED display's
    board_ = nullptr;
    lookTimer_->stop();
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

void SimulatorWindow::SetDocked(bool docked) {
    if (docked_ == docked) return;
    docked_ = docked;
    actions_->SetKeysWindowWide(!docked);
    if (docked) QWidget::setVisible(false);
}

void SimulatorWindow::setVisible(bool visible) {
    if (visible && docked_) {
        emit dockedShowRequested();
        return;
    }
    QWidget::setVisible(visible);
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
    led_->SetTitle(text + QStringLiteral("   LED Display "));
    if (board_) board_->setWindowTitle(text + QStringLiteral("   Kit Board  ") + WaitText());
}

QString SimulatorWindow::WaitText() const {
    return RunReporter::WaitText(reporter_->CurrentWait());
}

// A wait shows in the caption for as long as it lasts; a receive on a port
// that goes to the built-in terminal brings the terminal up to type into.
void SimulatorWindow::OnWaitChanged(Wait kind, bool started) {
    if (closing_) return;
    if (started && IsRunThreadActive() && reporter_->CurrentWait() == kind) {
        stepTimer_->stop(); // a waiting step shows as running at once
        caption_ = Caption::Running;
        UpdateToolbar();
        lookTimer_->start();
        reporter_->ForgetWaitPublished();
        ShowPublished();
        const int port = kind == Wait::Com1 ? 0 : kind == Wait::Com2 ? 1 : -1;
        KitDeviceHub& hub = KitDeviceHub::Instance();
        if (port >= 0 && hub.Terminal(port)) hub.ShowTerminal(port, this);
    }
    SetCaptions(caption_);
}

void SimulatorWindow::UpdateToolbar() {
    actions_->UpdateEnabled(IsRunning());
    emit RunStateChanged();
}

void SimulatorWindow::Refresh() {
    if (IsRunThreadActive()) UpdateShownCopy();
    for (PanelList* panel : layout_->Panels())
        panel->Refresh();
    layout_->Watches()->Refresh(!IsRunThreadActive());
    led_->Check();
    ShowTStates();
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
        this, [this] { GetStackPanel()->Refresh(); }, Qt::QueuedConnection);
}

void SimulatorWindow::PcChanged() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            GetInstructionPanel()->SetPC(ShownMachine().PC);
            GetInstructionPanel()->Refresh();
            ShowInEditor([this] { channel_.ShowExecutionLine(); });
        },
        Qt::QueuedConnection);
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

// A symbol's value in the Memory Dump panel; a label's line in the source too.
void SimulatorWindow::GoToSymbol(const SymbolList::Symbol& symbol) {
    GetMemoryPanel()->ShowAddress(symbol.value);
    GetMemoryPanel()->setFocus(Qt::OtherFocusReason);
    if (symbol.label) ShowInEditor([this, &symbol] { channel_.ShowSourceLine(symbol.value); });
}

void SimulatorWindow::ShowDisassemblyAt(std::uint16_t address) {
    GetInstructionPanel()->MarkAddress(address);
}

void SimulatorWindow::ShowInterrupts() {
    QWidget* frame = docked_ ? GetInstructionPanel()->window() : this;
    if (frame->isMinimized()) frame->showNormal();
    frame->raise();
    frame->activateWindow();
    interrupts_->show();
    interrupts_->raise();
    interrupts_->activateWindow();
}

void SimulatorWindow::ShowKitBoard() {
    if (board_) board_->ShowBoard();
}

// Input -------------------------------------------------------------------------

PanelList* SimulatorWindow::FocusedPanel() const {
    // This window's focus, active or not; docked, the main window's.
    QWidget* focus = docked_ ? GetInstructionPanel()->window()->focusWidget() : focusWidget();
    for (PanelList* panel : layout_->Panels())
        if (focus && (focus == panel || panel->isAncestorOf(focus))) return panel;
    return nullptr;
}

// Enter modifies the focused panel's row; Escape never closes the window.
bool SimulatorWindow::HandleKey(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        if (IsRunThreadActive()) return true;
        if (PanelList* panel = FocusedPanel()) panel->ModifyIfValid();
        return true;
    case Qt::Key_Escape:
        event->accept();
        return true;
    default:
        return false;
    }
}

void SimulatorWindow::keyPressEvent(QKeyEvent* event) {
    if (!HandleKey(event)) QWidget::keyPressEvent(event);
}

// In a dock the window's keys act only here, so that they shadow none of the
// main window's while the editor has the focus.
bool SimulatorWindow::HandleDockedKey(QKeyEvent* event) {
    if (QAction* action = actions_->ForKey(event)) {
        event->accept();
        if (action->isEnabled()) action->trigger();
        return true;
    }
    return HandleKey(event);
}

// Whatever placement was applied (the last window's, the view's), the
// window opens wholly on its owner's screen.
void SimulatorWindow::showEvent(QShowEvent* event) {
    layout_->FitPanelsToScreen();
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
