/*
 * Builds a dialog that edits the kit's device settings: one group per serial port, LPT1, the
 * beeper, interrupts and the kit profile, inside a scroll area sized to the screen. Show copies a
 * KitDeviceSettings into the widgets and Chosen reads them back into a new one, so opening,
 * Restore Defaults and OK all go through that pair. UpdateEnabled keeps each text field enabled
 * only while its radio button is checked. OK hands the result to the hub, which may refuse it; the
 * dialog then warns and stays open.
 */
#include "shell/KitDevicesDialog.h"

#include "session/FileDialogs.h"
#include "session/MessageService.h"
#include "shell/KitProfileEditor.h"
#include "shell/PathEdit.h"
#include "simulator/KitDeviceHub.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {
using Serial = KitDeviceSettings::Serial;
using Printer = KitDeviceSettings::Printer;
using Beeper = KitDeviceSettings::Beeper;

// An editable combo that offers the candidates but adds nothing typed to its list (NoInsert); its
// text is read with currentText, and it is wide enough for 24 characters.
QComboBox* PathCombo(const QStringList& candidates, const QString& name) {
    auto* box = new QComboBox;
    box->setObjectName(name);
    box->setEditable(true);
    box->setLineEdit(new PathEdit(box));
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems(candidates);
    box->setMinimumContentsLength(24);
    return box;
}

QRadioButton* Radio(const QString& text, const QString& name) {
    auto* radio = new QRadioButton(text);
    radio->setObjectName(name);
    return radio;
}

QLineEdit* Edit(const QString& name) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    return edit;
}

QLineEdit* PathField(const QString& name) {
    auto* edit = new PathEdit;
    edit->setObjectName(name);
    return edit;
}
} // namespace

KitDevicesDialog::KitDevicesDialog(KitDeviceHub& hub, QWidget* parent)
    : QDialog(parent), hub_(hub) {
    setObjectName(QStringLiteral("KitDevicesDialog"));
    setWindowTitle(QStringLiteral("Kit Devices"));

    // The groups scroll where the screen is lower than they are (a large
    // scale factor); the buttons stay in view below them.
    auto* groups = new QWidget;
    auto* inner = new QVBoxLayout(groups);
    inner->setContentsMargins(0, 0, 0, 0);
    // One group per serial port, filling com_ in port order.
    for (int port = 0; port < KitDeviceSettings::PortCount; ++port)
        inner->addWidget(MakeSerialGroup(port));
    inner->addWidget(MakePrinterGroup());
    inner->addWidget(MakeBeeperGroup());
    auto* irq = new QGroupBox(QStringLiteral("Interrupts"));
    auto* irqLayout = new QVBoxLayout(irq);
    interrupts_ = new QCheckBox(
        QStringLiteral("Interrupts: TRAP, RST 7.5, 6.5, 5.5 and INTR; EI, DI, RIM and SIM"));
    interrupts_->setObjectName(QStringLiteral("Interrupts"));
    irqLayout->addWidget(interrupts_);
    inner->addWidget(irq);
    inner->addWidget(MakeProfileGroup());
    auto* note = new QLabel(
        QStringLiteral("A running program uses the new devices from its next system call; "
                       "a new kit profile is used from the next Build."));
    note->setWordWrap(true);
    inner->addWidget(note);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(groups);
    // Worked example: an available screen height of 900 gives room 740, so groups wanting 1000
    // pixels get a minimum of 740 and scroll, while groups wanting 600 get 600. A screen of 250
    // gives max(120, 90) = 120. With no screen, room is the wanted height and nothing scrolls.
    const QSize want = groups->sizeHint();
    int room = want.height();
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        room = std::max(120, screen->availableGeometry().height() - 160);
    // The width adds a vertical scroll bar's width because the horizontal bar is off, so a shown
    // vertical bar cannot cover the fields.
    scroll->setMinimumSize(want.width() + scroll->verticalScrollBar()->sizeHint().width(),
                           std::min(want.height(), room));
    auto* layout = new QVBoxLayout(this);
    // Stretch 1 gives any extra height to the scroll area and keeps the buttons at the bottom.
    layout->addWidget(scroll, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                         QDialogButtonBox::RestoreDefaults);
    buttons->setObjectName(QStringLiteral("buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &KitDevicesDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &KitDevicesDialog::reject);
    // Restore Defaults only refills the widgets; nothing changes until OK.
    connect(buttons->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this,
            [this] { Show(KitDeviceSettings::Defaults()); });
    layout->addWidget(buttons);

    // Last, because Show and its UpdateEnabled touch widgets of every group.
    Show(hub_.Settings());
}

void KitDevicesDialog::Run(QWidget* parent) {
    // A modal dialog on the stack; any change is applied in accept before exec returns.
    KitDevicesDialog dialog(KitDeviceHub::Instance(), parent);
    dialog.exec();
}

QWidget* KitDevicesDialog::MakeSerialGroup(int port) {
    const QString name = QString::fromLatin1(KitDeviceSettings::PortName(port));
    auto* group = new QGroupBox(name);
    auto* grid = new QGridLayout(group);
    // com_ is indexed by port, so it needs an entry for each of PortCount ports.
    SerialRow& row = com_[port];
    row.device = Radio(QStringLiteral("Host serial device:"), name + QStringLiteral("Device"));
    row.path = PathCombo(KitDeviceSettings::SerialCandidates(), name + QStringLiteral("Path"));
    row.terminal = Radio(QStringLiteral("Built-in terminal"), name + QStringLiteral("Terminal"));
    row.path->lineEdit()->setPlaceholderText(QStringLiteral("for example /dev/ttyUSB0"));
    grid->addWidget(row.device, 0, 0);
    grid->addWidget(row.path, 0, 1);
    grid->addWidget(row.terminal, 1, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    // The two radios of a group box are auto-exclusive, so choosing the terminal unchecks the
    // device radio, and its toggled signal alone covers both choices.
    connect(row.device, &QRadioButton::toggled, this, &KitDevicesDialog::UpdateEnabled);
    return group;
}

QWidget* KitDevicesDialog::MakePrinterGroup() {
    auto* group = new QGroupBox(QStringLiteral("LPT1"));
    auto* grid = new QGridLayout(group);
    lptFile_ = Radio(QStringLiteral("File:"), QStringLiteral("LPT1File"));
    lptFilePath_ = PathField(QStringLiteral("LPT1FilePath"));
    auto* browse = new QPushButton(QStringLiteral("Browse..."));
    browse->setObjectName(QStringLiteral("LPT1Browse"));
    browse_ = browse;
    connect(browse, &QPushButton::clicked, this, &KitDevicesDialog::BrowseFile);
    lptDevice_ = Radio(QStringLiteral("Device:"), QStringLiteral("LPT1Device"));
    lptDevicePath_ =
        PathCombo(KitDeviceSettings::PrinterCandidates(), QStringLiteral("LPT1DevicePath"));
    lptDevicePath_->lineEdit()->setPlaceholderText(QStringLiteral("for example /dev/usb/lp0"));
    lptQueue_ = Radio(QStringLiteral("System print queue:"), QStringLiteral("LPT1Queue"));
    lptQueueName_ = Edit(QStringLiteral("LPT1QueueName"));
    lptQueueName_->setPlaceholderText(QStringLiteral("default queue"));
    lptWindow_ = Radio(QStringLiteral("Printer output window"), QStringLiteral("LPT1Window"));
    grid->addWidget(lptFile_, 0, 0);
    grid->addWidget(lptFilePath_, 0, 1);
    grid->addWidget(browse, 0, 2);
    grid->addWidget(lptDevice_, 1, 0);
    grid->addWidget(lptDevicePath_, 1, 1, 1, 2);
    grid->addWidget(lptQueue_, 2, 0);
    grid->addWidget(lptQueueName_, 2, 1, 1, 2);
    grid->addWidget(lptWindow_, 3, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    // Any change of the printer choice refreshes which fields are enabled.
    for (QRadioButton* r : {lptFile_, lptDevice_, lptQueue_, lptWindow_})
        connect(r, &QRadioButton::toggled, this, &KitDevicesDialog::UpdateEnabled);
    return group;
}

QWidget* KitDevicesDialog::MakeBeeperGroup() {
    auto* group = new QGroupBox(QStringLiteral("Beeper"));
    auto* grid = new QGridLayout(group);
    beeperSound_ = Radio(QStringLiteral("Sound device (ALSA):"), QStringLiteral("BeeperSound"));
    beeperDevice_ = Edit(QStringLiteral("BeeperDevice"));
    beeperSilence_ = Radio(QStringLiteral("Silence"), QStringLiteral("BeeperSilence"));
    grid->addWidget(beeperSound_, 0, 0);
    grid->addWidget(beeperDevice_, 0, 1);
    grid->addWidget(beeperSilence_, 1, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    // As with the serial rows, Silence unchecks the sound radio, so one connection covers both.
    connect(beeperSound_, &QRadioButton::toggled, this, &KitDevicesDialog::UpdateEnabled);
    return group;
}

QWidget* KitDevicesDialog::MakeProfileGroup() {
    auto* group = new QGroupBox(QStringLiteral("Kit profile"));
    auto* grid = new QGridLayout(group);
    profileNone_ = Radio(QStringLiteral("None: the system calls only, ports are plain bytes"),
                         QStringLiteral("ProfileNone"));
    profileTeaching_ =
        Radio(QStringLiteral("Teaching: 8255 at 40h, 8253 at 10h, 8279 at 18h, 8155 at 20h"),
              QStringLiteral("ProfileTeaching"));
    profileFile_ = Radio(QStringLiteral("Profile file:"), QStringLiteral("ProfileFile"));
    profilePath_ = PathField(QStringLiteral("ProfileFilePath"));
    profilePath_->setPlaceholderText(QStringLiteral("a kit profile (JSON)"));
    auto* browse = new QPushButton(QStringLiteral("Browse..."));
    browse->setObjectName(QStringLiteral("ProfileBrowse"));
    profileBrowse_ = browse;
    connect(browse, &QPushButton::clicked, this, &KitDevicesDialog::BrowseProfile);
    auto* edit = new QPushButton(QStringLiteral("Edit..."));
    edit->setObjectName(QStringLiteral("ProfileEdit"));
    profileEdit_ = edit;
    connect(edit, &QPushButton::clicked, this, &KitDevicesDialog::EditProfile);
    grid->addWidget(profileNone_, 0, 0, 1, 4);
    grid->addWidget(profileTeaching_, 1, 0, 1, 4);
    grid->addWidget(profileFile_, 2, 0);
    grid->addWidget(profilePath_, 2, 1);
    grid->addWidget(browse, 2, 2);
    grid->addWidget(edit, 2, 3);
    grid->setColumnStretch(1, 1);
    // A file that could not be read at start says so here.
    if (!hub_.ProfileProblem().isEmpty()) {
        auto* problem = new QLabel(hub_.ProfileProblem() +
                                   QStringLiteral("\nThe kit runs without a profile meanwhile."));
        problem->setObjectName(QStringLiteral("ProfileProblem"));
        problem->setWordWrap(true);
        grid->addWidget(problem, 3, 0, 1, 4);
    }
    for (QRadioButton* r : {profileNone_, profileTeaching_, profileFile_})
        connect(r, &QRadioButton::toggled, this, &KitDevicesDialog::UpdateEnabled);
    return group;
}

void KitDevicesDialog::BrowseProfile() {
    const QStringList paths = FileDialogs::Service().GetOpenFileNames(
        this, QStringLiteral("Kit Profile"), profilePath_->text(),
        QStringLiteral("Kit Profiles (*.json);;All Files (*)"));
    // A cancelled dialog returns no paths and leaves the field as it was; of several files chosen
    // only the first is used.
    if (paths.isEmpty()) return;
    profilePath_->setText(paths.front());
    // Picking a file also selects the profile-file choice.
    profileFile_->setChecked(true);
}

// Opens the file in the profile editor; without a name yet, asks for one
// (a new file starts from the teaching profile).
void KitDevicesDialog::EditProfile() {
    QString path = profilePath_->text().trimmed();
    // The save dialog lets a name that does not exist yet be chosen.
    if (path.isEmpty()) {
        path = FileDialogs::Service().GetSaveFileName(
            this, QStringLiteral("Kit Profile"), QString(),
            QStringLiteral("Kit Profiles (*.json);;All Files (*)"));
        // Cancelled: the editor does not open.
        if (path.isEmpty()) return;
    }
    KitProfileEditor editor(path, this);
    // If the editor is cancelled the field keeps its old text, even when a new name was just
    // chosen.
    if (editor.exec() != QDialog::Accepted) return;
    profilePath_->setText(path);
    profileFile_->setChecked(true);
}

void KitDevicesDialog::UpdateEnabled() {
    for (const SerialRow& row : com_)
        row.path->setEnabled(row.device->isChecked());
    lptFilePath_->setEnabled(lptFile_->isChecked());
    // The Edit button is not tied to the radio and stays enabled, since EditProfile can ask for a
    // name itself.
    browse_->setEnabled(lptFile_->isChecked());
    lptDevicePath_->setEnabled(lptDevice_->isChecked());
    lptQueueName_->setEnabled(lptQueue_->isChecked());
    beeperDevice_->setEnabled(beeperSound_->isChecked());
    profilePath_->setEnabled(profileFile_->isChecked());
    profileBrowse_->setEnabled(profileFile_->isChecked());
}

void KitDevicesDialog::BrowseFile() {
    // A save dialog, because the output file need not exist yet.
    const QString path = FileDialogs::Service().GetSaveFileName(
        this, QStringLiteral("LPT1 File"), lptFilePath_->text(),
        QStringLiteral("Text Files (*.txt);;All Files (*)"));
    if (!path.isEmpty()) lptFilePath_->setText(path);
}

KitDeviceSettings KitDevicesDialog::Chosen() const {
    KitDeviceSettings s;
    for (int port = 0; port < KitDeviceSettings::PortCount; ++port) {
        // Anything but the terminal radio counts as the host device; the path is kept either way.
        s.com[port].kind =
            com_[port].terminal->isChecked() ? Serial::Kind::Terminal : Serial::Kind::HostDevice;
        s.com[port].path = com_[port].path->currentText().trimmed();
    }
    // File is the fallback when none of the other three is checked.
    s.lpt1.kind = lptDevice_->isChecked()   ? Printer::Kind::Device
                  : lptQueue_->isChecked()  ? Printer::Kind::PrintQueue
                  : lptWindow_->isChecked() ? Printer::Kind::Window
                                            : Printer::Kind::File;
    // Every text is stored whatever kind is chosen, so switching back later finds it again.
    s.lpt1.file = lptFilePath_->text().trimmed();
    s.lpt1.device = lptDevicePath_->currentText().trimmed();
    s.lpt1.queue = lptQueueName_->text().trimmed();
    s.beeper.kind = beeperSilence_->isChecked() ? Beeper::Kind::Silence : Beeper::Kind::Sound;
    s.beeper.device = beeperDevice_->text().trimmed();
    s.interrupts = interrupts_->isChecked();
    // The profile is either one of the two marker strings or the trimmed path; the file choice
    // with an empty field gives an empty string.
    s.profile = profileNone_->isChecked() ? QString::fromLatin1(KitDeviceSettings::NoProfile)
                : profileTeaching_->isChecked()
                    ? QString::fromLatin1(KitDeviceSettings::TeachingProfile)
                    : profilePath_->text().trimmed();
    return s;
}

void KitDevicesDialog::Show(const KitDeviceSettings& s) {
    for (int port = 0; port < KitDeviceSettings::PortCount; ++port) {
        const SerialRow& row = com_[port];
        (s.com[port].kind == Serial::Kind::Terminal ? row.terminal : row.device)->setChecked(true);
        row.path->setCurrentText(s.com[port].path);
    }
    switch (s.lpt1.kind) {
    case Printer::Kind::File:
        lptFile_->setChecked(true);
        break;
    case Printer::Kind::Device:
        lptDevice_->setChecked(true);
        break;
    case Printer::Kind::PrintQueue:
        lptQueue_->setChecked(true);
        break;
    case Printer::Kind::Window:
        lptWindow_->setChecked(true);
        break;
    }
    lptFilePath_->setText(s.lpt1.file);
    lptDevicePath_->setCurrentText(s.lpt1.device);
    lptQueueName_->setText(s.lpt1.queue);
    (s.beeper.kind == Beeper::Kind::Silence ? beeperSilence_ : beeperSound_)->setChecked(true);
    beeperDevice_->setText(s.beeper.device);
    interrupts_->setChecked(s.interrupts);
    // Any string other than the two markers is taken as a file path; with a marker the path field
    // keeps whatever text it had.
    if (s.profile == QLatin1String(KitDeviceSettings::NoProfile)) {
        profileNone_->setChecked(true);
    } else if (s.profile == QLatin1String(KitDeviceSettings::TeachingProfile)) {
        profileTeaching_->setChecked(true);
    } else {
        profileFile_->setChecked(true);
        profilePath_->setText(s.profile);
    }
    // setChecked emits toggled only on a change, so this call makes the enabled states match even
    // when no radio changed.
    UpdateEnabled();
}

void KitDevicesDialog::accept() {
    QString error;
    // On refusal the hub's message is shown and the dialog stays open with the entries as they
    // were.
    if (!hub_.Change(Chosen(), &error)) {
        Messages::Show(this, QMessageBox::Warning, QStringLiteral("Kit Devices"), error);
        return;
    }
    QDialog::accept();
}
