// Where the windows of a debugging session open on a fresh profile: wholly on
// the screen, frame included, and the kit's windows clear of the main
// window's menus and toolbars.

#include "ShellFixture.h"

#include "KitDevicesTestSupport.h"
#include "res/Commands.h"
#include "simulator/LedWindow.h"
#include "simulator/PrinterWindow.h"
#include "simulator/TerminalWindow.h"

#include <QMenuBar>
#include <QPointer>
#include <QScreen>

namespace {

// Shows "Err", sends 'H' over COM1, prints 'O' on LPT1, halts.
constexpr char DevicesProgram[] = " mvi a,4\r\n call 0005h\r\n"
                                  " mvi a,15\r\n mvi c,0\r\n mvi b,48h\r\n call 0005h\r\n"
                                  " mvi a,16\r\n mvi b,4fh\r\n call 0005h\r\n hlt\r\n";

std::string Where(const QWidget* w) {
    const QRect r = w->frameGeometry();
    return QStringLiteral("%1 %2x%3 at %4,%5")
        .arg(QString::fromLatin1(w->metaObject()->className()))
        .arg(r.width())
        .arg(r.height())
        .arg(r.x())
        .arg(r.y())
        .toStdString();
}

TEST_F(ShellTest, SessionWindowsOpenOnTheScreenAndClearOfTheMenus) {
    KitDeviceHub& hub = KitDeviceHub::Instance();
    // The hub's device settings are process-wide, so the originals are kept here and put back once
    // the session window has gone.
    const KitDeviceSettings before = hub.Settings();
    KitDeviceSettings devices = before;
    devices.com[0].kind = KitDeviceSettings::Serial::Kind::Terminal;
    devices.lpt1.kind = KitDeviceSettings::Printer::Kind::Window;
    QString error;
    ASSERT_TRUE(hub.Change(devices, &error)) << error.toStdString();

    // The program writes to the LED display, COM1 and LPT1, so running it makes the terminal and
    // printer windows appear.
    MainWindow* frame = Start({MakeFile(QStringLiteral("devices.85"), DevicesProgram)});
    QPointer<SimulatorWindow> sim = BuildAndOpen(frame);
    ASSERT_NE(sim, nullptr);
    QTest::keyClick(sim, Qt::Key_F5);
    // Waits until every kit window is visible and the message box from the halt has been recorded.
    ASSERT_TRUE(WaitFor([&] {
        return hub.Terminal(0) && hub.Terminal(0)->isVisible() && hub.GetPrinterWindow() &&
               hub.GetPrinterWindow()->isVisible() && sim->GetLedWindow()->isVisible() &&
               !messages.shown.empty();
    }));
    QTest::qWait(500); // the checks made once the windows are framed

    const QRect avail = frame->screen()->availableGeometry();
    // The band from the frame's top-left down to the row just above the central widget; a frame
    // top at y=0 with the central widget starting at y=80 gives rows 0 to 79.
    const QRect menus(frame->frameGeometry().topLeft(),
                      QPoint(frame->frameGeometry().right(),
                             frame->centralWidget()->mapToGlobal(QPoint(0, 0)).y() - 1));
    // Being taller than the menu bar alone shows the band also takes in the toolbars.
    ASSERT_GT(menus.height(), frame->menuBar()->height()) << "menu bar and toolbars";
    const QList<QWidget*> kit = {sim->GetLedWindow(), hub.Terminal(0), hub.GetPrinterWindow()};
    // The simulator window must also fit on the screen, but only the kit windows must stay clear
    // of the band.
    for (QWidget* w : kit + QList<QWidget*>{sim.data()})
        EXPECT_TRUE(avail.contains(w->frameGeometry())) << Where(w);
    for (QWidget* w : kit)
        EXPECT_FALSE(w->frameGeometry().intersects(menus)) << Where(w);

    sim->close();
    // The QPointer turns null once the window is destroyed, so the session is over before the old
    // settings are restored.
    ASSERT_TRUE(WaitFor([&] { return sim.isNull(); }, 15000));
    ASSERT_TRUE(hub.Change(before, &error)) << error.toStdString();
}

} // namespace
