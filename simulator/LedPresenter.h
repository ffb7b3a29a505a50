#pragma once

#include "simulator/RunReporter.h"

#include <QObject>
#include <QPointer>

class Machine;
class LedWindow;
class PanelHost;
class QAction;
class QWidget;

// The LED display of one simulator window: the digits the run hands over,
// the display's coming up the first time the program writes it, the Toggle
// LED Display button that stays down exactly while it shows, and its place.
//
// The display shows in a frame: its own tool window, or a dock of the main
// window in the one-window layout (SetFrame).
class LedPresenter : public QObject {
    Q_OBJECT
public:
    // shown: the window's copy of what a live run published, which the
    // handed-over digits keep current. owner: the simulator window.
    LedPresenter(PanelHost& host, RunReporter& reporter, Machine& shown, QAction* toggle,
                 QWidget* owner);
    ~LedPresenter() override;

    LedWindow* Window() const { return led_; }
    // The window the display shows in; nullptr gives it back its own.
    void SetFrame(QWidget* frame);
    QWidget* Frame() const;

    // At opening: the digits as they are count as unwritten.
    void Open(const Machine& machine);
    // Takes the digits the run handed over; during a run they go into the
    // shown copy and onto the display.
    void Poll();
    // The shown copy takes the latest digits (after a fresh snapshot).
    void CopyLatestInto(Machine& shown) const;
    // Repaints when the shown digits changed; brings the display up the first
    // time they differ from the opening's.
    void Check();
    // The Toggle LED Display button.
    void Show(bool show);
    void SetTitle(const QString& title);
    // Saves the place and destroys the display.
    void Close();
    void SavePlacement();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Place();
    void Watch(QWidget* frame, bool on);

    PanelHost& host_;
    RunReporter& reporter_;
    Machine& shown_;
    QAction* toggle_;
    QWidget* owner_;
    LedWindow* led_ = nullptr;
    QPointer<QWidget> frame_; // a dock, or null for the display's own window

    RunReporter::Digits latest_{}; // window thread
    RunReporter::Digits baseline_{};
    RunReporter::Digits painted_{};
    bool autoShown_ = false;
    bool placed_ = false; // a place was remembered or given
};
