#include "simulator/PrinterWindow.h"

#include "KitDevicesTestSupport.h"
#include "UiTestSupport.h"
#include "session/FileDialogs.h"

#include <QAction>
#include <QFile>
#include <gtest/gtest.h>

using kitui::HubFixture;
using kitui::KitRun;
using kitui::LoadProgram;
using kitui::WaitFor;

namespace {
// Answers every save dialog with a chosen path.
class ChosenSavePath final : public IFileDialogs {
public:
    ChosenSavePath() { FileDialogs::SetService(this); }
    ~ChosenSavePath() override { FileDialogs::SetService(nullptr); }
    QStringList GetOpenFileNames(QWidget*, const QString&, const QString&,
                                 const QString&) override {
        return {};
    }
    QString GetSaveFileName(QWidget*, const QString&, const QString&, const QString&) override {
        ++asked;
        return path;
    }
    QString path;
    int asked = 0;
};

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}
} // namespace

TEST(PrinterWindow, PrintServicesOfARunningProgramReachTheWindow) {
    HubFixture f;
    KitDeviceSettings s = f.hub.Settings();
    s.lpt1.kind = KitDeviceSettings::Printer::Kind::Window;
    QString error;
    ASSERT_TRUE(f.hub.Change(s, &error)) << error.toStdString();
    PrinterWindow* window = f.hub.GetPrinterWindow();
    ASSERT_NE(window, nullptr);
    window->SetShowOnOutput(false);

    KitRun run(f.hub);
    // MVI A,10h; MVI C,0; MVI B,'O'; CALL 0005h; MVI B,'K'; CALL 0005h;
    // MVI A,11h; CALL 0005h (new line); MVI A,10h; MVI B,'!'; CALL 0005h; HLT
    LoadProgram(run.machine,
                {0x3E, 0x10, 0x0E, 0x00, 0x06, 'O',  0xCD, 0x05, 0x00, 0x06, 'K',  0xCD, 0x05, 0x00,
                 0x3E, 0x11, 0xCD, 0x05, 0x00, 0x3E, 0x10, 0x06, '!',  0xCD, 0x05, 0x00, 0x76});
    run.Start();
    ASSERT_TRUE(run.WaitFinished());
    EXPECT_EQ(run.Code(), ErrCode::Halt) << run.Message();
    ASSERT_TRUE(WaitFor([&] { return window->Printed().size() == 5; }));
    EXPECT_EQ(window->Printed(), QByteArray("OK\r\n!"));
    EXPECT_EQ(window->DisplayText(), QStringLiteral("OK\n!"));
    EXPECT_EQ(run.host.Printer().Describe(),
              "Text printed on LPT1 goes to the printer output window");

    window->show();
    kitui::Snapshot(*window, "printer");
}

TEST(PrinterWindow, ShowsControlCharactersAsEscapesAndDropsCarriageReturns) {
    const struct {
        QByteArray printed;
        QString shown;
    } cases[] = {
        {QByteArray("A\r\nB\r\n"), QStringLiteral("A\nB\n")},
        {QByteArray("\tTab"), QStringLiteral("\tTab")},
        {QByteArray("\x07\x1B\x7F", 3), QStringLiteral("\\x07\\x1B\\x7F")},
        {QByteArray("\xE9t\xE9"), QStringLiteral(u"\u00E9t\u00E9")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PrinterWindow::RenderPrinted(c.printed), c.shown)
            << c.printed.toHex().constData();
}

TEST(PrinterWindow, SaveAsWritesTheTextAsPrintedAndNamesAFileItCannotWrite) {
    RecordingMessages messages;
    ChosenSavePath dialog;
    QTemporaryDir dir;
    PrinterWindow window;
    window.AppendPrinted(QByteArray("L1\r\n"));
    window.AppendPrinted(QByteArray("L2\x00", 3));
    QAction* save = window.findChild<QAction*>(QStringLiteral("saveAs"));
    ASSERT_NE(save, nullptr);

    dialog.path = dir.filePath(QStringLiteral("out.txt"));
    save->trigger();
    EXPECT_EQ(ReadAll(dialog.path), QByteArray("L1\r\nL2\x00", 7));
    EXPECT_TRUE(messages.shown.empty());

    // Cancelled: nothing written, nothing said.
    dialog.path.clear();
    save->trigger();
    EXPECT_TRUE(messages.shown.empty());

    dialog.path = dir.filePath(QStringLiteral("missing/out.txt"));
    save->trigger();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("Orvanta"));
    EXPECT_TRUE(messages.shown[0].text.contains(dialog.path))
        << messages.shown[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(dialog.path));

    QAction* clear = window.findChild<QAction*>(QStringLiteral("clear"));
    ASSERT_NE(clear, nullptr);
    clear->trigger();
    EXPECT_TRUE(window.Printed().isEmpty());
    EXPECT_EQ(window.DisplayText(), QString());
}

TEST(PrinterWindow, PrinterThatOutlivesItsWindowDropsTheText) {
    auto window = std::make_unique<PrinterWindow>();
    window->SetShowOnOutput(false);
    const LptPrinter printer = window->MakePrinter();
    printer.Print("x");
    EXPECT_TRUE(window->Printed().isEmpty()) << "handed over with a queued call, not directly";
    QCoreApplication::processEvents();
    EXPECT_EQ(window->Printed(), QByteArray("x"));
    // Posted but not yet delivered when the window goes, then printed after.
    printer.Print("before");
    window.reset();
    EXPECT_NO_THROW(printer.Print("after"));
    QCoreApplication::processEvents();
}
