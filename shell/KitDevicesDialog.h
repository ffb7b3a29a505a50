#pragma once

#include "session/KitDeviceSettings.h"

#include <QDialog>

class KitDeviceHub;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

// "Kit Devices": where COM1, COM2, LPT1 and the beeper of the simulated kit
// go, and the kit profile (the chips on the ports). OK validates the choices
// that changed and saves them all, or names the bad path (or the profile
// file's bad line) and keeps the dialog open with nothing saved.
class KitDevicesDialog : public QDialog {
    Q_OBJECT
public:
    explicit KitDevicesDialog(KitDeviceHub& hub, QWidget* parent = nullptr);

    // Shows the dialog for the application's hub (Edit > Kit Devices).
    static void Run(QWidget* parent);

    // The choices as the dialog shows them now, and showing given choices.
    KitDeviceSettings Chosen() const;
    void Show(const KitDeviceSettings& settings);

    void accept() override;

private:
    struct SerialRow {
        QRadioButton* device;
        QComboBox* path;
        QRadioButton* terminal;
    };
    QWidget* MakeSerialGroup(int port);
    QWidget* MakePrinterGroup();
    QWidget* MakeBeeperGroup();
    QWidget* MakeProfileGroup();
    void BrowseProfile();
    void EditProfile();
    void UpdateEnabled();
    void BrowseFile();

    KitDeviceHub& hub_;
    SerialRow com_[KitDeviceSettings::PortCount]{};
    QRadioButton* lptFile_ = nullptr;
    QLineEdit* lptFilePath_ = nullptr;
    QRadioButton* lptDevice_ = nullptr;
    QComboBox* lptDevicePath_ = nullptr;
    QRadioButton* lptQueue_ = nullptr;
    QLineEdit* lptQueueName_ = nullptr;
    QRadioButton* lptWindow_ = nullptr;
    QRadioButton* beeperSound_ = nullptr;
    QLineEdit* beeperDevice_ = nullptr;
    QRadioButton* beeperSilence_ = nullptr;
    QCheckBox* interrupts_ = nullptr;
    QRadioButton* profileNone_ = nullptr;
    QRadioButton* profileTeaching_ = nullptr;
    QRadioButton* profileFile_ = nullptr;
    QLineEdit* profilePath_ = nullptr;
    QWidget* profileBrowse_ = nullptr;
    QWidget* profileEdit_ = nullptr;
    QWidget* browse_ = nullptr;
};
