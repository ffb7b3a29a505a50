#pragma once

#include "core/DefaultKitHost.h"
#include "core/Machine.h"
#include "diag/Diagnostic.h"
#include "simulator/KitDeviceHub.h"
#include "tests/ui/WaitFor.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <thread>

namespace kitui {

constexpr std::uint16_t ProgramStart = 0x2000;

// Puts a program given as machine code at ProgramStart and points PC at it.
inline void LoadProgram(Machine& machine, std::initializer_list<std::uint8_t> code) {
    machine.Reset();
    std::uint16_t address = ProgramStart;
    for (std::uint8_t byte : code)
        machine.StoreByte(address++, byte);
    machine.SetStartAddress(ProgramStart);
    machine.RestartAtStart();
    machine.SP = 0xF000;
}

// A machine with a kit host that a hub configures, run on a thread of its own
// the way the simulator window's run thread runs it: Step until a stop, with
// the stop request ending blocking system calls.
class KitRun {
public:
    explicit KitRun(KitDeviceHub& hub) : hub_(hub) {
        host.SetNoDelay(true);
        host.SetStopPredicate([this] { return stop.load(); });
        hub_.Attach(&host);
        machine.SetKitHost(&host);
    }
    ~KitRun() {
        stop = true;
        if (thread_.joinable()) thread_.join();
        machine.SetKitHost(nullptr);
        hub_.Detach(&host);
    }
    KitRun(const KitRun&) = delete;
    KitRun& operator=(const KitRun&) = delete;

    void Start() {
        thread_ = std::thread([this] {
            try {
                while (!stop.load())
                    machine.Step();
            } catch (const Diagnostic& e) {
                code_ = e.GetCode();
                message_ = e.GetMessage();
            }
            finished_ = true;
        });
    }

    // Lets the window thread work until the run has ended; false on timeout.
    bool WaitFinished(int timeoutMs = 5000) {
        if (!WaitFor([this] { return finished_.load(); }, timeoutMs)) return false;
        thread_.join();
        QCoreApplication::processEvents();
        return true;
    }
    bool Finished() const { return finished_.load(); }

    // Valid after WaitFinished.
    int Code() const { return code_; }
    const std::string& Message() const { return message_; }

    Machine machine;
    DefaultKitHost host;
    std::atomic<bool> stop{false};

private:
    KitDeviceHub& hub_;
    std::thread thread_;
    std::atomic<bool> finished_{false};
    int code_ = 0;
    std::string message_;
};

// A hub on a settings file of its own in a fresh folder.
struct HubFixture {
    QTemporaryDir dir;
    QString settingsFile = dir.filePath(QStringLiteral("settings.ini"));
    KitDeviceHub hub{settingsFile};
};

// Saves a picture of the window when ORVANTA_SNAPSHOT_DIR names a folder, for
// looking at the window's look by eye.
inline void Snapshot(QWidget& window, const char* name) {
    const QByteArray dir = qgetenv("ORVANTA_SNAPSHOT_DIR");
    if (dir.isEmpty()) return;
    window.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name) +
                       QStringLiteral(".png"));
}

} // namespace kitui
