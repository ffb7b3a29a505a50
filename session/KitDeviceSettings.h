#pragma once

#include "core/Kit.h"
#include "core/LptPrinter.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

class DefaultKitHost;
class QSettings;

// Where the kit's devices go: COM1 and COM2, the printer LPT1 and the beeper.
// The one place for their setting keys and defaults in the settings store.
struct KitDeviceSettings {
    struct Serial {
        enum class Kind { HostDevice, Terminal };
        Kind kind = Kind::HostDevice;
        QString path; // host device, for HostDevice
        bool operator==(const Serial&) const = default;
    };
    struct Printer {
        enum class Kind { File, Device, PrintQueue, Window };
        Kind kind = Kind::File;
        QString file;   // for File
        QString device; // for Device
        QString queue;  // for PrintQueue; empty: lp's default destination
        bool operator==(const Printer&) const = default;
    };
    struct Beeper {
        enum class Kind { Sound, Silence };
        Kind kind = Kind::Sound;
        QString device; // ALSA playback device, for Sound
        bool operator==(const Beeper&) const = default;
    };

    static constexpr int PortCount = 2; // COM1, COM2
    static const char* PortName(int port) { return port == 0 ? "COM1" : "COM2"; }

    Serial com[PortCount];
    Printer lpt1;
    Beeper beeper;
    // The processor's interrupts (TRAP, RST 7.5/6.5/5.5, INTR, EI/DI,
    // SIM/RIM); off, those instructions change nothing.
    bool interrupts = false;
    // The kit profile: "none" (the system calls only), "teaching", or the
    // absolute path of a profile file.
    QString profile = QString::fromLatin1(NoProfile);

    static constexpr const char* NoProfile = "none";
    static constexpr const char* TeachingProfile = "teaching";

    bool operator==(const KitDeviceSettings&) const = default;

    // What the kit uses when nothing was chosen: the built-in terminals for
    // COM1 and COM2 (with /dev/ttyS0 and /dev/ttyS1 as their device paths),
    // LptPrinter::DefaultPath() and the ALSA device "default".
    static KitDeviceSettings Defaults();

    // Missing or unreadable entries take their defaults.
    static KitDeviceSettings Load(QSettings& store);
    // The Interrupts setting as the application's store holds it.
    static bool InterruptsOn();
    // Writes every entry and flushes the store; false when the store could
    // not be written.
    bool Save(QSettings& store) const;

    // Checks every choice that differs from previous (choices the user left as
    // they were are not questioned again, so an absent default device does not
    // block other changes). Empty when all is well, else a message that names
    // the first bad path or name.
    QString Validate(const KitDeviceSettings& previous) const;
    // Validate against settings with nothing in common: every choice checked.
    QString ValidateAll() const;

    // Reads the profile chosen: true with loaded set, or false with problem
    // set to the loader's "FILE:LINE: what" (or why there is no file).
    bool LoadProfile(KitProfile& loaded, QString& problem) const;

    // Host serial devices that exist now: /dev/ttyS*, /dev/ttyUSB*,
    // /dev/ttyACM*, in natural order.
    static QStringList SerialCandidates();
    // Host printer devices that exist now: /dev/lp*, /dev/usb/lp*.
    static QStringList PrinterCandidates();

    // The endpoints inside the IDE that the built-in choices lead to.
    struct Endpoints {
        std::string terminalPath[PortCount]; // program side of each port's terminal
        std::optional<LptPrinter> window;    // the printer output window's printer
    };
    // Sets the host's serial paths, printer and beeper. The host's setters are
    // locked, so this may run while a program runs: the next system call uses
    // the new devices. A built-in choice whose endpoint is missing leaves the
    // port without a device (its open fails) or prints to the default file.
    void ApplyTo(DefaultKitHost& host, const Endpoints& endpoints) const;
};

class QWidget;

// Placement of the kit's device windows (LED display, terminals, printer
// window) in the settings store, by window name ("Led", "TerminalCOM1", ...).
namespace KitWindowPlacement {
// Applies the saved placement; false when there is none.
bool Restore(QWidget* window, const QString& name);
void Save(const QWidget* window, const QString& name);
} // namespace KitWindowPlacement
