#include "shell/DockWorkspace.h"

#include "simulator/KitBoardWindow.h"
#include "simulator/KitDeviceHub.h"
#include "simulator/LedPresenter.h"
#include "simulator/LedWindow.h"
#include "simulator/PrinterWindow.h"
#include "simulator/SimActions.h"
#include "simulator/SimLayout.h"
#include "simulator/SimulatorWindow.h"
#include "simulator/TerminalWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QDockWidget>
#include <QEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QScrollArea>
#include <QSettings>
#include <QToolBar>

namespace {
const QString OneWindowValue = QStringLiteral("OneWindow");
const QString SeparateValue = QStringLiteral("SeparateWindows");
const QString LedPart = QStringLiteral("Led");
const QString BoardPart = QStringLiteral("KitBoard");
// The LED display's window flags when it is a window of its own again.
constexpr Qt::WindowFlags LedFlags =
    Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint;
} // namespace

DockWorkspace& DockWorkspace::Of(QMainWindow& main) {
    if (auto* workspace = main.findChild<DockWorkspace*>(QString(), Qt::FindDirectChildrenOnly))
        return *workspace;
    return *new DockWorkspace(main);
}

DockWorkspace::DockWorkspace(QMainWindow& main) : QObject(&main), main_(main) {
    menu_ = new QMenu(QStringLiteral("La&yout"), &main);
    menu_->setObjectName(QStringLiteral("layoutMenu"));
    auto* group = new QActionGroup(menu_);
    separate_ = menu_->addAction(QStringLiteral("Separate Windows"));
    separate_->setObjectName(QStringLiteral("layoutSeparateWindows"));
    separate_->setStatusTip(
        QStringLiteral("The simulator and its displays in windows of their own"));
    oneWindow_ = menu_->addAction(QStringLiteral("One Window"));
    oneWindow_->setObjectName(QStringLiteral("layoutOneWindow"));
    oneWindow_->setStatusTip(
        QStringLiteral("The simulator's panels docked around the editor in this window"));
    for (QAction* action : {separate_, oneWindow_}) {
        action->setCheckable(true);
        group->addAction(action);
    }
    layout_ = QSettings().value(QLatin1String(LayoutKey)).toString() == OneWindowValue
                  ? Layout::OneWindow
                  : Layout::SeparateWindows;
    separate_->setChecked(layout_ == Layout::SeparateWindows);
    oneWindow_->setChecked(layout_ == Layout::OneWindow);
    connect(separate_, &QAction::triggered, this, [this] { SetLayout(Layout::SeparateWindows); });
    connect(oneWindow_, &QAction::triggered, this, [this] { SetLayout(Layout::OneWindow); });
    main_.installEventFilter(this);
}

// The main window goes with its children: the parts go back to the window
// that owns them, without touching a main window being destroyed.
DockWorkspace::~DockWorkspace() {
    ReleaseDevices(false);
    if (!window_) return;
    for (const SimPart& part : window_->Layout().Parts())
        part.widget->setParent(window_);
    if (LedWindow* led = window_->GetLedWindow()) led->setParent(window_, LedFlags);
    if (KitBoardWindow* board = window_->GetKitBoard()) board->setParent(window_, LedFlags);
    if (toolBar_) toolBar_->setParent(window_);
}

void DockWorkspace::SetLayout(Layout layout) {
    separate_->setChecked(layout == Layout::SeparateWindows);
    oneWindow_->setChecked(layout == Layout::OneWindow);
    if (layout_ == layout) return;
    layout_ = layout;
    QSettings().setValue(QLatin1String(LayoutKey),
                         layout == Layout::OneWindow ? OneWindowValue : SeparateValue);
    if (layout == Layout::SeparateWindows)
        Undock(true);
    else if (SimulatorWindow* window = OpenWindow())
        DockWindow(*window);
}

// A simulator window of this main window that shows now.
SimulatorWindow* DockWorkspace::OpenWindow() const {
    for (SimulatorWindow* window :
         main_.findChildren<SimulatorWindow*>(QString(), Qt::FindDirectChildrenOnly))
        if (window->isVisible() && !window->IsClosing()) return window;
    return nullptr;
}

bool DockWorkspace::Adopt(SimulatorWindow& window) {
    if (layout_ != Layout::OneWindow || window_) return false;
    DockWindow(window);
    return true;
}

QDockWidget* DockWorkspace::Dock(const QString& name) const {
    const QString objectName = QStringLiteral("dock") + name;
    for (QDockWidget* dock : docks_)
        if (dock->objectName() == objectName) return dock;
    return nullptr;
}

QDockWidget* DockWorkspace::MakeDock(const QString& name, const QString& title, QWidget* content) {
    auto* dock = new QDockWidget(title, &main_);
    dock->setObjectName(QStringLiteral("dock") + name);
    dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetClosable |
                      QDockWidget::DockWidgetFloatable);
    dock->setWidget(content);
    content->show();
    // Room for the title and the dock's buttons, so the title reads whole.
    dock->setMinimumWidth(dock->fontMetrics().horizontalAdvance(title) +
                          4 * dock->fontMetrics().height());
    dock->installEventFilter(this);
    docks_.append(dock);
    return dock;
}

void DockWorkspace::DockWindow(SimulatorWindow& window) {
    window_ = &window;
    window.SetDocked(true);
    window.Layout().Take();
    for (const SimPart& part : window.Layout().Parts()) {
        if (!part.fixed) {
            MakeDock(part.name, part.title, part.widget);
            continue;
        }
        // A panel of a fixed size scrolls in a dock lower than itself (a
        // small screen at a large scale factor) rather than make the main
        // window higher than the screen.
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setFocusPolicy(Qt::NoFocus);
        scroll->setWidget(part.widget);
        scroll->setMinimumSize(part.widget->sizeHint().width(), 40);
        scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        MakeDock(part.name, part.title, scroll);
    }
    LedWindow* led = window.GetLedWindow();
    const bool ledShown = led && !led->isHidden();
    QDockWidget* ledDock = led ? MakeDock(LedPart, QStringLiteral("LED Display"), led) : nullptr;
    KitBoardWindow* board = window.GetKitBoard();
    const bool boardShown = board && !board->isHidden();
    QDockWidget* boardDock =
        board ? MakeDock(BoardPart, QStringLiteral("Kit Board"), board) : nullptr;
    toolBar_ = window.ToolBar();
    toolBar_->setMovable(true);
    // A row of its own under the main window's toolbars: beside them it
    // would fold into its extension menu on a laptop screen.
    main_.addToolBarBreak(Qt::TopToolBarArea);
    main_.addToolBar(Qt::TopToolBarArea, toolBar_);
    toolBar_->show();

    ArrangeDefault();
    // Docks made after the main window showed are hidden until shown.
    for (QDockWidget* dock : docks_)
        dock->setVisible(dock == ledDock ? ledShown : dock == boardDock ? boardShown : true);
    if (QDockWidget* ports = Dock(QStringLiteral("Ports"))) ports->raise();
    SizeDefault();
    // The Debug layout as it was left; the main window's own toolbars keep
    // what the View menu says.
    const QByteArray state = QSettings().value(QLatin1String(DebugStateKey)).toByteArray();
    if (!state.isEmpty()) {
        QHash<QToolBar*, bool> shown;
        for (QToolBar* bar : main_.findChildren<QToolBar*>())
            if (bar != toolBar_) shown.insert(bar, !bar->isHidden());
        main_.restoreState(state);
        for (auto it = shown.begin(); it != shown.end(); ++it)
            it.key()->setVisible(it.value());
    }
    if (ledDock) window.Led().SetFrame(ledDock);
    if (boardDock) board->SetFrame(boardDock);
    connect(&window, &SimulatorWindow::closed, this, [this] { Undock(false); });
    connect(&KitDeviceHub::Instance(), &KitDeviceHub::SettingsChanged, this,
            &DockWorkspace::WatchDevices);
    WatchDevices();
    connect(&window, &SimulatorWindow::dockedShowRequested, this, &DockWorkspace::BringForward);
}

// The editor above and left; Instructions, Memory and the LED display under
// it with the T-state row below them; Registers over Flags and Stack over
// Ports and Symbols on the right, the full height of the window.
void DockWorkspace::ArrangeDefault() {
    main_.setCorner(Qt::TopRightCorner, Qt::RightDockWidgetArea);
    main_.setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
    auto add = [this](Qt::DockWidgetArea area, const char* name, Qt::Orientation orientation) {
        if (QDockWidget* dock = Dock(QLatin1String(name)))
            main_.addDockWidget(area, dock, orientation);
    };
    add(Qt::BottomDockWidgetArea, "Instructions", Qt::Horizontal);
    add(Qt::BottomDockWidgetArea, "Memory", Qt::Horizontal);
    add(Qt::BottomDockWidgetArea, "Led", Qt::Horizontal);
    add(Qt::BottomDockWidgetArea, "KitBoard", Qt::Horizontal);
    add(Qt::BottomDockWidgetArea, "TStates", Qt::Vertical);
    add(Qt::RightDockWidgetArea, "Registers", Qt::Vertical);
    add(Qt::RightDockWidgetArea, "Flags", Qt::Vertical);
    add(Qt::RightDockWidgetArea, "Stack", Qt::Horizontal);
    QDockWidget* stack = Dock(QStringLiteral("Stack"));
    QDockWidget* ports = Dock(QStringLiteral("Ports"));
    QDockWidget* symbols = Dock(QStringLiteral("Symbols"));
    main_.splitDockWidget(stack, ports, Qt::Vertical);
    main_.tabifyDockWidget(ports, symbols);
    if (QDockWidget* watches = Dock(QStringLiteral("Watches")))
        main_.tabifyDockWidget(ports, watches);
    ports->raise();
}

// The editor keeps most of the width; Instructions and Memory share the
// bottom in proportion to their text. After the docks show, when they have
// sizes.
void DockWorkspace::SizeDefault() {
    QDockWidget* instructions = Dock(QStringLiteral("Instructions"));
    QDockWidget* memory = Dock(QStringLiteral("Memory"));
    const int bottom = instructions->width() + memory->width();
    main_.resizeDocks({instructions, memory}, {bottom * 3 / 5, bottom * 2 / 5}, Qt::Horizontal);
    main_.resizeDocks({instructions}, {main_.height() / 3}, Qt::Vertical);
    // Registers and Flags each as high as their rows, in proportion to them.
    QDockWidget* registers = Dock(QStringLiteral("Registers"));
    QDockWidget* flags = Dock(QStringLiteral("Flags"));
    main_.resizeDocks({registers, flags},
                      {registers->sizeHint().height(), flags->sizeHint().height()}, Qt::Vertical);
}

void DockWorkspace::SaveDebugState() {
    if (window_) QSettings().setValue(QLatin1String(DebugStateKey), main_.saveState());
}

void DockWorkspace::Undock(bool show) {
    SimulatorWindow* window = window_;
    if (!window) return;
    SaveDebugState();
    window_ = nullptr;
    disconnect(window, nullptr, this, nullptr);
    disconnect(&KitDeviceHub::Instance(), nullptr, this, nullptr);
    ReleaseDevices(true);
    QDockWidget* ledDock = Dock(LedPart);
    const bool ledShown = ledDock && !ledDock->isHidden();
    window->Led().SetFrame(nullptr);
    if (LedWindow* led = window->GetLedWindow()) led->setParent(window, LedFlags);
    QDockWidget* boardDock = Dock(BoardPart);
    const bool boardShown = boardDock && !boardDock->isHidden();
    KitBoardWindow* board = window->GetKitBoard();
    if (board) {
        board->setParent(window, LedFlags);
        board->SetFrame(nullptr);
    }
    main_.removeToolBar(toolBar_);
    toolBar_ = nullptr;
    window->Layout().Return();
    for (QDockWidget* dock : docks_) {
        main_.removeDockWidget(dock);
        dock->deleteLater();
    }
    docks_.clear();
    window->SetDocked(false);
    if (!show) return;
    window->show();
    if (ledShown) window->Led().Show(true);
    if (board && boardShown) board->ShowBoard(false);
}

// The window asked to be shown (to say it is still open): its docks come
// forward instead.
void DockWorkspace::BringForward() {
    if (main_.isMinimized()) main_.showNormal();
    main_.raise();
    main_.activateWindow();
    if (QDockWidget* dock = Dock(QStringLiteral("Instructions"))) {
        dock->show();
        dock->raise();
    }
}

// The device windows of the hub (made again when the settings change).
void DockWorkspace::WatchDevices() {
    KitDeviceHub& hub = KitDeviceHub::Instance();
    for (QWidget* device :
         {static_cast<QWidget*>(hub.Terminal(0)), static_cast<QWidget*>(hub.Terminal(1)),
          static_cast<QWidget*>(hub.GetPrinterWindow())}) {
        if (!device) continue;
        device->removeEventFilter(this);
        device->installEventFilter(this);
        if (device->isWindow() && device->isVisible()) DockDevice(device);
    }
}

void DockWorkspace::DockDevice(QWidget* device) {
    if (!window_ || !device->isWindow() || devices_.contains(device)) return;
    const QString name = QStringLiteral("Device%1").arg(devices_.size());
    devices_.append(device);
    QDockWidget* dock = MakeDock(name, device->windowTitle(), device);
    main_.tabifyDockWidget(Dock(QStringLiteral("Memory")), dock);
    dock->show();
    dock->raise();
    // The hub makes its windows again when the settings change.
    connect(device, &QObject::destroyed, dock, [this, dock] {
        docks_.removeAll(dock);
        dock->deleteLater();
    });
}

// The device windows become windows of their own again, shown as their docks
// were.
void DockWorkspace::ReleaseDevices(bool show) {
    for (const QPointer<QWidget>& device : devices_) {
        if (!device) continue;
        auto* dock = qobject_cast<QDockWidget*>(device->parentWidget());
        const bool shown = dock && !dock->isHidden();
        device->setParent(nullptr, Qt::Window);
        if (dock) {
            docks_.removeAll(dock);
            dock->deleteLater();
        }
        if (show && shown) device->show();
    }
    devices_.clear();
}

bool DockWorkspace::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &main_) {
        if (event->type() == QEvent::Close) SaveDebugState();
        return false;
    }
    if (event->type() == QEvent::Show && window_ && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow() && !docks_.contains(watched)) {
        // A device window shows: into a dock, once its show is done.
        QPointer<QWidget> device = static_cast<QWidget*>(watched);
        QMetaObject::invokeMethod(
            this,
            [this, device] {
                if (device) DockDevice(device);
            },
            Qt::QueuedConnection);
        return false;
    }
    if (!window_ || !docks_.contains(watched)) return false;
    // A key of the simulator's table pressed in one of its docks is the
    // simulator's, not a shortcut of the main window.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (window_->Actions().ForKey(key)) {
            key->accept();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        return window_->HandleDockedKey(static_cast<QKeyEvent*>(event));
    }
    return false;
}
