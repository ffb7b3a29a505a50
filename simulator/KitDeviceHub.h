#pragma once

#include "session/KitDeviceSettings.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class PrinterWindow;
class TerminalWindow;
class DefaultKitHost;
class QAction;
class QSettings;
class QWidget;

// The kit devices of the whole IDE: the device settings, the built-in
// terminals of COM1 and COM2 and the printer output window, and the kit hosts
// of the open simulator windows, which it keeps configured.
//
// One hub serves the application (Instance); tests make their own on a
// settings file of their own. Window thread only. The hosts' setters are
// locked, so a change reaches a running program at its next system call.
class KitDeviceHub : public QObject {
    Q_OBJECT
public:
    // settingsFile empty: the application's settings store.
    explicit KitDeviceHub(const QString& settingsFile = {}, QObject* parent = nullptr);
    ~KitDeviceHub() override;

    // The application's hub, made on first use.
    static KitDeviceHub& Instance();

    const KitDeviceSettings& Settings() const { return settings_; }
    // The kit profile in use, as read when it was chosen (a document's kit
    // takes it when its simulator window opens). A file that could not be
    // read at start leaves "none" in use and says why in ProfileProblem.
    const KitProfile& Profile() const { return profile_; }
    const QString& ProfileProblem() const { return profileProblem_; }
    std::unique_ptr<QSettings> Store() const;

    // Validates the choices that changed, saves them and applies them. False
    // with error set (naming the bad path) when they do not validate or the
    // store cannot be written; then nothing was saved or applied. The
    // profile file is read again; a newly chosen one that does not read is
    // refused with the loader's "FILE:LINE: what", an unchanged one keeps
    // the profile read before.
    bool Change(const KitDeviceSettings& settings, QString* error);

    // Configures host now and after every change until Detach. The host must
    // be detached before it is destroyed.
    void Attach(DefaultKitHost* host);
    void Detach(DefaultKitHost* host);

    // The terminal of port 0 (COM1) or 1 (COM2); nullptr unless that port is
    // set to the built-in terminal.
    TerminalWindow* Terminal(int port) const;
    // The printer output window; nullptr until LPT1 was set to it.
    PrinterWindow* GetPrinterWindow() const;

    // Shows and raises the port's terminal or the printer window. When the
    // device is not set to it, says where it goes instead (message box) and
    // returns false.
    bool ShowTerminal(int port, QWidget* parent);
    bool ShowPrinterWindow(QWidget* parent);

    // Actions that open the device windows from another window (the
    // simulator window's toolbar): "COM1 Terminal", "COM2 Terminal" and
    // "Printer Output", owned by owner, object names "showTerminalCOM1",
    // "showTerminalCOM2" and "showPrinterOutput".
    QList<QAction*> MakeWindowActions(QWidget* owner);

    // The endpoints the settings lead to now.
    KitDeviceSettings::Endpoints Endpoints() const;

signals:
    // After the settings changed and were applied.
    void SettingsChanged();

private:
    void Apply();

    QString settingsFile_;
    KitDeviceSettings settings_;
    KitProfile profile_;
    QString profileProblem_;
    std::unique_ptr<TerminalWindow> terminals_[KitDeviceSettings::PortCount];
    std::unique_ptr<PrinterWindow> printer_;
    std::vector<DefaultKitHost*> hosts_;
};
