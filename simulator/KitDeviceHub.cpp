/*
 * Keeps the kit device settings, the device windows they call for and the attached kit hosts in
 * step. The constructor and Change load the settings and profile, then Apply makes or drops the
 * terminal window of each port, makes the printer window when LPT1 asks for it and pushes the
 * resulting endpoints into every attached host. Attach configures a newly added host at once.
 * Endpoints reads the windows' device paths and printer, so it gives current results only after
 * Apply has made or dropped the windows. The Show functions present a window or say in a message
 * box where the device goes instead.
 */
#include "simulator/KitDeviceHub.h"

#include "core/DefaultKitHost.h"
#include "session/MessageService.h"
#include "simulator/PrinterWindow.h"
#include "simulator/TerminalWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QSettings>

#include <algorithm>

KitDeviceHub::KitDeviceHub(const QString& settingsFile, QObject* parent)
    : QObject(parent), settingsFile_(settingsFile) {
    settings_ = KitDeviceSettings::Load(*Store());
    // A profile that fails to load leaves a default KitProfile in use, and profileProblem_ keeps
    // the reason for ProfileProblem.
    if (!settings_.LoadProfile(profile_, profileProblem_)) profile_ = KitProfile();
    Apply();
}

KitDeviceHub::~KitDeviceHub() = default;

KitDeviceHub& KitDeviceHub::Instance() {
    // Kept until the process ends (its windows must not outlive the
    // application object, so they go when the event loop quits).
    static KitDeviceHub* hub = [] {
        auto* h = new KitDeviceHub;
        // On aboutToQuit the terminal and printer windows are destroyed while the application
        // object still exists; the hub itself is never deleted.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, h, [h] {
            for (auto& t : h->terminals_)
                t.reset();
            h->printer_.reset();
        });
        return h;
    }();
    return *hub;
}

std::unique_ptr<QSettings> KitDeviceHub::Store() const {
    // An empty file name uses QSettings' default application store; any other name is an INI file
    // at that path.
    if (settingsFile_.isEmpty()) return std::make_unique<QSettings>();
    return std::make_unique<QSettings>(settingsFile_, QSettings::IniFormat);
}

bool KitDeviceHub::Change(const KitDeviceSettings& settings, QString* error) {
    QString problem = settings.Validate(settings_);
    KitProfile profile = profile_;
    QString profileProblem;
    // A profile that does not read refuses the change only when the profile choice changed or the
    // current profile is the "none" one. Otherwise the profile read before is put back over
    // whatever LoadProfile left, and the problem text is still recorded below.
    if (problem.isEmpty() && !settings.LoadProfile(profile, profileProblem)) {
        if (settings.profile != settings_.profile || profile_.name == KitDeviceSettings::NoProfile)
            problem = profileProblem;
        profile = profile_;
    }
    // Saving comes after validation and the profile read, and no member changes before the save
    // succeeds, so any failure leaves settings_, profile_ and the hosts as they were.
    if (problem.isEmpty() && !settings.Save(*Store()))
        problem = QStringLiteral("The kit device settings could not be saved.");
    if (!problem.isEmpty()) {
        if (error) *error = problem;
        return false;
    }
    settings_ = settings;
    profile_ = profile;
    profileProblem_ = profileProblem;
    Apply();
    emit SettingsChanged();
    return true;
}

void KitDeviceHub::Attach(DefaultKitHost* host) {
    // Null hosts and hosts already in the list are ignored, so attaching twice leaves one entry.
    if (!host || std::find(hosts_.begin(), hosts_.end(), host) != hosts_.end()) return;
    hosts_.push_back(host);
    settings_.ApplyTo(*host, Endpoints());
}

void KitDeviceHub::Detach(DefaultKitHost* host) {
    std::erase(hosts_, host);
}

TerminalWindow* KitDeviceHub::Terminal(int port) const {
    // Ports outside 0..PortCount-1 give nullptr instead of indexing past the array.
    return port >= 0 && port < KitDeviceSettings::PortCount ? terminals_[port].get() : nullptr;
}

PrinterWindow* KitDeviceHub::GetPrinterWindow() const {
    return printer_.get();
}

KitDeviceSettings::Endpoints KitDeviceHub::Endpoints() const {
    KitDeviceSettings::Endpoints e;
    // Only ports with a terminal window get a path; QFile::encodeName turns the window's device
    // path into the local 8-bit file-name form.
    for (int port = 0; port < KitDeviceSettings::PortCount; ++port)
        if (terminals_[port])
            e.terminalPath[port] = QFile::encodeName(terminals_[port]->DevicePath()).toStdString();
    if (printer_) e.window = printer_->MakePrinter();
    return e;
}

void KitDeviceHub::Apply() {
    using Serial = KitDeviceSettings::Serial;
    for (int port = 0; port < KitDeviceSettings::PortCount; ++port) {
        const bool wanted = settings_.com[port].kind == Serial::Kind::Terminal;
        // An existing terminal is kept when the port stays set to it, so a change to other
        // settings does not reopen it.
        if (wanted && !terminals_[port])
            terminals_[port] = std::make_unique<TerminalWindow>(
                QString::fromLatin1(KitDeviceSettings::PortName(port)));
        else if (!wanted)
            terminals_[port].reset(); // a program using the pair sees it hang up
    }
    // The printer window is only ever created here, never destroyed, so it stays and
    // GetPrinterWindow keeps returning it after LPT1 is set elsewhere.
    if (settings_.lpt1.kind == KitDeviceSettings::Printer::Kind::Window && !printer_)
        printer_ = std::make_unique<PrinterWindow>();
    // Computed after the windows were made or dropped, so the hosts get the paths of the windows
    // present now.
    const KitDeviceSettings::Endpoints endpoints = Endpoints();
    for (DefaultKitHost* host : hosts_)
        settings_.ApplyTo(*host, endpoints);
}

namespace {
void Present(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}
} // namespace

bool KitDeviceHub::ShowTerminal(int port, QWidget* parent) {
    if (TerminalWindow* terminal = Terminal(port)) {
        Present(terminal);
        return true;
    }
    // A negative port is named as port 0 in the message, and the path stays empty for any port out
    // of range.
    const QString name = QString::fromLatin1(KitDeviceSettings::PortName(port < 0 ? 0 : port));
    const QString path =
        port >= 0 && port < KitDeviceSettings::PortCount ? settings_.com[port].path : QString();
    Messages::Show(
        parent, QMessageBox::Information, QStringLiteral("Kit Devices"),
        QStringLiteral(
            "%1 is connected to the host device \"%2\".\nChoose \"Built-in terminal\" for %1 "
            "in Edit > Kit Devices to use the terminal window.")
            .arg(name, path));
    return false;
}

bool KitDeviceHub::ShowPrinterWindow(QWidget* parent) {
    if (printer_ && settings_.lpt1.kind == KitDeviceSettings::Printer::Kind::Window) {
        Present(printer_.get());
        return true;
    }
    // A throwaway host configured with no endpoints yields the description of where LPT1 output
    // goes under the current settings.
    KitDeviceSettings::Endpoints none;
    DefaultKitHost probe;
    settings_.ApplyTo(probe, none);
    Messages::Show(
        parent, QMessageBox::Information, QStringLiteral("Kit Devices"),
        QString::fromStdString(probe.Printer().Describe()) +
            QStringLiteral(
                ".\nChoose \"Printer output window\" for LPT1 in Edit > Kit Devices to see "
                "printed text in a window."));
    return false;
}

QList<QAction*> KitDeviceHub::MakeWindowActions(QWidget* owner) {
    QList<QAction*> actions;
    for (int port = 0; port < KitDeviceSettings::PortCount; ++port) {
        const QString name = QString::fromLatin1(KitDeviceSettings::PortName(port));
        auto* action = new QAction(QStringLiteral("%1 Terminal").arg(name), owner);
        action->setObjectName(QStringLiteral("showTerminal") + name);
        action->setToolTip(QStringLiteral("Show the built-in terminal of %1").arg(name));
        action->setStatusTip(action->toolTip());
        // Each action captures its own port and uses owner as the message box parent.
        connect(action, &QAction::triggered, this,
                [this, port, owner] { ShowTerminal(port, owner); });
        actions << action;
    }
    auto* printer = new QAction(QStringLiteral("Printer Output"), owner);
    printer->setObjectName(QStringLiteral("showPrinterOutput"));
    printer->setToolTip(QStringLiteral("Show the text printed on LPT1"));
    printer->setStatusTip(printer->toolTip());
    connect(printer, &QAction::triggered, this, [this, owner] { ShowPrinterWindow(owner); });
    actions << printer;
    return actions;
}
