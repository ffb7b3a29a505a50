/*
 * Holds the speed choice, the kit clock in MHz and the Step Back history size in one
 * application-wide object backed by QSettings. Reload reads all three. Each setter writes them all
 * through Save and then emits Changed. The Speed menu from MakeMenu listens to Changed to keep its
 * checks and clock text current. AskClock and AskHistory are modal dialogs that end in those same
 * setters.
 */
#include "session/RunSpeed.h"

#include "core/History.h"
#include "core/Pacer.h"
#include "res/Commands.h"
#include "session/MessageService.h"

#include <QAction>
#include <QActionGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Setting keys; the speed is stored as a word so the store stays readable.
constexpr const char* SpeedKey = "Simulator/Speed";
constexpr const char* ClockKey = "Simulator/KitClockMHz";
constexpr const char* HistoryKey = "Simulator/HistorySteps";
constexpr const char* FullWord = "full";
constexpr const char* KitWord = "kit";
} // namespace

RunSpeed& RunSpeed::Instance() {
    // Never deleted, so the object outlives every menu and connection that refers to it.
    static RunSpeed* speed = new RunSpeed; // lives as long as the application
    return *speed;
}

RunSpeed::RunSpeed() {
    Reload();
}

void RunSpeed::Reload() {
    QSettings store;
    // Anything but the word kit, a missing key included, means full speed.
    kitClock_ = store.value(QLatin1String(SpeedKey)).toString() == QLatin1String(KitWord);
    const QString clock = store.value(QLatin1String(ClockKey)).toString();
    // An absent or unparsable clock falls back to KitClockMHz.
    clockMHz_ = ParseClockMHz(clock.toStdString()).value_or(KitClockMHz);
    bool ok = false;
    const qulonglong steps = store.value(QLatin1String(HistoryKey)).toULongLong(&ok);
    // A missing or non-numeric entry gives DefaultLimit; a larger stored number is cut down to
    // MaxLimit.
    historySteps_ = ok ? std::min<std::size_t>(steps, History::MaxLimit) : History::DefaultLimit;
    emit Changed();
}

void RunSpeed::Save() const {
    QSettings store;
    store.setValue(QLatin1String(SpeedKey), QLatin1String(kitClock_ ? KitWord : FullWord));
    // Stores only the number: "3.072 MHz" becomes 3.072, which ParseClockMHz in Reload reads back.
    store.setValue(QLatin1String(ClockKey), MHzText(clockMHz_).section(QLatin1Char(' '), 0, 0));
    store.setValue(QLatin1String(HistoryKey), static_cast<qulonglong>(historySteps_));
}

void RunSpeed::SetHistorySteps(std::size_t steps) {
    historySteps_ = std::min(steps, History::MaxLimit);
    Save();
    emit Changed();
}

QString RunSpeed::HistoryMemoryText(std::size_t steps) {
    const double mb = static_cast<double>(History::MemoryBound(steps)) / (1024.0 * 1024.0);
    // One decimal below 10 MB and none above: 2.54 shows as 2.5 and 88.4 as 88.
    return QStringLiteral("at most %1 MB").arg(QString::number(mb, 'f', mb < 10 ? 1 : 0));
}

bool RunSpeed::AskHistory(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("historyDialog"));
    dialog.setWindowTitle(QStringLiteral("History"));
    auto* column = new QVBoxLayout(&dialog);
    column->addWidget(new QLabel(QStringLiteral("Instructions Step Back can undo (0: none):")));
    auto* steps = new QSpinBox(&dialog);
    steps->setObjectName(QStringLiteral("historySteps"));
    steps->setRange(0, static_cast<int>(History::MaxLimit));
    steps->setGroupSeparatorShown(true);
    steps->setValue(static_cast<int>(historySteps_));
    column->addWidget(steps);
    auto* memory = new QLabel(&dialog);
    memory->setObjectName(QStringLiteral("historyMemory"));
    auto showMemory = [memory](int n) {
        memory->setText(QStringLiteral("Memory: ") +
                        HistoryMemoryText(static_cast<std::size_t>(n)));
    };
    showMemory(steps->value());
    // The memory line follows every change of the spin box, before the user confirms.
    connect(steps, &QSpinBox::valueChanged, memory, showMemory);
    column->addWidget(memory);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    column->addWidget(buttons);
    // Cancel leaves the stored history size as it was.
    if (dialog.exec() != QDialog::Accepted) return false;
    SetHistorySteps(static_cast<std::size_t>(steps->value()));
    return true;
}

void RunSpeed::SetKitClock(bool kitClock) {
    kitClock_ = kitClock;
    Save();
    emit Changed();
}

void RunSpeed::SetClockMHz(double mhz) {
    // Written as a negated range test so that a NaN, which fails both comparisons, is ignored too.
    if (!(mhz >= MinClockMHz && mhz <= MaxClockMHz)) return;
    clockMHz_ = mhz;
    Save();
    emit Changed();
}

QString RunSpeed::MHzText(double mhz) {
    QString digits = QString::number(mhz, 'f', 6);
    // Six fixed decimals, then trimmed: 3.072 gives 3.072000, then 3.072; 4 gives 4.000000, then
    // "4.", then 4.
    while (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    if (digits.endsWith(QLatin1Char('.'))) digits.chop(1);
    return digits + QStringLiteral(" MHz");
}

bool RunSpeed::AskClock(QWidget* parent) {
    const QString range = QStringLiteral("%1 to %2")
                              .arg(MHzText(MinClockMHz).section(QLatin1Char(' '), 0, 0),
                                   MHzText(MaxClockMHz).section(QLatin1Char(' '), 0, 0));
    QString text = MHzText(clockMHz_).section(QLatin1Char(' '), 0, 0);
    // Asks again until a valid clock is entered or the dialog is cancelled, showing the last text
    // entered so it can be corrected.
    for (;;) {
        QInputDialog dialog(parent);
        dialog.setObjectName(QStringLiteral("kitClockDialog"));
        dialog.setWindowTitle(QStringLiteral("Kit Clock"));
        dialog.setLabelText(QStringLiteral("Clock of the kit in MHz (%1):").arg(range));
        dialog.setInputMode(QInputDialog::TextInput);
        dialog.setTextValue(text);
        if (dialog.exec() != QDialog::Accepted) return false;
        text = dialog.textValue();
        // Blanks around the number are trimmed before parsing, but the warning quotes the text as
        // typed.
        if (const auto mhz = ParseClockMHz(text.trimmed().toStdString())) {
            SetClockMHz(*mhz);
            return true;
        }
        Messages::Show(parent, QMessageBox::Warning, QStringLiteral("Orvanta"),
                       QStringLiteral("'%1' is not a kit clock. Write the clock in MHz as a "
                                      "number from %2, such as 3.072.")
                           .arg(text, range));
    }
}

QMenu* RunSpeed::MakeMenu(QWidget* parent, const std::function<QAction*(int)>& actionFor) {
    auto* menu = new QMenu(QStringLiteral("S&peed"), parent);
    menu->setObjectName(QStringLiteral("speedMenu"));
    QAction* full = actionFor(ID_SPEED_FULL);
    QAction* kit = actionFor(ID_SPEED_KIT_CLOCK);
    QAction* set = actionFor(ID_SPEED_SET_CLOCK);
    auto* group = new QActionGroup(menu);
    // The action group makes Full speed and Kit clock exclusive.
    for (QAction* choice : {full, kit}) {
        choice->setCheckable(true);
        group->addAction(choice);
        menu->addAction(choice);
    }
    menu->addSeparator();
    menu->addAction(set);
    QAction* history = actionFor(ID_SPEED_HISTORY);
    // actionFor may return null for the history command, and then the menu has no such entry.
    if (history) menu->addAction(history);
    // Copies the current state into both checks and into the Kit clock label; it runs now and on
    // every Changed.
    auto show = [this, full, kit] {
        full->setChecked(!kitClock_);
        kit->setChecked(kitClock_);
        kit->setText(QStringLiteral("&Kit clock (%1)").arg(MHzText(clockMHz_)));
    };
    show();
    // The menu is the receiver, so these connections end when the menu is destroyed.
    connect(this, &RunSpeed::Changed, menu, show);
    connect(full, &QAction::triggered, menu, [this] { SetKitClock(false); });
    connect(kit, &QAction::triggered, menu, [this] { SetKitClock(true); });
    connect(set, &QAction::triggered, menu, [this, parent] { AskClock(parent); });
    if (history)
        connect(history, &QAction::triggered, menu, [this, parent] { AskHistory(parent); });
    return menu;
}
