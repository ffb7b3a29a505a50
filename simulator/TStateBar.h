#pragma once

#include <QWidget>

#include <cstdint>

class QAction;
class QLabel;
class QToolButton;

// The row under the simulator window's panels: the T-state total since
// Restart, the T-states of the last step or run, the total's time at the
// kit's clock, and a button that sets the total to 0 (a stopwatch for delay
// loops).
class TStateBar : public QWidget {
    Q_OBJECT
public:
    // zero: the action of the button.
    TStateBar(QAction* zero, QWidget* parent);

    // lastWasRun: the last command was a run (Run, Run to Cursor, Animate)
    // rather than a step.
    void Show(std::uint64_t total, std::uint64_t last, bool lastWasRun, double clockMHz);

    // A command starts at the machine's total; what it took is measured from there.
    void BeginCommand(std::uint64_t total, bool run);
    // The total was set to 0 between commands.
    void Zeroed() { commandStart_ = 0; }
    // The total and what the last command took so far.
    void ShowTotal(std::uint64_t total, double clockMHz);
    // "history: 12,345 steps back": the instructions Step Back can undo;
    // hidden while no history is kept.
    void ShowHistory(std::uint64_t depth, bool kept);

    // "12.345 ms", "1.234567 s": the time of tstates at mhz.
    static QString TimeText(std::uint64_t tstates, double mhz);

    QLabel* TotalLabel() const { return total_; }
    QLabel* LastLabel() const { return last_; }
    QLabel* TimeLabel() const { return time_; }
    QLabel* HistoryLabel() const { return history_; }
    QToolButton* ZeroButton() const { return zero_; }

private:
    QLabel* total_;
    QLabel* last_;
    QLabel* time_;
    QLabel* history_;
    QToolButton* zero_;
    std::uint64_t commandStart_ = 0; // the total when the last command started
    bool lastWasRun_ = false;
};
