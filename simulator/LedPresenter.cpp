#include "simulator/LedPresenter.h"

#include "core/Machine.h"
#include "session/KitDeviceSettings.h"
#include "session/ScreenFit.h"
#include "simulator/LedWindow.h"
#include "simulator/PanelHost.h"

#include <QAction>
#include <QEvent>

#include <algorithm>

namespace {
const QString PlacementKey = QStringLiteral("Led");

RunReporter::Digits DigitsOf(const Machine& m) {
    RunReporter::Digits d{};
    std::copy(std::begin(m.ledDigits), std::end(m.ledDigits), d.begin());
    return d;
}
} // namespace

LedPresenter::LedPresenter(PanelHost& host, RunReporter& reporter, Machine& shown, QAction* toggle,
                           QWidget* owner)
    : QObject(owner), host_(host), reporter_(reporter), shown_(shown), toggle_(toggle),
      owner_(owner) {
    led_ = new LedWindow(host_, owner);
    placed_ = KitWindowPlacement::Restore(led_, PlacementKey);
    Watch(led_, true);
    toggle_->setCheckable(true);
    connect(toggle_, &QAction::triggered, this, [this](bool checked) { Show(checked); });
}

LedPresenter::~LedPresenter() = default;

QWidget* LedPresenter::Frame() const {
    return frame_ ? frame_.data() : static_cast<QWidget*>(led_);
}

void LedPresenter::SetFrame(QWidget* frame) {
    if (frame_) Watch(frame_, false);
    frame_ = frame;
    if (frame_) Watch(frame_, true);
    if (toggle_ && Frame()) toggle_->setChecked(!Frame()->isHidden());
}

void LedPresenter::Watch(QWidget* frame, bool on) {
    if (on)
        frame->installEventFilter(this);
    else
        frame->removeEventFilter(this);
}

void LedPresenter::Open(const Machine& machine) {
    baseline_ = DigitsOf(machine);
    latest_ = baseline_;
    painted_ = baseline_;
}

void LedPresenter::Poll() {
    reporter_.TakeDigits(latest_);
    if (host_.IsRunThreadActive()) {
        CopyLatestInto(shown_);
        Check();
    }
}

void LedPresenter::CopyLatestInto(Machine& shown) const {
    std::copy(latest_.begin(), latest_.end(), std::begin(shown.ledDigits));
}

void LedPresenter::Check() {
    const RunReporter::Digits digits = DigitsOf(host_.ShownMachine());
    if (digits == painted_) return;
    painted_ = digits;
    if (!led_) return;
    // The display comes up by itself the first time the program writes it.
    if (!autoShown_ && digits != baseline_) {
        autoShown_ = true;
        Place();
        Frame()->show();
        if (frame_) led_->show();
    }
    led_->update();
}

// The first time without a remembered place the display goes beside the
// simulator window where there is room (below it first), clear of the main
// window's menus and toolbars; always on screen. A dock stays where the main
// window has it.
void LedPresenter::Place() {
    if (frame_) return;
    if (!placed_) {
        placed_ = true;
        PlaceNewWindow(led_, owner_);
    }
    FitOnScreen(led_, owner_);
}

void LedPresenter::Show(bool show) {
    if (!led_) return;
    autoShown_ = true; // the user decides from now on
    if (show) Place();
    Frame()->setVisible(show);
    if (show && frame_) led_->show();
    if (show) led_->update();
}

void LedPresenter::SetTitle(const QString& title) {
    if (led_) led_->setWindowTitle(title);
}

void LedPresenter::SavePlacement() {
    // A display in a dock has no window place of its own to keep.
    if (led_ && !frame_ && led_->isWindow()) KitWindowPlacement::Save(led_, PlacementKey);
}

void LedPresenter::Close() {
    SavePlacement();
    if (frame_) Watch(frame_, false);
    frame_ = nullptr;
    delete led_;
    led_ = nullptr;
}

// The Toggle LED Display button stays down exactly while the display shows,
// however it came up or went away.
bool LedPresenter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Frame() && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        toggle_->setChecked(!Frame()->isHidden());
    return QObject::eventFilter(watched, event);
}
