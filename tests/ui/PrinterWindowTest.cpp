/*
 * Tests that printed bytes reach a PrinterWindow and how it treats them: from a running kit
 * program through the hub, from direct AppendPrinted calls, and through an LptPrinter made by the
 * window. An LptPrinter hands text over with a queued call, so tests run the event loop
 * (processEvents or WaitFor) before reading Printed. The window keeps the raw bytes for saving but
 * renders a display text with carriage returns dropped and control bytes escaped. The display also
 * holds a bounded tail of lines and cuts long lines. ChosenSavePath answers the window's save
 * dialog for as long as it lives.
 */
#include "simulator/PrinterWindow.h"

#include "KitDevicesTestSupport.h"
#include "UiTestSupport.h"
#include "session/FileDialogs.h"

#include "simulator/LongLines.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using kitui::HubFixture;
using kitui::KitRun;
using kitui::LoadProgram;

namespace {
// Answers every save dialog with a chosen path.
class ChosenSavePath final : public IFileDialogs {
public:
    // Registers itself as the dialog service on construction and unregisters on destruction, so it
    // must be declared before any window whose save action it answers.
    ChosenSavePath() { FileDialogs::SetService(this); }
    ~ChosenSavePath() override { FileDialogs::SetService(nullptr); }
    QStringList GetOpenFileNames(QWidget*, const QString&, const QString&,
                                 const QString&) override {
        // Returns no files.
        return {};
    }
    QString GetSaveFileName(QWidget*, const QString&, const QString&, const QString&) override {
        ++asked;
        // The save test clears path to get the cancelled case, where nothing is written and no
        // message is shown.
        return path;
    }
    QString path;
    int asked = 0;
};

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    // A marker on failure makes a missing file show as a readable mismatch rather than as empty
    // content.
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
    // Delivery is queued, so this waits for all five bytes: 'O', 'K', CR LF from function 11h, and
    // '!'.
    ASSERT_TRUE(WaitFor([&] { return window->Printed().size() == 5; }));
    EXPECT_EQ(window->Printed(), QByteArray("OK\r\n!"));
    // The CR of each CR LF is dropped from the shown text.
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
    // Carriage returns vanish, tabs stay, other control bytes become upper-case \xNN escapes, and
    // 0xE9 shows as é. The failing input is printed in hex.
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
    // The length is given explicitly so the NUL byte is kept as the third byte.
    window.AppendPrinted(QByteArray("L2\x00", 3));
    QAction* save = window.findChild<QAction*>(QStringLiteral("saveAs"));
    ASSERT_NE(save, nullptr);

    dialog.path = dir.filePath(QStringLiteral("out.txt"));
    save->trigger();
    // The file holds the bytes as printed, including CR and NUL, unlike the display text.
    EXPECT_EQ(ReadAll(dialog.path), QByteArray("L1\r\nL2\x00", 7));
    EXPECT_TRUE(messages.shown.empty());

    // Cancelled: nothing written, nothing said.
    dialog.path.clear();
    save->trigger();
    EXPECT_TRUE(messages.shown.empty());

    // The subfolder does not exist, so the write fails. Exactly one message must name the path,
    // and no file may appear.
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
    // Print only posts the text, and nothing arrives until the event loop runs.
    EXPECT_TRUE(window->Printed().isEmpty()) << "handed over with a queued call, not directly";
    QCoreApplication::processEvents();
    EXPECT_EQ(window->Printed(), QByteArray("x"));
    // Posted but not yet delivered when the window goes, then printed after.
    printer.Print("before");
    // The window goes away while "before" is still queued. Printing afterwards and delivering the
    // queued calls must not throw.
    window.reset();
    EXPECT_NO_THROW(printer.Print("after"));
    QCoreApplication::processEvents();
}

// A long flood from another thread, as a program printing "A" forever with
// a new line every 64 characters: the window gets it in batches and keeps a
// bounded tail whatever was printed.
TEST(PrinterWindow, FloodKeepsABoundedTailWithTheCountOfDroppedLines) {
    PrinterWindow window;
    window.SetShowOnOutput(false);
    const LptPrinter printer = window.MakePrinter();
    constexpr int Lines = 20000, PerLine = 64;
    // Each line is 64 characters plus CR LF, so Total is 20000 × 66 = 1,320,000 bytes.
    constexpr qint64 Total = qint64(Lines) * (PerLine + 2);
    std::atomic<int> calls{0};
    std::thread program([&] {
        for (int line = 0; line < Lines; ++line) {
            for (int i = 0; i < PerLine; ++i)
                printer.Print(i == 0 ? "L" : "A");
            printer.Print("\r\n");
            // This counts Print calls, not bytes: 64 single characters plus one "\r\n" gives 65
            // per line. The label therefore shows 1,300,000 prints against 1,320,000 characters.
            calls += PerLine + 1;
        }
    });
    // Waits up to 60000 ms for every byte from the other thread to be delivered.
    ASSERT_TRUE(WaitFor([&] { return window.TotalPrinted() == Total; }, 60000))
        << window.TotalPrinted();
    program.join();
    QCoreApplication::processEvents();

    // Only MaxLines lines stay shown, and the first line of the display is the dropped-lines note.
    EXPECT_EQ(window.ShownLineCount(), PrinterWindow::MaxLines);
    const QString text = window.DisplayText();
    const QString note = text.section(QLatin1Char('\n'), 0, 0);
    EXPECT_EQ(note, QStringLiteral("%1 earlier lines dropped").arg(window.DroppedLines()));
    // Every printed line is either shown or counted (the last, empty line
    // after the final line feed is shown).
    EXPECT_EQ(window.DroppedLines() + window.ShownLineCount(), Lines + 1);
    // The line after the note is a complete line, so the tail is cut only at a line boundary.
    EXPECT_EQ(text.section(QLatin1Char('\n'), 1, 1),
              QStringLiteral("L") + QString(PerLine - 1, 'A'));
    // The raw bytes kept are bounded by KeepBytes and still end with the last printed line.
    EXPECT_LE(window.Printed().size(), PrinterWindow::KeepBytes);
    EXPECT_TRUE(window.Printed().endsWith(QByteArray("A\r\n")));
    EXPECT_EQ(window.findChild<QLabel*>()->text(),
              QStringLiteral("Prints: %1    Characters: %2").arg(calls.load()).arg(Total));
    EXPECT_FALSE(window.findChild<QPlainTextEdit*>()->document()->isUndoRedoEnabled())
        << "an undo history would keep every dropped line";

    // Clear starts afresh.
    window.Clear();
    window.AppendPrinted(QByteArray("x"));
    EXPECT_EQ(window.DisplayText(), QStringLiteral("x"));
    EXPECT_EQ(window.DroppedLines(), 0);
}

// A program that never prints a line feed: the view cuts its line, so the
// layout stays cheap, and the text is all there.
TEST(PrinterWindow, EndlessLineIsShownCut) {
    PrinterWindow window;
    window.SetShowOnOutput(false);
    const QByteArray chunk(1000, 'B');
    for (int i = 0; i < 100; ++i)
        window.AppendPrinted(chunk);
    const QStringList lines = window.DisplayText().split(QLatin1Char('\n'));
    // This is a ceiling division: 100000 characters give as many full cut lines as fit, plus one
    // for any remainder.
    EXPECT_EQ(lines.size(), (100 * 1000 + MaxShownLineChars - 1) / MaxShownLineChars);
    for (const QString& line : lines)
        EXPECT_LE(line.size(), MaxShownLineChars);
    // Joining the pieces restores all 100000 'B's, so cutting only inserts line breaks and loses
    // no text.
    EXPECT_EQ(lines.join(QString()), QString(100 * 1000, 'B'));
}
