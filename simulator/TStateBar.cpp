/*
 * Shows T-state counts in one row: the total, the count of the last step or run, the machine time
 * the total stands for at the clock rate, a zero button run by the given action, and an optional
 * history depth. BeginCommand marks the total at the start of a command. ShowTotal later shows the
 * difference from that mark as the last count, so BeginCommand has to come before a command's
 * ShowTotal calls.
 */
#include "simulator/TStateBar.h"

#include "session/RunSpeed.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QToolButton>

TStateBar::TStateBar(QAction* zero, QWidget* parent)
    : QWidget(parent), total_(new QLabel(this)), last_(new QLabel(this)), time_(new QLabel(this)),
      history_(new QLabel(this)), zero_(new QToolButton(this)) {
    setObjectName(QStringLiteral("tstateBar"));
    total_->setObjectName(QStringLiteral("tstateTotal"));
    last_->setObjectName(QStringLiteral("tstateLast"));
    time_->setObjectName(QStringLiteral("tstateTime"));
    history_->setObjectName(QStringLiteral("tstateHistory"));
    // Hidden until ShowHistory reports a kept history.
    history_->hide();
    zero_->setObjectName(QStringLiteral("tstateZero"));
    zero_->setDefaultAction(zero);
    zero_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Selectable, so counts can be copied.
    for (QLabel* label : {total_, last_, time_, history_})
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(total_);
    row->addSpacing(16);
    row->addWidget(last_);
    row->addSpacing(16);
    row->addWidget(time_);
    row->addSpacing(16);
    row->addWidget(zero_);
    row->addSpacing(16);
    row->addWidget(history_);
    row->addStretch(1);
    Show(0, 0, false, 3.072);
}

void TStateBar::Show(std::uint64_t total, std::uint64_t last, bool lastWasRun, double clockMHz) {
    total_->setText(QStringLiteral("T-states: %1").arg(total));
    last_->setText(
        (lastWasRun ? QStringLiteral("Last run: %1") : QStringLiteral("Last step: %1")).arg(last));
    time_->setText(
        QStringLiteral("%1 at %2").arg(TimeText(total, clockMHz), RunSpeed::MHzText(clockMHz)));
}

void TStateBar::BeginCommand(std::uint64_t total, bool run) {
    commandStart_ = total;
    lastWasRun_ = run;
}

void TStateBar::ShowTotal(std::uint64_t total, double clockMHz) {
    // With a mark of 1000 and a total of 1250, the last count is 250; a total below the mark shows
    // 0 instead of wrapping.
    Show(total, total >= commandStart_ ? total - commandStart_ : 0, lastWasRun_, clockMHz);
}

void TStateBar::ShowHistory(std::uint64_t depth, bool kept) {
    // The text is updated even while the label is hidden.
    history_->setVisible(kept);
    // Separators of thousands as the text is written, whatever the desktop's
    // language.
    history_->setText(QStringLiteral("history: %1 steps back")
                          .arg(QLocale(QLocale::English).toString(static_cast<qulonglong>(depth))));
}

QString TStateBar::TimeText(std::uint64_t tstates, double mhz) {
    // At 3.072 MHz, 3072 T-states give 0.001 s, shown as "1.000 ms"; 6,144,000 give "2.000000 s".
    const double seconds = static_cast<double>(tstates) / (mhz * 1e6);
    if (seconds < 1.0) return QString::number(seconds * 1e3, 'f', 3) + QStringLiteral(" ms");
    return QString::number(seconds, 'f', 6) + QStringLiteral(" s");
}
