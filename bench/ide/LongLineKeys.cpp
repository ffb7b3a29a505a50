// Times keys in an editor view on a source with one very long line, headless:
// each key is pressed, the view repainted, and the time until both are done
// taken. Two cases: the file opened (its long line shown cut) and the same
// text put into the editor as one line (what a paste makes), to show what
// the cut saves. Prints the slowest and the median key of each.
//
//   orvanta_long_line_keys [MEGABYTES [WHOLE_MEGABYTES]]   (defaults 10 and 1)
//
// The whole line is laid out at every key, so the second case gets its own,
// smaller size: at 10 MB a run takes many minutes.
#include "NullChannel.h"
#include "editor/SourceEditor.h"
#include "session/DebugChannel.h"
#include "session/SourceDocument.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Presses the keys of a user on the long line (line 1) and reports.
void TimeKeys(const char* name, SourceEditor& view) {
    view.resize(900, 600);
    view.show();
    view.setFocus();
    QApplication::processEvents();
    view.setCursorPosition(1, 0);
    struct Press {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    };
    const Press keys[] = {{Qt::Key_End, {}},  {Qt::Key_Left, {}},  {Qt::Key_A, {}},
                          {Qt::Key_Home, {}}, {Qt::Key_Right, {}}, {Qt::Key_B, {}},
                          {Qt::Key_Down, {}}, {Qt::Key_Up, {}},    {Qt::Key_End, {}}};
    std::vector<double> ms;
    QElapsedTimer clock;
    for (int round = 0; round < 3; ++round) {
        for (const Press& p : keys) {
            clock.start();
            QTest::keyClick(&view, p.key, p.mods);
            view.viewport()->repaint();
            QApplication::processEvents();
            ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        }
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-28s keys %zu  median %8.1f ms  slowest %8.1f ms\n", name, ms.size(),
                ms[ms.size() / 2], ms.back());
    std::fflush(stdout);
    view.hide();
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    const long megabytes = argc > 1 ? std::max(1L, std::atol(argv[1])) : 10;
    const long wholeMegabytes = argc > 2 ? std::max(1L, std::atol(argv[2])) : 1;
    auto source = [](long mb) {
        QByteArray text = "        mvi a, 1\r\n; ";
        text += QByteArray(static_cast<qsizetype>(mb) << 20, 'x');
        text += "\r\n        hlt\r\n";
        return text;
    };
    QByteArray text = source(megabytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.85"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) return 2;
    file.close();

    NullChannel channel(false);
    {
        SourceDocument doc;
        QElapsedTimer open;
        open.start();
        if (!doc.OnOpenDocument(path)) return 3;
        SourceEditor view(&doc, channel, nullptr);
        std::printf("opened %ld MB in %.1f ms, line 1 shown as %d characters\n", megabytes,
                    static_cast<double>(open.nsecsElapsed()) / 1e6,
                    static_cast<int>(view.LineText(1).size()));
        std::fflush(stdout);
        TimeKeys("opened (line shown cut)", view);
    }
    {
        SourceDocument doc;
        doc.OnNewDocument();
        SourceEditor view(&doc, channel, nullptr);
        text = source(wholeMegabytes);
        std::printf("%ld MB put in whole\n", wholeMegabytes);
        view.SendScintilla(QsciScintillaBase::SCI_APPENDTEXT,
                           static_cast<unsigned long>(text.size()), text.constData());
        TimeKeys("put in whole (as a paste)", view);
    }
    return 0;
}
