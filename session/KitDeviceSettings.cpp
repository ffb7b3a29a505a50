/*
 * Reads, writes, checks and applies the kit's device settings: serial ports, the LPT1 printer, the
 * beeper, an interrupts flag and a kit profile. Load starts from Defaults and overrides each value
 * found in the "KitDevices" settings group, where kinds are stored as words, and Save writes
 * everything back and syncs. Validate rechecks only entries that differ from earlier settings, and
 * ValidateAll checks every entry in use; both return the first problem as text, or an empty
 * string. ApplyTo hands the chosen endpoints to a DefaultKitHost. KitWindowPlacement keeps window
 * geometry under the same group.
 */
#include "session/KitDeviceSettings.h"

#include "core/DefaultKitHost.h"
#include "diag/Diagnostic.h"
#include "session/ScreenFit.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Setting keys. Kinds are stored as words so the store stays readable.
namespace Key {
constexpr const char* Group = "KitDevices";
constexpr const char* Kind = "Kind";
constexpr const char* Path = "Path";
constexpr const char* File = "File";
constexpr const char* Device = "Device";
constexpr const char* Queue = "Queue";
constexpr const char* Lpt1 = "LPT1";
constexpr const char* Beeper = "Beeper";
constexpr const char* Interrupts = "Interrupts";
constexpr const char* Profile = "Profile";
} // namespace Key

using Serial = KitDeviceSettings::Serial;
using Printer = KitDeviceSettings::Printer;
using Beeper = KitDeviceSettings::Beeper;

// Pairs an enum value with the word stored for it in the settings.
template <typename E> struct Word {
    E kind;
    const char* word;
};
constexpr Word<Serial::Kind> SerialWords[] = {{Serial::Kind::HostDevice, "device"},
                                              {Serial::Kind::Terminal, "terminal"}};
constexpr Word<Printer::Kind> PrinterWords[] = {{Printer::Kind::File, "file"},
                                                {Printer::Kind::Device, "device"},
                                                {Printer::Kind::PrintQueue, "queue"},
                                                {Printer::Kind::Window, "window"}};
constexpr Word<Beeper::Kind> BeeperWords[] = {{Beeper::Kind::Sound, "sound"},
                                              {Beeper::Kind::Silence, "silence"}};

// A kind missing from the table falls back to the first entry's word, so Save always writes a word
// that Load can read back.
template <typename E, std::size_t N> QString ToWord(const Word<E> (&words)[N], E kind) {
    for (const auto& w : words)
        if (w.kind == kind) return QString::fromLatin1(w.word);
    return QString::fromLatin1(words[0].word);
}

// Matching is exact and case-sensitive. A missing key reads as an empty string, and that or any
// unknown word (for example "Terminal" with a capital) yields fallback.
template <typename E, std::size_t N>
E FromWord(const Word<E> (&words)[N], const QVariant& value, E fallback) {
    const QString text = value.toString();
    for (const auto& w : words)
        if (text == QLatin1String(w.word)) return w.kind;
    return fallback;
}

// Only a missing or non-string value gives fallback; a stored empty string comes back empty.
QString ReadString(QSettings& store, const char* key, const QString& fallback) {
    const QVariant v = store.value(QLatin1String(key));
    return v.isValid() && v.canConvert<QString>() ? v.toString() : fallback;
}

QString SystemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString Quoted(const QString& path) {
    return QLatin1Char('"') + path + QLatin1Char('"');
}

// Empty when path names something that opens with flags; the reason otherwise.
QString OpenProblem(const QString& path, int flags) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), flags | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return SystemText(errno);
    ::close(fd);
    return {};
}

// Checks run in a fixed order (empty, relative, missing, folder, not openable) and the first
// failure is reported, such as: LPT1: the device "/dev/lp0" does not exist.
QString CheckDevice(const QString& who, const QString& what, const QString& path, int flags) {
    if (path.trimmed().isEmpty()) return QStringLiteral("%1: no %2 was given.").arg(who, what);
    if (!QDir::isAbsolutePath(path))
        return QStringLiteral("%1: %2 is not an absolute path.").arg(who, Quoted(path));
    const QFileInfo info(path);
    // A dangling symlink does not count as missing here; it goes on to the open, which reports
    // errno's reason.
    if (!info.exists() && !info.isSymLink())
        return QStringLiteral("%1: the %2 %3 does not exist.").arg(who, what, Quoted(path));
    if (info.isDir()) return QStringLiteral("%1: %2 is a folder.").arg(who, Quoted(path));
    if (const QString why = OpenProblem(path, flags); !why.isEmpty())
        return QStringLiteral("%1: the %2 %3 cannot be opened: %4.")
            .arg(who, what, Quoted(path), why);
    return {};
}

// An existing file must open for appending. A new file needs an existing folder that the user can
// write to and search, except for the default path.
QString CheckPrinterFile(const QString& path) {
    const QString who = QStringLiteral("LPT1");
    if (path.trimmed().isEmpty()) return QStringLiteral("LPT1: no file was given.");
    if (!QDir::isAbsolutePath(path))
        return QStringLiteral("LPT1: %1 is not an absolute path.").arg(Quoted(path));
    const QFileInfo info(path);
    if (info.exists()) return CheckDevice(who, QStringLiteral("file"), path, O_WRONLY | O_APPEND);
    // A file that does not exist yet is created by the first print, so its
    // folder must take it. The default file's folder is created on demand.
    if (path == QString::fromStdString(LptPrinter::DefaultPath())) return {};
    // The parent folder of the path, so "/tmp/out/lpt.txt" gives "/tmp/out".
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("LPT1: the folder of %1 does not exist.").arg(Quoted(path));
    // access reports the reason through errno, which SystemText turns into text.
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return QStringLiteral("LPT1: the file %1 cannot be created: %2.")
            .arg(Quoted(path), SystemText(errno));
    return {};
}

// Refuses whitespace, '/', '#', control characters and a leading '-'. For example, "office 2" and
// "-d" are both rejected before lp's presence is checked.
QString CheckPrintQueue(const QString& queue) {
    // lp is started without a shell; still, a name that lp could read as an
    // option or that no print system accepts is refused here.
    for (const QChar ch : queue)
        if (ch.isSpace() || ch == QLatin1Char('/') || ch == QLatin1Char('#') || ch.unicode() < 0x20)
            return QStringLiteral("LPT1: %1 is not a valid print queue name.").arg(Quoted(queue));
    if (queue.startsWith(QLatin1Char('-')))
        return QStringLiteral("LPT1: %1 is not a valid print queue name.").arg(Quoted(queue));
    // findExecutable searches PATH, so the check fails when lp is installed but not on PATH.
    if (QStandardPaths::findExecutable(QStringLiteral("lp")).isEmpty())
        return QStringLiteral(
            "LPT1: the print command \"lp\" was not found; install a print system "
            "client or choose another destination.");
    return {};
}

// Only a host-device port is checked, and it must open read-write. A terminal port needs nothing.
// A port equal to before is skipped, and a null before forces the check.
QString CheckSerial(int port, const Serial& now, const Serial* before) {
    if (now.kind != Serial::Kind::HostDevice) return {};
    if (before && *before == now) return {};
    return CheckDevice(QString::fromLatin1(KitDeviceSettings::PortName(port)),
                       QStringLiteral("device"), now.path, O_RDWR);
}

// A change of kind always triggers a check, even when the new kind's entry is unchanged. For the
// same kind, only the entry that kind uses is compared, so editing the unused device path while
// printing to a file checks nothing.
QString CheckPrinter(const Printer& now, const Printer* before) {
    if (before && before->kind == now.kind) {
        // Only the entry in use counts as changed.
        switch (now.kind) {
        case Printer::Kind::File:
            if (before->file == now.file) return {};
            break;
        case Printer::Kind::Device:
            if (before->device == now.device) return {};
            break;
        case Printer::Kind::PrintQueue:
            if (before->queue == now.queue) return {};
            break;
        case Printer::Kind::Window:
            return {};
        }
    }
    switch (now.kind) {
    case Printer::Kind::File:
        return CheckPrinterFile(now.file);
    case Printer::Kind::Device:
        return CheckDevice(QStringLiteral("LPT1"), QStringLiteral("device"), now.device, O_WRONLY);
    case Printer::Kind::PrintQueue:
        return CheckPrintQueue(now.queue);
    case Printer::Kind::Window:
        return {};
    }
    // Reached only for a kind value outside the listed ones.
    return {};
}

// Only emptiness is checked; the sound device is never opened here, and Silence accepts any device
// text.
QString CheckBeeper(const Beeper& now) {
    if (now.kind == Beeper::Kind::Sound && now.device.trimmed().isEmpty())
        return QStringLiteral("Beeper: no sound device was given.");
    return {};
}

// Sorts /dev/ttyS10 after /dev/ttyS9.
QStringList ExistingDevices(const QString& folder, const QStringList& patterns) {
    // QDir::System is needed to list device nodes, which are not regular files. A missing folder
    // gives an empty list.
    QStringList found;
    for (const QString& name :
         QDir(folder).entryList(patterns, QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        found << QDir(folder).filePath(name);
    // Numeric collation compares digit runs as numbers, where a plain string sort would put ttyS10
    // before ttyS2.
    QCollator collator;
    collator.setNumericMode(true);
    std::sort(found.begin(), found.end(), collator);
    return found;
}
} // namespace

KitDeviceSettings KitDeviceSettings::Defaults() {
    // Members not set here, such as the print queue, interrupts and profile, keep the struct's own
    // initial values.
    KitDeviceSettings s;
    // A port nothing answers would leave a first serial program waiting
    // forever; the terminal answers. The device paths stay ready for a
    // switch to a real port.
    s.com[0].kind = s.com[1].kind = Serial::Kind::Terminal;
    s.com[0].path = QString::fromLatin1(DefaultKitHost::DefaultCom1);
    s.com[1].path = QString::fromLatin1(DefaultKitHost::DefaultCom2);
    s.lpt1.kind = Printer::Kind::File;
    s.lpt1.file = QString::fromStdString(LptPrinter::DefaultPath());
    s.lpt1.device = QStringLiteral("/dev/lp0");
    s.beeper.kind = Beeper::Kind::Sound;
    s.beeper.device = QString::fromLatin1(DefaultKitHost::DefaultToneDevice);
    return s;
}

// Each value that is missing or unreadable keeps its default. beginGroup and endGroup must stay
// paired, because the keys nest as KitDevices/<port>/Kind and similar.
KitDeviceSettings KitDeviceSettings::Load(QSettings& store) {
    const KitDeviceSettings d = Defaults();
    KitDeviceSettings s = d;
    store.beginGroup(QLatin1String(Key::Group));
    for (int port = 0; port < PortCount; ++port) {
        store.beginGroup(QLatin1String(PortName(port)));
        // A device path stored without a kind was meant as a device.
        const Serial::Kind fallback =
            store.contains(QLatin1String(Key::Path)) ? Serial::Kind::HostDevice : d.com[port].kind;
        s.com[port].kind = FromWord(SerialWords, store.value(QLatin1String(Key::Kind)), fallback);
        s.com[port].path = ReadString(store, Key::Path, d.com[port].path);
        store.endGroup();
    }
    store.beginGroup(QLatin1String(Key::Lpt1));
    s.lpt1.kind = FromWord(PrinterWords, store.value(QLatin1String(Key::Kind)), d.lpt1.kind);
    s.lpt1.file = ReadString(store, Key::File, d.lpt1.file);
    s.lpt1.device = ReadString(store, Key::Device, d.lpt1.device);
    s.lpt1.queue = ReadString(store, Key::Queue, d.lpt1.queue);
    store.endGroup();
    store.beginGroup(QLatin1String(Key::Beeper));
    s.beeper.kind = FromWord(BeeperWords, store.value(QLatin1String(Key::Kind)), d.beeper.kind);
    s.beeper.device = ReadString(store, Key::Device, d.beeper.device);
    store.endGroup();
    s.interrupts = store.value(QLatin1String(Key::Interrupts), d.interrupts).toBool();
    s.profile = ReadString(store, Key::Profile, d.profile);
    store.endGroup();
    return s;
}

// Reads the one key straight from the default QSettings without a full Load; a missing key reads
// as false.
bool KitDeviceSettings::InterruptsOn() {
    QSettings store;
    return store
        .value(QLatin1String(Key::Group) + QLatin1Char('/') + QLatin1String(Key::Interrupts))
        .toBool();
}

// Every entry is written, including those the current kind doesn't use, so switching kind back
// brings the old path, file or queue back. sync followed by status reports a failed write as
// false.
bool KitDeviceSettings::Save(QSettings& store) const {
    store.beginGroup(QLatin1String(Key::Group));
    for (int port = 0; port < PortCount; ++port) {
        store.beginGroup(QLatin1String(PortName(port)));
        store.setValue(QLatin1String(Key::Kind), ToWord(SerialWords, com[port].kind));
        store.setValue(QLatin1String(Key::Path), com[port].path);
        store.endGroup();
    }
    store.beginGroup(QLatin1String(Key::Lpt1));
    store.setValue(QLatin1String(Key::Kind), ToWord(PrinterWords, lpt1.kind));
    store.setValue(QLatin1String(Key::File), lpt1.file);
    store.setValue(QLatin1String(Key::Device), lpt1.device);
    store.setValue(QLatin1String(Key::Queue), lpt1.queue);
    store.endGroup();
    store.beginGroup(QLatin1String(Key::Beeper));
    store.setValue(QLatin1String(Key::Kind), ToWord(BeeperWords, beeper.kind));
    store.setValue(QLatin1String(Key::Device), beeper.device);
    store.endGroup();
    store.setValue(QLatin1String(Key::Interrupts), interrupts);
    store.setValue(QLatin1String(Key::Profile), profile);
    store.endGroup();
    store.sync();
    return store.status() == QSettings::NoError;
}

// The order is ports, then printer, then beeper, and the first problem wins. Entries equal to
// previous are not rechecked, even if their device has since vanished.
QString KitDeviceSettings::Validate(const KitDeviceSettings& previous) const {
    for (int port = 0; port < PortCount; ++port)
        if (QString problem = CheckSerial(port, com[port], &previous.com[port]); !problem.isEmpty())
            return problem;
    if (QString problem = CheckPrinter(lpt1, &previous.lpt1); !problem.isEmpty()) return problem;
    // The beeper is compared as a whole, so changing only its device while silenced still runs
    // CheckBeeper, which then passes.
    if (!(beeper == previous.beeper)) return CheckBeeper(beeper);
    return {};
}

// A null previous makes every entry in use get checked, and the beeper is always checked.
QString KitDeviceSettings::ValidateAll() const {
    for (int port = 0; port < PortCount; ++port)
        if (QString problem = CheckSerial(port, com[port], nullptr); !problem.isEmpty())
            return problem;
    if (QString problem = CheckPrinter(lpt1, nullptr); !problem.isEmpty()) return problem;
    return CheckBeeper(beeper);
}

bool KitDeviceSettings::LoadProfile(KitProfile& loaded, QString& problem) const {
    // The two built-in names go to LoadKitProfile as they are. Any other name must be a non-empty
    // absolute path and is passed in file-system encoding.
    const bool builtIn =
        profile == QLatin1String(NoProfile) || profile == QLatin1String(TeachingProfile);
    if (!builtIn) {
        if (profile.trimmed().isEmpty()) {
            problem = QStringLiteral("Kit profile: no file was given.");
            return false;
        }
        if (!QDir::isAbsolutePath(profile)) {
            problem =
                QStringLiteral("Kit profile: %1 is not an absolute path.").arg(Quoted(profile));
            return false;
        }
    }
    // loaded is assigned only when LoadKitProfile returns; a Diagnostic leaves it untouched and
    // becomes problem's text.
    try {
        loaded = LoadKitProfile(builtIn ? profile.toStdString()
                                        : QFile::encodeName(profile).toStdString());
        return true;
    } catch (const Diagnostic& e) {
        problem = QString::fromStdString(e.GetMessage());
        return false;
    }
}

QStringList KitDeviceSettings::SerialCandidates() {
    return ExistingDevices(
        QStringLiteral("/dev"),
        {QStringLiteral("ttyS*"), QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")});
}

QStringList KitDeviceSettings::PrinterCandidates() {
    // Each folder is sorted on its own and the lists are joined, so /dev entries always come
    // before /dev/usb ones.
    return ExistingDevices(QStringLiteral("/dev"), {QStringLiteral("lp*")}) +
           ExistingDevices(QStringLiteral("/dev/usb"), {QStringLiteral("lp*")});
}

// Terminal ports take the endpoint path supplied for that port index instead of the stored device
// path. The Window kind without a window endpoint, like the default file, gets a
// default-constructed LptPrinter, and Silence passes an empty tone device.
void KitDeviceSettings::ApplyTo(DefaultKitHost& host, const Endpoints& endpoints) const {
    for (int port = 0; port < PortCount; ++port)
        host.SetSerialPath(PortName(port), com[port].kind == Serial::Kind::Terminal
                                               ? endpoints.terminalPath[port]
                                               : com[port].path.toStdString());
    switch (lpt1.kind) {
    case Printer::Kind::File:
        // The default file keeps its on-demand folder.
        host.SetPrinter(lpt1.file.toStdString() == LptPrinter::DefaultPath()
                            ? LptPrinter()
                            : LptPrinter::ToPath(QFile::encodeName(lpt1.file).toStdString()));
        break;
    case Printer::Kind::Device:
        host.SetPrinter(LptPrinter::ToPath(QFile::encodeName(lpt1.device).toStdString()));
        break;
    case Printer::Kind::PrintQueue:
        host.SetPrinter(LptPrinter::ToPrintQueue(lpt1.queue.toStdString()));
        break;
    case Printer::Kind::Window:
        host.SetPrinter(endpoints.window ? *endpoints.window : LptPrinter());
        break;
    }
    host.SetToneDevice(beeper.kind == Beeper::Kind::Sound ? beeper.device.toStdString()
                                                          : std::string());
}

namespace {
// For example, the name "Board" gives the key "KitDevices/Placement/Board".
QString PlacementKey(const QString& name) {
    return QLatin1String(Key::Group) + QStringLiteral("/Placement/") + name;
}
} // namespace

// A name never saved reads as an empty byte array; the result is whatever RestoreSavedGeometry
// returns for it.
bool KitWindowPlacement::Restore(QWidget* window, const QString& name) {
    return RestoreSavedGeometry(window, QSettings().value(PlacementKey(name)).toByteArray());
}

void KitWindowPlacement::Save(const QWidget* window, const QString& name) {
    QSettings().setValue(PlacementKey(name), window->saveGeometry());
}
