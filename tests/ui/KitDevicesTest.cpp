/*
 * Tests the Kit Devices dialog and the KitDeviceSettings it edits. They cover the defaults it
 * shows and how choices are saved to an INI store, applied to an attached host and shown again by
 * a fresh hub. They also check that a bad choice is named in a warning while the store and the hub
 * stay unchanged. Stored entries are read back, falling back to defaults where they are missing or
 * unknown. Further tests cover the window actions for devices that are not chosen and the
 * middle-cut display of long paths. Each test works on its own HubFixture or temporary settings
 * file, and widgets are found by object name.
 */
#include "shell/KitDevicesDialog.h"

#include "KitDevicesTestSupport.h"
#include "UiTestSupport.h"
#include "core/PseudoTerminal.h"
#include "shell/PathEdit.h"
#include "simulator/KitDeviceHub.h"
#include "simulator/PrinterWindow.h"
#include "simulator/TerminalWindow.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using kitui::HubFixture;
using Serial = KitDeviceSettings::Serial;
using Printer = KitDeviceSettings::Printer;
using Beeper = KitDeviceSettings::Beeper;

namespace {
// Finds a child of the given type by object name; a missing widget is recorded as a nonfatal
// failure that names it, and null is returned.
template <typename W> W* Child(QWidget& dialog, const char* name) {
    W* w = dialog.findChild<W*>(QLatin1String(name));
    if (!w) ADD_FAILURE() << "no widget " << name;
    return w;
}

// Presses the dialog's Ok button, so the dialog's own Ok handling runs, with its checks and
// messages, as it does for a user.
void ClickOk(KitDevicesDialog& dialog) {
    Child<QDialogButtonBox>(dialog, "buttons")->button(QDialogButtonBox::Ok)->click();
}

// A listening socket file: it exists, but no open of it succeeds.
class SocketFile {
public:
    // Creates a Unix stream socket and binds it to path, which creates the socket file. The copy
    // keeps the last byte of sun_path zero from the value-initialised address, so a longer path is
    // cut short. Bound is true only when both the socket and the bind succeed.
    explicit SocketFile(const QString& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(),
                    std::min<std::size_t>(name.size(), sizeof address.sun_path - 1));
        bound_ =
            fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    // Closing the descriptor leaves the socket file in place, inside the test's temporary folder.
    ~SocketFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool Bound() const { return bound_; }

private:
    int fd_ = -1;
    bool bound_ = false;
};

// Loads a fresh KitDeviceSettings from the INI file, which shows exactly what was written there.
KitDeviceSettings Stored(const QString& file) {
    QSettings store(file, QSettings::IniFormat);
    return KitDeviceSettings::Load(store);
}
} // namespace

TEST(KitDevices, DialogShowsTheKitsDefaultsWhenNothingWasChosen) {
    HubFixture f;
    KitDevicesDialog dialog(f.hub);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Kit Devices"));
    // The serial ports answer through the built-in terminals; the host
    // devices stay filled in for a switch.
    EXPECT_TRUE(Child<QRadioButton>(dialog, "COM1Terminal")->isChecked());
    // The path stays filled in although its field is disabled, because the terminal option is
    // chosen.
    EXPECT_EQ(Child<QComboBox>(dialog, "COM1Path")->currentText(), QStringLiteral("/dev/ttyS0"));
    EXPECT_FALSE(Child<QComboBox>(dialog, "COM1Path")->isEnabled());
    EXPECT_TRUE(Child<QRadioButton>(dialog, "COM2Terminal")->isChecked());
    EXPECT_EQ(Child<QComboBox>(dialog, "COM2Path")->currentText(), QStringLiteral("/dev/ttyS1"));
    EXPECT_TRUE(Child<QRadioButton>(dialog, "LPT1File")->isChecked());
    EXPECT_EQ(Child<QLineEdit>(dialog, "LPT1FilePath")->text().toStdString(),
              LptPrinter::DefaultPath());
    EXPECT_TRUE(Child<QRadioButton>(dialog, "BeeperSound")->isChecked());
    EXPECT_EQ(Child<QLineEdit>(dialog, "BeeperDevice")->text(), QStringLiteral("default"));
    // Only the entry of the chosen option can be edited.
    EXPECT_FALSE(Child<QLineEdit>(dialog, "LPT1QueueName")->isEnabled());
    EXPECT_TRUE(Child<QLineEdit>(dialog, "LPT1FilePath")->isEnabled());

    // A host configured by the hub gets the same defaults.
    DefaultKitHost host;
    // COM1's path on the host is set to something else first; attaching to the hub must replace it
    // with the path of the hub's terminal for each port.
    host.SetSerialPath("COM1", "elsewhere");
    f.hub.Attach(&host);
    for (int port = 0; port < KitDeviceSettings::PortCount; ++port) {
        ASSERT_NE(f.hub.Terminal(port), nullptr);
        EXPECT_EQ(QString::fromStdString(host.SerialDevicePath(KitDeviceSettings::PortName(port))),
                  f.hub.Terminal(port)->DevicePath());
    }
    // The host's printer writes to the default file path.
    EXPECT_EQ(host.Printer().GetKind(), LptPrinter::Kind::Path);
    EXPECT_EQ(host.Printer().Destination(), LptPrinter::DefaultPath());
    f.hub.Detach(&host);
}

TEST(KitDevices, ChoicesMadeInTheDialogAreSavedAppliedAndShownAgain) {
    RecordingMessages messages;
    HubFixture f;
    // The pseudo terminal supplies a real slave device path, so the existence check on COM2's
    // device passes.
    PseudoTerminal line; // an existing serial device for COM2
    ASSERT_TRUE(line.Open()) << line.LastError();
    const QString lptFile = f.dir.filePath(QStringLiteral("lpt1.out"));
    DefaultKitHost host;
    f.hub.Attach(&host);

    KitDevicesDialog dialog(f.hub);
    Child<QRadioButton>(dialog, "COM1Terminal")->click();
    Child<QRadioButton>(dialog, "COM2Device")->click();
    Child<QComboBox>(dialog, "COM2Path")->setCurrentText(QString::fromStdString(line.SlavePath()));
    Child<QLineEdit>(dialog, "LPT1FilePath")->setText(lptFile);
    Child<QRadioButton>(dialog, "BeeperSilence")->click();
    EXPECT_FALSE(Child<QComboBox>(dialog, "COM1Path")->isEnabled());
    ClickOk(dialog);
    // An empty list means the Ok press raised no warning.
    ASSERT_TRUE(messages.shown.empty()) << messages.shown[0].text.toStdString();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    const KitDeviceSettings chosen = dialog.Chosen();
    EXPECT_EQ(chosen.com[0].kind, Serial::Kind::Terminal);
    EXPECT_EQ(chosen.beeper.kind, Beeper::Kind::Silence);
    // The store must hold exactly what the dialog reports as chosen.
    EXPECT_TRUE(Stored(f.settingsFile) == chosen);

    // Applied at once to the attached host: its next system call uses them.
    ASSERT_NE(f.hub.Terminal(0), nullptr);
    // No terminal exists for COM2 once it is a host device.
    EXPECT_EQ(f.hub.Terminal(1), nullptr);
    EXPECT_EQ(QString::fromStdString(host.SerialDevicePath("COM1")),
              f.hub.Terminal(0)->DevicePath());
    EXPECT_EQ(host.SerialDevicePath("COM2"), line.SlavePath());
    // The printed text goes to the chosen LPT1 file, and the wait polls until the file has grown
    // to the size that is checked.
    host.Print("x\n");
    EXPECT_EQ(WaitFor([&] { return QFile(lptFile).size() == 3; }), true);

    // Another hub on the same store shows the same choices.
    KitDeviceHub reopened(f.settingsFile);
    KitDevicesDialog again(reopened);
    EXPECT_TRUE(again.Chosen() == chosen);
    EXPECT_TRUE(Child<QRadioButton>(again, "COM1Terminal")->isChecked());
    EXPECT_EQ(Child<QComboBox>(again, "COM2Path")->currentText().toStdString(), line.SlavePath());

    // Restore Defaults puts the kit's defaults back into the dialog.
    Child<QDialogButtonBox>(again, "buttons")->button(QDialogButtonBox::RestoreDefaults)->click();
    // Restore Defaults resets the dialog's fields, so Chosen then equals the defaults.
    EXPECT_TRUE(again.Chosen() == KitDeviceSettings::Defaults());
    f.hub.Detach(&host);
}

TEST(KitDevices, BadChoiceIsNamedAndNothingIsSavedOrApplied) {
    QTemporaryDir scratch;
    const QString socketPath = scratch.filePath(QStringLiteral("sock"));
    // The socket file exists, so the existence check passes and the error comes from the attempt
    // to open it.
    SocketFile socket(socketPath);
    ASSERT_TRUE(socket.Bound());
    const QString missingFolderFile = scratch.filePath(QStringLiteral("none/lpt1.txt"));

    // Each case has a label for the trace, a step that sets one bad option and the start of the
    // expected warning. For the socket the system's error text follows the colon, which is why the
    // check uses startsWith.
    const struct {
        const char* what;
        std::function<void(KitDevicesDialog&)> choose;
        QString message;
    } cases[] = {
        {"missing COM2 device",
         [](KitDevicesDialog& d) {
             Child<QRadioButton>(d, "COM2Device")->click();
             Child<QComboBox>(d, "COM2Path")->setCurrentText(QStringLiteral("/dev/orvanta-no-tty"));
         },
         QStringLiteral("COM2: the device \"/dev/orvanta-no-tty\" does not exist.")},
        {"empty COM1 device",
         [](KitDevicesDialog& d) {
             Child<QRadioButton>(d, "COM1Device")->click();
             Child<QComboBox>(d, "COM1Path")->setCurrentText(QString());
         },
         QStringLiteral("COM1: no device was given.")},
        {"relative COM1 device",
         [](KitDevicesDialog& d) {
             Child<QRadioButton>(d, "COM1Device")->click();
             Child<QComboBox>(d, "COM1Path")->setCurrentText(QStringLiteral("ttyS0"));
         },
         QStringLiteral("COM1: \"ttyS0\" is not an absolute path.")},
        {"COM1 device that cannot be opened",
         [&](KitDevicesDialog& d) {
             Child<QRadioButton>(d, "COM1Device")->click();
             Child<QComboBox>(d, "COM1Path")->setCurrentText(socketPath);
         },
         QStringLiteral("COM1: the device \"%1\" cannot be opened: ").arg(socketPath)},
        {"LPT1 file in a missing folder",
         [&](KitDevicesDialog& d) {
             Child<QRadioButton>(d, "LPT1File")->click();
             Child<QLineEdit>(d, "LPT1FilePath")->setText(missingFolderFile);
         },
         QStringLiteral("LPT1: the folder of \"%1\" does not exist.").arg(missingFolderFile)},
        {"LPT1 file that is a folder",
         [&](KitDevicesDialog& d) {
             Child<QRadioButton>(d, "LPT1File")->click();
             Child<QLineEdit>(d, "LPT1FilePath")->setText(scratch.path());
         },
         QStringLiteral("LPT1: \"%1\" is a folder.").arg(scratch.path())},
        {"missing LPT1 device",
         [](KitDevicesDialog& d) {
             Child<QRadioButton>(d, "LPT1Device")->click();
             Child<QComboBox>(d, "LPT1DevicePath")
                 ->setCurrentText(QStringLiteral("/dev/orvanta-no-lp"));
         },
         QStringLiteral("LPT1: the device \"/dev/orvanta-no-lp\" does not exist.")},
        {"print queue name that reads as an option",
         [](KitDevicesDialog& d) {
             Child<QRadioButton>(d, "LPT1Queue")->click();
             Child<QLineEdit>(d, "LPT1QueueName")->setText(QStringLiteral("-oraw"));
         },
         QStringLiteral("LPT1: \"-oraw\" is not a valid print queue name.")},
        {"empty sound device",
         [](KitDevicesDialog& d) { Child<QLineEdit>(d, "BeeperDevice")->setText(QString()); },
         QStringLiteral("Beeper: no sound device was given.")},
    };
    // Each case gets its own message recorder, hub, settings file and dialog, so no case sees what
    // another left behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingMessages messages;
        HubFixture f;
        KitDevicesDialog dialog(f.hub);
        // The dialog is shown so that isVisible can confirm it stays open after the failed Ok.
        dialog.show();
        // A good change next to the bad one (unless the case takes the same
        // device back) must not be saved or applied either.
        Child<QRadioButton>(dialog, "LPT1Window")->click();
        c.choose(dialog);
        ClickOk(dialog);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].caption, QStringLiteral("Kit Devices"));
        EXPECT_EQ(messages.shown[0].icon, QMessageBox::Warning);
        EXPECT_TRUE(messages.shown[0].text.startsWith(c.message))
            << messages.shown[0].text.toStdString();
        EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open for a correction";
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        // A settings file that does not exist proves nothing was saved. The hub still holding the
        // defaults and no printer window existing prove that the LPT1Window choice was not
        // applied.
        EXPECT_FALSE(QFile::exists(f.settingsFile)) << "something was saved";
        EXPECT_TRUE(f.hub.Settings() == KitDeviceSettings::Defaults());
        EXPECT_EQ(f.hub.GetPrinterWindow(), nullptr);
    }
}

TEST(KitDevices, ChoicesLeftAsTheyWereAreNotQuestionedAgain) {
    HubFixture f;
    KitDeviceSettings stored = KitDeviceSettings::Defaults();
    stored.com[0].kind = Serial::Kind::HostDevice;
    stored.com[0].path = QStringLiteral("/dev/orvanta-unplugged");
    stored.lpt1.kind = Printer::Kind::Device;
    stored.lpt1.device = QStringLiteral("/dev/orvanta-no-lp");
    {
        QSettings store(f.settingsFile, QSettings::IniFormat);
        ASSERT_TRUE(stored.Save(store));
    }
    // The hub loads choices that name devices which do not exist.
    KitDeviceHub hub(f.settingsFile);
    EXPECT_TRUE(hub.Settings() == stored);

    RecordingMessages messages;
    KitDevicesDialog dialog(hub);
    // Only the beeper changes, and Ok succeeds although COM1 and LPT1 name missing devices, since
    // entries left as they were raise no warning.
    Child<QRadioButton>(dialog, "BeeperSilence")->click();
    ClickOk(dialog);
    EXPECT_TRUE(messages.shown.empty()) << messages.shown[0].text.toStdString();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Stored(f.settingsFile).beeper.kind, Beeper::Kind::Silence);

    // The same unplugged device chosen anew for the other port is questioned.
    KitDeviceSettings changed = hub.Settings();
    // COM2 now takes COM1's unplugged device, so it differs from the hub's settings and Validate
    // against those settings questions it.
    changed.com[1] = stored.com[0];
    EXPECT_EQ(changed.Validate(hub.Settings()),
              QStringLiteral("COM2: the device \"/dev/orvanta-unplugged\" does not exist."));
    // ValidateAll checks every entry, changed or not, so the unplugged devices stored earlier are
    // reported too.
    EXPECT_FALSE(changed.ValidateAll().isEmpty());
}

TEST(KitDevices, StoredSerialChoicesKeepWhatTheySay) {
    const struct {
        const char* what;
        // The pairs are written into the store before Load; an empty list stands for a store with
        // nothing saved.
        QStringList keyValues; // key, value, key, value ...
        Serial::Kind kind;
        QString path;
    } cases[] = {
        {"fresh profile", {}, Serial::Kind::Terminal, QStringLiteral("/dev/ttyS0")},
        {"device chosen",
         {QStringLiteral("KitDevices/COM1/Kind"), QStringLiteral("device"),
          QStringLiteral("KitDevices/COM1/Path"), QStringLiteral("/dev/ttyS0")},
         Serial::Kind::HostDevice,
         QStringLiteral("/dev/ttyS0")},
        {"path without a kind",
         {QStringLiteral("KitDevices/COM1/Path"), QStringLiteral("/dev/ttyUSB0")},
         Serial::Kind::HostDevice,
         QStringLiteral("/dev/ttyUSB0")},
        {"terminal chosen",
         {QStringLiteral("KitDevices/COM1/Kind"), QStringLiteral("terminal")},
         Serial::Kind::Terminal,
         QStringLiteral("/dev/ttyS0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        QSettings store(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        // The i + 1 bound skips a key that has no value after it.
        for (int i = 0; i + 1 < c.keyValues.size(); i += 2)
            store.setValue(c.keyValues[i], c.keyValues[i + 1]);
        const KitDeviceSettings s = KitDeviceSettings::Load(store);
        EXPECT_EQ(s.com[0].kind, c.kind);
        EXPECT_EQ(s.com[0].path, c.path);
        // COM2 has nothing stored in every case, so it keeps the terminal default.
        EXPECT_EQ(s.com[1].kind, Serial::Kind::Terminal);
    }
}

TEST(KitDevices, UnreadableStoredEntriesFallBackToTheirDefaults) {
    HubFixture f;
    {
        QSettings store(f.settingsFile, QSettings::IniFormat);
        // "modem" is not a kind the checks expect; with a path stored, COM1 ends up as a host
        // device, as in the case with a path and no kind.
        store.setValue(QStringLiteral("KitDevices/COM1/Kind"), QStringLiteral("modem"));
        store.setValue(QStringLiteral("KitDevices/COM1/Path"), QStringLiteral("/dev/ttyUSB3"));
        store.setValue(QStringLiteral("KitDevices/LPT1/Kind"), QStringLiteral("window"));
    }
    QSettings store(f.settingsFile, QSettings::IniFormat);
    const KitDeviceSettings s = KitDeviceSettings::Load(store);
    EXPECT_EQ(s.com[0].kind, Serial::Kind::HostDevice);
    EXPECT_EQ(s.com[0].path, QStringLiteral("/dev/ttyUSB3"));
    // LPT1 reads its stored kind, while its file path, never stored, keeps the default.
    EXPECT_EQ(s.lpt1.kind, Printer::Kind::Window);
    EXPECT_EQ(s.lpt1.file.toStdString(), LptPrinter::DefaultPath());
    EXPECT_TRUE(s.com[1] == KitDeviceSettings::Defaults().com[1]);
}

TEST(KitDevices, OpeningATerminalOrPrinterThatIsNotChosenSaysWhereTheDeviceGoes) {
    RecordingMessages messages;
    QTemporaryDir dir;
    const QString settingsFile = dir.filePath(QStringLiteral("settings.ini"));
    {
        QSettings store(settingsFile, QSettings::IniFormat);
        KitDeviceSettings devices = KitDeviceSettings::Defaults();
        // Both serial ports are saved as host devices, so neither has a terminal to open.
        devices.com[0].kind = devices.com[1].kind = Serial::Kind::HostDevice;
        ASSERT_TRUE(devices.Save(store));
    }
    KitDeviceHub hub(settingsFile);
    // Through the actions another window puts on its toolbar.
    QWidget owner;
    // Three actions are made for another window; index 1 opens COM2's terminal and index 2 the
    // printer window.
    const QList<QAction*> actions = hub.MakeWindowActions(&owner);
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[1]->text(), QStringLiteral("COM2 Terminal"));
    actions[1]->trigger();
    actions[2]->trigger();
    // Each action for a device that is not chosen shows one message naming where the device goes
    // instead.
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_TRUE(messages.shown[0].text.contains(
        QStringLiteral("COM2 is connected to the host device \"/dev/ttyS1\"")))
        << messages.shown[0].text.toStdString();
    EXPECT_TRUE(messages.shown[1].text.contains(QString::fromStdString(LptPrinter::DefaultPath())))
        << messages.shown[1].text.toStdString();

    KitDeviceSettings s = hub.Settings();
    s.com[1].kind = Serial::Kind::Terminal;
    s.lpt1.kind = Printer::Kind::Window;
    QString error;
    // Once COM2 is a terminal and LPT1 a window, the same actions show those windows.
    ASSERT_TRUE(hub.Change(s, &error)) << error.toStdString();
    actions[1]->trigger();
    EXPECT_TRUE(hub.Terminal(1)->isVisible());
    actions[2]->trigger();
    EXPECT_TRUE(hub.GetPrinterWindow()->isVisible());
    // ShowTerminal refuses COM1, which is still a host device, and shows one more message, the
    // third.
    EXPECT_FALSE(hub.ShowTerminal(0, nullptr)) << "COM1 is still a host device";
    EXPECT_EQ(messages.shown.size(), 3u);
}

// A path wider than its field is shown cut in the middle, its start and file
// name in view, and whole in the tooltip; the value itself stays whole.
TEST(KitDevices, LongPathsAreCutInTheMiddleWithTheWholePathInTheTooltip) {
    HubFixture f;
    KitDevicesDialog dialog(f.hub);
    dialog.show();
    // The 80 'd' characters make the path wider than any of the fields.
    const QString longPath = QStringLiteral("/home/student/") + QString(80, QLatin1Char('d')) +
                             QStringLiteral("/share/Orvanta/lpt1.txt");
    std::vector<PathEdit*> fields;
    fields.push_back(Child<PathEdit>(dialog, "LPT1FilePath"));
    // The combo boxes' line edits are PathEdits as well, so all four fields are checked alike.
    for (const char* combo : {"LPT1DevicePath", "COM1Path", "COM2Path"})
        fields.push_back(qobject_cast<PathEdit*>(Child<QComboBox>(dialog, combo)->lineEdit()));
    for (PathEdit* field : fields) {
        ASSERT_NE(field, nullptr);
        SCOPED_TRACE(field->parentWidget()->objectName().toStdString());
        field->setText(longPath);
        // The field loses focus because the cut form shows only when the field is not being
        // edited.
        field->clearFocus();
        const QString shown = field->ShownText();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("/home/"))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QStringLiteral("lpt1.txt"))) << shown.toStdString();
        // U+2026, the horizontal ellipsis, marks where the middle was cut.
        EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
        // The cut text fits within the width of the field.
        EXPECT_LE(field->fontMetrics().horizontalAdvance(shown), field->width());
        EXPECT_EQ(field->toolTip(), longPath);
        EXPECT_EQ(field->text(), longPath);
        // A short path shows as it is.
        field->setText(QStringLiteral("/dev/lp0"));
        EXPECT_EQ(field->ShownText(), QStringLiteral("/dev/lp0"));
    }
    // The last text set in the LPT1DevicePath combo is what Chosen reports.
    EXPECT_EQ(dialog.Chosen().lpt1.device, QStringLiteral("/dev/lp0"));

    // While it is edited the whole path shows.
    PathEdit* file = fields.front();
    file->setText(longPath);
    // The dialog must be the active window for setFocus to give the field focus; while it has
    // focus the whole path shows.
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    file->setFocus();
    ASSERT_TRUE(file->hasFocus());
    EXPECT_EQ(file->ShownText(), longPath);
}
