#include "simulator/TerminalWindow.h"

#include "KitDevicesTestSupport.h"
#include "core/SerialPort.h"
#include "simulator/LongLines.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

using kitui::HubFixture;
using kitui::KitRun;
using kitui::LoadProgram;

namespace {
// A hub whose COM1 is the built-in terminal.
struct TerminalFixture : HubFixture {
    TerminalFixture() {
        KitDeviceSettings s = hub.Settings();
        s.com[0].kind = KitDeviceSettings::Serial::Kind::Terminal;
        QString error;
        if (!hub.Change(s, &error)) ADD_FAILURE() << error.toStdString();
        terminal = hub.Terminal(0);
        if (terminal) terminal->SetShowOnOutput(false);
    }
    TerminalWindow* terminal = nullptr;
};

// Reads one byte from a terminal's program side, giving up after a while.
int ReadFromProgramSide(SerialPort& port) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    try {
        return port.ReadByte([&] { return std::chrono::steady_clock::now() > end; });
    } catch (const Diagnostic&) {
        return -1;
    }
}

// MVI A,0Eh; MVI C,0; CALL 0005h (serial receive from COM1 into B); MOV A,B;
// STA addr.
#define RECEIVE_INTO(lo, hi) 0x3E, 0x0E, 0x0E, 0x00, 0xCD, 0x05, 0x00, 0x78, 0x32, lo, hi
} // namespace

TEST(Terminal, ProgramSendingHiOverCom1ShowsIt) {
    TerminalFixture f;
    ASSERT_NE(f.terminal, nullptr);
    ASSERT_FALSE(f.terminal->DevicePath().isEmpty()) << f.terminal->Problem().toStdString();
    KitRun run(f.hub);
    // MVI A,0Fh; MVI C,0; MVI B,'H'; CALL 0005h; MVI B,'i'; CALL 0005h; HLT
    LoadProgram(run.machine, {0x3E, 0x0F, 0x0E, 0x00, 0x06, 'H', 0xCD, 0x05, 0x00, 0x06, 'i', 0xCD,
                              0x05, 0x00, 0x76});
    run.Start();
    ASSERT_TRUE(run.WaitFinished());
    EXPECT_EQ(run.Code(), ErrCode::Halt) << run.Message();
    ASSERT_TRUE(WaitFor([&] { return f.terminal->TotalReceived() == 2; }));
    EXPECT_EQ(f.terminal->DisplayText(), QStringLiteral("Hi"));

    // The window stays with its text across runs; a second run adds to it.
    KitRun again(f.hub);
    LoadProgram(again.machine, {0x3E, 0x0F, 0x0E, 0x00, 0x06, 0x0A, 0xCD, 0x05, 0x00, 0x76});
    again.Start();
    ASSERT_TRUE(again.WaitFinished());
    ASSERT_TRUE(WaitFor([&] { return f.terminal->TotalReceived() == 3; }));
    EXPECT_EQ(f.terminal->DisplayText(), QStringLiteral("Hi\\x0A\n"));

    f.terminal->show();
    kitui::Snapshot(*f.terminal, "terminal-text");
}

TEST(Terminal, TextViewEscapesEveryByteThatIsNotPrintable) {
    const struct {
        QByteArray bytes;
        QString shown;
    } cases[] = {
        {QByteArray("Hello, 8085!"), QStringLiteral("Hello, 8085!")},
        {QByteArray("A\r\nB"), QStringLiteral("A\\x0D\\x0A\nB")},
        {QByteArray("\x00\x7F\x80\xFF", 4), QStringLiteral("\\x00\\x7F\\x80\\xFF")},
        {QByteArray("\x1B[2J\t"), QStringLiteral("\\x1B[2J\\x09")},
        // A backslash is doubled so that it cannot pass for an escape.
        {QByteArray("\\x41"), QStringLiteral("\\\\x41")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TerminalWindow::RenderText(c.bytes), c.shown) << c.bytes.toHex().constData();
}

TEST(Terminal, HexViewShowsOffsetsBytesAndTextAndFollowsNewBytes) {
    TerminalFixture f;
    ASSERT_NE(f.terminal, nullptr);
    SerialPort port;
    port.Open("COM1", f.terminal->DevicePath().toStdString());
    const QByteArray first("0123456789ABCDEF\x01Z", 18);
    for (char ch : first)
        port.WriteByte(static_cast<std::uint8_t>(ch));
    ASSERT_TRUE(WaitFor([&] { return f.terminal->TotalReceived() == 18; }));

    QAction* hex = f.terminal->findChild<QAction*>(QStringLiteral("hexView"));
    ASSERT_NE(hex, nullptr);
    hex->trigger();
    EXPECT_TRUE(f.terminal->IsHexView());
    EXPECT_EQ(f.terminal->DisplayText(),
              QStringLiteral(
                  "00000000  30 31 32 33 34 35 36 37  38 39 41 42 43 44 45 46  0123456789ABCDEF\n"
                  "00000010  01 5A                                             .Z"));
    // A byte arriving in hex view completes the last line instead of starting one.
    port.WriteByte(0xFF);
    ASSERT_TRUE(WaitFor([&] { return f.terminal->TotalReceived() == 19; }));
    EXPECT_EQ(f.terminal->DisplayText().section(QLatin1Char('\n'), 1),
              QStringLiteral("00000010  01 5A FF                                          .Z."));
    f.terminal->show();
    kitui::Snapshot(*f.terminal, "terminal-hex");

    hex->trigger();
    EXPECT_EQ(f.terminal->DisplayText(), QStringLiteral("0123456789ABCDEF\\x01Z\\xFF"));

    QAction* clear = f.terminal->findChild<QAction*>(QStringLiteral("clear"));
    ASSERT_NE(clear, nullptr);
    clear->trigger();
    EXPECT_EQ(f.terminal->DisplayText(), QString());
    EXPECT_EQ(f.terminal->TotalReceived(), 0);
    port.WriteByte('k');
    ASSERT_TRUE(WaitFor([&] { return f.terminal->TotalReceived() == 1; }));
    EXPECT_EQ(f.terminal->DisplayText(), QStringLiteral("k"));
}

TEST(Terminal, BytesTypedIntoTheTerminalReachTheProgramsReceive) {
    TerminalFixture f;
    ASSERT_NE(f.terminal, nullptr);
    f.terminal->show();
    KitRun run(f.hub);
    LoadProgram(run.machine, {RECEIVE_INTO(0x00, 0x30), RECEIVE_INTO(0x01, 0x30), 0x76});
    run.Start();
    // The program waits in its receive; the window thread stays free.
    QTest::qWait(100);
    EXPECT_FALSE(run.Finished());
    QTest::keyClick(f.terminal->View(), 'Z');
    QTest::keyClick(f.terminal->View(), Qt::Key_Return);
    ASSERT_TRUE(run.WaitFinished());
    EXPECT_EQ(run.Code(), ErrCode::Halt) << run.Message();
    EXPECT_EQ(run.machine.memory[0x3000], 'Z');
    EXPECT_EQ(run.machine.memory[0x3001], 0x0D);
    EXPECT_EQ(f.terminal->TotalSent(), 2);
    // Nothing typed is shown as if the program had sent it.
    EXPECT_EQ(f.terminal->TotalReceived(), 0);
}

TEST(Terminal, KeysSendTheirControlBytesAndCopyPasteKeysSendNothing) {
    TerminalFixture f;
    ASSERT_NE(f.terminal, nullptr);
    f.terminal->show();
    SerialPort port;
    port.Open("COM1", f.terminal->DevicePath().toStdString());
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int byte; // -1: nothing
    } cases[] = {
        {Qt::Key_A, Qt::NoModifier, 'a'},
        {Qt::Key_Return, Qt::NoModifier, 0x0D},
        {Qt::Key_Enter, Qt::KeypadModifier, 0x0D},
        {Qt::Key_Backspace, Qt::NoModifier, 0x08},
        {Qt::Key_Tab, Qt::NoModifier, 0x09},
        {Qt::Key_Escape, Qt::NoModifier, 0x1B},
        {Qt::Key_Delete, Qt::NoModifier, 0x7F},
        {Qt::Key_C, Qt::ControlModifier, 0x03},
        {Qt::Key_Z, Qt::ControlModifier, 0x1A},
        {Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, -1},
        {Qt::Key_Left, Qt::NoModifier, -1},
        {Qt::Key_F5, Qt::NoModifier, -1},
    };
    for (const auto& c : cases) {
        QTest::keyClick(f.terminal->View(), c.key, c.mods);
        // A marker after each key shows whether the key itself sent anything.
        f.terminal->SendBytes(QByteArray(1, '#'));
        if (c.byte >= 0) {
            EXPECT_EQ(ReadFromProgramSide(port), c.byte) << "key " << c.key;
        }
        EXPECT_EQ(ReadFromProgramSide(port), '#') << "key " << c.key;
    }
}

TEST(Terminal, StoppingTheRunEndsAReceiveThatWaits) {
    TerminalFixture f;
    ASSERT_NE(f.terminal, nullptr);
    KitRun run(f.hub);
    LoadProgram(run.machine, {RECEIVE_INTO(0x00, 0x30), 0x76});
    run.Start();
    QTest::qWait(100);
    ASSERT_FALSE(run.Finished());
    run.stop = true; // what closing the simulator window does first
    ASSERT_TRUE(run.WaitFinished(3000)) << "the receive did not give up";
    EXPECT_EQ(run.Code(), ErrCode::SerialTransfer);
    EXPECT_NE(run.Message().find(SerialPort::CancelledText), std::string::npos) << run.Message();
    EXPECT_EQ(run.machine.PC, kitui::ProgramStart + 4) << "PC stays on the CALL";
}

TEST(Terminal, TakingTheTerminalAwayEndsAReceiveThatWaits) {
    TerminalFixture f;
    ASSERT_NE(f.terminal, nullptr);
    KitRun run(f.hub);
    LoadProgram(run.machine, {RECEIVE_INTO(0x00, 0x30), 0x76});
    run.Start();
    QTest::qWait(100);
    ASSERT_FALSE(run.Finished());
    // COM1 back to a host device while the program waits on the terminal.
    KitDeviceSettings s = f.hub.Settings();
    s.com[0].kind = KitDeviceSettings::Serial::Kind::HostDevice;
    s.com[0].path = QStringLiteral("/dev/null");
    QString error;
    ASSERT_TRUE(f.hub.Change(s, &error)) << error.toStdString();
    EXPECT_EQ(f.hub.Terminal(0), nullptr);
    ASSERT_TRUE(run.WaitFinished(3000)) << "the receive outlived its terminal";
    EXPECT_EQ(run.Code(), ErrCode::SerialTransfer) << run.Message();
    // The next system call already uses the new device.
    EXPECT_EQ(run.host.SerialDevicePath("COM1"), "/dev/null");
}

TEST(Terminal, LongOutputKeepsTheNewestBytesWithTheirOffsets) {
    TerminalFixture f;
    ASSERT_NE(f.terminal, nullptr);
    constexpr qint64 total = 300001;
    QByteArray bytes(total, '\0');
    for (qint64 i = 0; i < total; ++i)
        bytes[i] = static_cast<char>(i & 0xFF);
    // A program side that writes faster than the window reads.
    std::thread writer([&] {
        const int fd =
            ::open(f.terminal->DevicePath().toLocal8Bit().constData(), O_WRONLY | O_NOCTTY);
        if (fd < 0) return;
        for (qint64 done = 0; done < total;) {
            const ssize_t n =
                ::write(fd, bytes.constData() + done, static_cast<size_t>(total - done));
            if (n <= 0) break;
            done += n;
        }
        ::close(fd);
    });
    const bool all = WaitFor([&] { return f.terminal->TotalReceived() == total; }, 10000);
    writer.join();
    ASSERT_TRUE(all) << f.terminal->TotalReceived();
    ASSERT_EQ(f.terminal->Received().size(), TerminalWindow::KeepBytes);
    EXPECT_EQ(f.terminal->Received(), bytes.right(TerminalWindow::KeepBytes));

    // The oldest bytes kept start at offset 0x93E1; hex lines start on whole 16s.
    f.terminal->SetHexView(true);
    EXPECT_TRUE(f.terminal->DisplayText().startsWith(QStringLiteral("000093F0  F0 F1 F2")))
        << f.terminal->DisplayText().left(40).toStdString();
    EXPECT_TRUE(f.terminal->DisplayText().endsWith(
        QStringLiteral("000493E0  E0                                                .")))
        << f.terminal->DisplayText().right(80).toStdString();
    // Switching back draws the kept bytes as text.
    f.terminal->SetHexView(false);
    EXPECT_TRUE(f.terminal->DisplayText().startsWith(QStringLiteral("\\xE1\\xE2")))
        << f.terminal->DisplayText().left(40).toStdString();
}

// A program that never sends a line feed: the text view cuts the line, so
// the view never lays out one ever-growing line, whether the bytes come in
// many flushes or are drawn again at once; nothing is lost.
TEST(Terminal, EndlessLineIsShownCut) {
    TerminalFixture f;
    ASSERT_NE(f.terminal, nullptr);
    constexpr qint64 total = 50000;
    std::thread writer([&] {
        const int fd =
            ::open(f.terminal->DevicePath().toLocal8Bit().constData(), O_WRONLY | O_NOCTTY);
        if (fd < 0) return;
        const QByteArray chunk(1000, 'Z');
        for (qint64 done = 0; done < total; done += chunk.size()) {
            if (::write(fd, chunk.constData(), static_cast<size_t>(chunk.size())) <= 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::close(fd);
    });
    const bool all = WaitFor([&] { return f.terminal->TotalReceived() == total; }, 10000);
    writer.join();
    ASSERT_TRUE(all) << f.terminal->TotalReceived();
    for (int pass = 0; pass < 2; ++pass) {
        const QStringList lines = f.terminal->DisplayText().split(QLatin1Char('\n'));
        EXPECT_EQ(lines.size(), (total + MaxShownLineChars - 1) / MaxShownLineChars);
        for (const QString& line : lines)
            EXPECT_LE(line.size(), MaxShownLineChars);
        EXPECT_EQ(lines.join(QString()), QString(total, 'Z'));
        f.terminal->SetHexView(true); // then back: drawn again in one piece
        f.terminal->SetHexView(false);
    }
    EXPECT_FALSE(f.terminal->View()->document()->isUndoRedoEnabled());
}
