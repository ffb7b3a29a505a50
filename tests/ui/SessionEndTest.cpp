// How the application ends and what it keeps between sessions: Exit with the
// kit's windows open, closes refused while debugging, the settings store and
// the main window's saved placement.

#include "ShellFixture.h"

#include "KitDevicesTestSupport.h"
#include "res/Commands.h"
#include "simulator/LedWindow.h"
#include "simulator/PrinterWindow.h"
#include "simulator/TerminalWindow.h"

#include <Qsci/qsciscintillabase.h>

#include <QDataStream>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace {

// Shows "Err" on the display, sends 'H' over COM1, prints 'O' on LPT1, halts.
constexpr char DevicesProgram[] = "        mvi a,4\r\n"
                                  "        call 0005h\r\n"
                                  "        mvi a,15\r\n"
                                  "        mvi c,0\r\n"
                                  "        mvi b,48h\r\n"
                                  "        call 0005h\r\n"
                                  "        mvi a,16\r\n"
                                  "        mvi b,4fh\r\n"
                                  "        call 0005h\r\n"
                                  "        hlt\r\n";

// Each visible top-level widget as "ClassName title", used in failure messages to show which
// windows stayed open.
QStringList VisibleWindows() {
    QStringList names;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            names.append(QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') +
                         w->windowTitle());
    return names;
}

// Runs the application's event loop as main() does; the exit code, or -1
// when it was still running after the time limit.
int RunEventLoop(int limitMs) {
    // A single-shot timer calls exit(-1) if the loop is still running at the limit. If the loop
    // ends first, the timer is destroyed on return and never fires.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    limit.start(limitMs);
    return QApplication::exec();
}

// COM1 is switched to the built-in terminal and LPT1 to the printer window so the program opens
// both kit windows. The hub's earlier settings are put back at the end.
TEST_F(ShellTest, ExitClosesTheKitWindowsAndEndsTheEventLoop) {
    KitDeviceHub& hub = KitDeviceHub::Instance();
    // Kept by value so the change below can be undone.
    const KitDeviceSettings before = hub.Settings();
    KitDeviceSettings devices = before;
    devices.com[0].kind = KitDeviceSettings::Serial::Kind::Terminal;
    devices.lpt1.kind = KitDeviceSettings::Printer::Kind::Window;
    QString error;
    ASSERT_TRUE(hub.Change(devices, &error)) << error.toStdString();

    MainWindow* frame = Start({MakeFile(QStringLiteral("devices.85"), DevicesProgram)});
    QPointer<SimulatorWindow> sim = BuildAndOpen(frame);
    ASSERT_NE(sim, nullptr);
    // F5 runs the program: the wait needs the terminal, the printer window and the LED display
    // shown, plus the halt message.
    QTest::keyClick(sim, Qt::Key_F5);
    ASSERT_TRUE(WaitFor([&] {
        return hub.Terminal(0) && hub.Terminal(0)->isVisible() && hub.GetPrinterWindow() &&
               hub.GetPrinterWindow()->isVisible() && sim->GetLedWindow()->isVisible() &&
               !messages.shown.empty();
    })) << VisibleWindows().join(QLatin1String(", ")).toStdString();
    EXPECT_TRUE(messages.shown.back().text.endsWith(QStringLiteral("Halt executed")))
        << messages.shown.back().text.toStdString();

    // The simulator is closed first and allowed up to 15000 ms to be deleted, which the QPointer
    // turning null shows.
    sim->close(); // its close box
    ASSERT_TRUE(WaitFor([&] { return sim.isNull(); }, 15000));
    // After Exit no window may be visible. A loop result of 0 rather than the timer's -1 shows the
    // loop was ended with code 0 before the 5 s limit.
    frame->Action(ID_APP_EXIT)->trigger();
    EXPECT_TRUE(VisibleWindows().isEmpty())
        << VisibleWindows().join(QLatin1String(", ")).toStdString();
    EXPECT_EQ(RunEventLoop(5000), 0) << "the event loop did not end";

    // Undoes the device change so later tests see the earlier settings.
    ASSERT_TRUE(hub.Change(before, &error)) << error.toStdString();
}

// Each of the three ways to close is tried while the simulator is open. Each must be refused with
// the status text while the document, its frame, the main window and the simulator all stay.
TEST_F(ShellTest, CloseRefusedWhileDebuggingSaysWhyInTheStatusBar) {
    MainWindow* frame = Start({MakeFile(QStringLiteral("p.85"), "nop\r\nhlt\r\n")});
    QPointer<SimulatorWindow> sim = BuildAndOpen(frame);
    ASSERT_NE(sim, nullptr);
    const struct {
        const char* what;
        std::function<void()> command;
    } cases[] = {
        {"File Close", [&] { frame->Action(ID_FILE_CLOSE)->trigger(); }},
        {"Exit", [&] { frame->Action(ID_APP_EXIT)->trigger(); }},
        {"the document window's close box", [&] { frame->ActiveChildFrame()->close(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Setting "Ready" first means the check below sees the text this attempt wrote, not one
        // left from the case before.
        frame->SetStatusText(QStringLiteral("Ready"));
        c.command();
        // Delivers deferred deletions, so a close wrongly accepted would show up in the counts.
        Pump();
        EXPECT_EQ(frame->StatusText(), QStringLiteral("Stop debugging first (Shift+F5)"));
        EXPECT_EQ(app->Documents().size(), 1);
        EXPECT_EQ(frame->Frames().size(), 1);
        EXPECT_TRUE(frame->isVisible());
        EXPECT_TRUE(sim && sim->isVisible());
    }
    EXPECT_TRUE(messages.shown.empty()) << "the refusal is no message box";

    // Cancel on the save question is the user's own choice: nothing is said.
    frame->ActiveDocument()->TextBuffer().SendScintilla(QsciScintillaBase::SCI_ADDTEXT, 1ul, ";");
    frame->SetStatusText(QStringLiteral("Ready"));
    messages.Answer(QMessageBox::Cancel);
    frame->Action(ID_FILE_CLOSE)->trigger();
    // The status stays "Ready": Cancel on the save question adds no refusal text.
    EXPECT_EQ(frame->StatusText(), QStringLiteral("Ready"));
}

// The store lives where Linux programs keep theirs; an older version's store
// is taken over once and left in place.
TEST(SettingsStore, LivesUnderOrvantaAndTakesTheOldStoreOverOnce) {
    // Checks the organization name and that the default QSettings file ends in the expected folder
    // and file.
    EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("Orvanta"));
    EXPECT_TRUE(QSettings().fileName().endsWith(QStringLiteral("/Orvanta/Orvanta.conf")))
        << QSettings().fileName().toStdString();

    // Both stores are placed in a temporary folder so the real settings are not touched.
    QTemporaryDir dir;
    const QString oldFile =
        dir.filePath(QStringLiteral("Local AppWizard-Generated Applications/Orvanta.conf"));
    const QString newFile = dir.filePath(QStringLiteral("Orvanta/Orvanta.conf"));
    // Reads the first recent-file entry of a file opened in INI format.
    auto value = [](const QString& file) {
        return QSettings(file, QSettings::IniFormat)
            .value(QStringLiteral("Recent File List/File1"));
    };
    {
        QSettings old(oldFile, QSettings::IniFormat);
        old.setValue(QStringLiteral("Recent File List/File1"), QStringLiteral("/work/a.85"));
    }
    // The first take-over copies the old entry, returns true and leaves the old file in place.
    EXPECT_TRUE(Settings::TakeOver(oldFile, newFile));
    EXPECT_EQ(value(newFile), QStringLiteral("/work/a.85"));
    EXPECT_TRUE(QFile::exists(oldFile));

    {
        QSettings now(newFile, QSettings::IniFormat);
        now.setValue(QStringLiteral("Recent File List/File1"), QStringLiteral("/work/b.85"));
    }
    // Once the new store exists, TakeOver returns false and the newer value "/work/b.85" is kept.
    EXPECT_FALSE(Settings::TakeOver(oldFile, newFile));
    EXPECT_EQ(value(newFile), QStringLiteral("/work/b.85"));

    const QString fresh = dir.filePath(QStringLiteral("fresh/Orvanta.conf"));
    // A missing old store gives false and creates no new file.
    EXPECT_FALSE(Settings::TakeOver(dir.filePath(QStringLiteral("none.conf")), fresh));
    EXPECT_FALSE(QFile::exists(fresh));
}

TEST(SettingsStore, StartUpTakesTheOldStoreOver) {
    // The native user-scope path for the old organization and application names is where start-up
    // looks for the old store.
    const QString oldFile = QSettings(QSettings::NativeFormat, QSettings::UserScope,
                                      QStringLiteral("Local AppWizard-Generated Applications"),
                                      QStringLiteral("Orvanta"))
                                .fileName();
    {
        QSettings old(oldFile, QSettings::IniFormat);
        old.setValue(QStringLiteral("View/Theme"), QStringLiteral("dark"));
    }
    // The current store is removed first, because TakeOver refuses when the new store already
    // exists.
    QFile::remove(QSettings().fileName());
    Settings::UseStore();
    EXPECT_EQ(QSettings().value(QStringLiteral("View/Theme")).toString(), QStringLiteral("dark"));
    // Removes the key so later tests do not inherit the theme.
    QSettings().remove(QStringLiteral("View/Theme"));
}

// A placement as QWidget::saveGeometry writes it (format 3.0) with the given
// frame and normal rectangles.
QByteArray Placement(const QRect& normal) {
    // Qt_4_0 stream version, with fields in saveGeometry's order: header, frame and normal
    // rectangles, screen number 0, not maximized, not full screen, a screen width of 800, then the
    // normal rectangle again.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_0);
    out << quint32(0x1D9D0CB) << quint16(3) << quint16(0) << normal << normal << qint32(0)
        << quint8(0) << quint8(0) << qint32(800) << normal;
    return bytes;
}

// The size of a start with no saved placement is measured first. Each unusable case must give that
// size; only the usable one gives 520x360.
TEST_F(ShellTest, UnusableSavedMainWindowPlacementIsIgnored) {
    QSettings().remove(QLatin1String(Settings::MainGeometry));
    const QSize fresh = Start()->size();
    app.reset();
    Pump();

    const struct {
        const char* what;
        QByteArray saved;
        bool kept;
    } cases[] = {
        {"negative size", Placement(QRect(QPoint(100, 100), QPoint(-300, -200))), false},
        {"negative place and size", Placement(QRect(-500, -400, -20, -20)), false},
        {"tiny", Placement(QRect(40, 40, 30, 20)), false},
        {"not a placement", QByteArray("garbage"), false},
        {"a usable one", Placement(QRect(30, 40, 520, 360)), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QSettings().setValue(QLatin1String(Settings::MainGeometry), c.saved);
        MainWindow* frame = Start();
        EXPECT_EQ(frame->size(), c.kept ? QSize(520, 360) : fresh);
        // Destroying the application and pumping lets each case start with no windows from the
        // previous one.
        app.reset();
        Pump();
    }
    // Clears the key so other tests start without a saved placement.
    QSettings().remove(QLatin1String(Settings::MainGeometry));
}

} // namespace
