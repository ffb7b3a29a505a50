// Times a Run in the simulator window, headless: a program is built into a
// document, its window opened as Build opens it, F5 pressed, and the time
// taken until the "Exception" box of the stop, with the instructions
// completed and the CPU time of the process. Meanwhile the published state is
// sampled every 5 ms, to show the longest time the panels went without a new
// one. Compare with `orvanta-cli run` on the same source.
//
//   orvanta_ide_run_time [SOURCE.85]   (default bench/cpu-bound-halt.85)
#include "NullChannel.h"
#include "asm/Build.h"
#include "core/RunController.h"
#include "session/DebugChannel.h"
#include "session/MessageService.h"
#include "session/SourceDocument.h"
#include "simulator/SimulatorWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Notes the first box and when it came.
class FirstBox : public IMessageService {
public:
    QMessageBox::StandardButton Show(QWidget*, QMessageBox::Icon, const QString& caption,
                                     const QString& text, QMessageBox::StandardButtons,
                                     QMessageBox::StandardButton) override {
        if (!shown) {
            shown = true;
            elapsedMs = clock.nsecsElapsed() / 1e6;
            cpu = CpuSeconds();
            this->caption = caption;
            this->text = text;
        }
        return QMessageBox::Ok;
    }
    QElapsedTimer clock;
    bool shown = false;
    double elapsedMs = 0;
    double cpu = 0;
    QString caption, text;
};

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/orvanta-ide-run-XXXXXX"));
    if (!home.isValid()) return 2;
    const QByteArray config = (home.path() + QStringLiteral("/config")).toLocal8Bit();
    setenv("XDG_CONFIG_HOME", config.constData(), 1);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromLocal8Bit(config));
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);

    const QString given = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                   : QStringLiteral(ORVANTA_SOURCE_DIR "/bench/cpu-bound-halt.85");
    // Built from a copy, so its debug file goes to the temporary folder.
    const QString source = home.path() + QStringLiteral("/program.85");
    if (!QFile::copy(given, source)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(given));
        return 2;
    }

    FirstBox box;
    Messages::SetService(&box);
    NullChannel channel(true);
    int status = 0;
    {
        SourceDocument doc;
        try {
            BuildProgram(doc.GetMachine(), doc.Parser(), doc.DebugData(), source.toStdString());
        } catch (const Diagnostic& e) {
            std::fprintf(stderr, "%s\n", e.GetMessage().c_str());
            return 1;
        }
        QPointer<SimulatorWindow> window = new SimulatorWindow(doc, channel, nullptr);
        window->Open();
        window->show();
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window);

        // The longest time without a newly published state during the run.
        std::uint64_t lastTstates = 0;
        qint64 lastChange = 0, longestGap = 0;
        QElapsedTimer sampleClock;
        QTimer sampler;
        sampler.setInterval(5);
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            if (!doc.RunControl().IsRunThreadActive()) return;
            MachineSnapshot s;
            doc.RunControl().CopySnapshot(s);
            const qint64 now = sampleClock.elapsed();
            if (s.tstates != lastTstates) {
                longestGap = std::max(longestGap, now - lastChange);
                lastTstates = s.tstates;
                lastChange = now;
            }
        });

        const double cpuStart = CpuSeconds();
        box.clock.start();
        sampleClock.start();
        sampler.start();
        QTest::keyClick(window, Qt::Key_F5);
        QElapsedTimer limit;
        limit.start();
        while (!box.shown && limit.elapsed() < 600'000) {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            QTest::qWait(1);
        }
        sampler.stop();
        doc.RunControl().Join();
        const RunEnd end = doc.RunControl().LastEnd();
        if (!box.shown) {
            std::fprintf(stderr, "no box within 10 minutes\n");
            status = 3;
        } else {
            const double seconds = box.elapsedMs / 1000;
            std::printf("box: %s: %s\n", qPrintable(box.caption), qPrintable(box.text));
            std::printf("instructions: %llu\n", static_cast<unsigned long long>(end.steps));
            std::printf("F5 to the box: %.3f s wall, %.3f s CPU (process)\n", seconds,
                        box.cpu - cpuStart);
            std::printf("speed: %.1f million instructions per second (wall)\n",
                        static_cast<double>(end.steps) / seconds / 1e6);
            std::printf("longest time without a new published state: %lld ms\n",
                        static_cast<long long>(longestGap));
        }
        // Close ends in deleteLater.
        window->Close();
        QElapsedTimer closing;
        closing.start();
        while (window && closing.elapsed() < 5000) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    Messages::SetService(nullptr);
    return status;
}
