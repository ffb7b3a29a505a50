#include "shell/Settings.h"

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

// GoogleTest with one QApplication for every widget test, headless. CTest
// runs test processes in parallel, so each one gets settings and data folders
// of its own: no test sees another's recent files or options, nor the user's.
int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/orvanta-ui-test-XXXXXX"));
    if (!home.isValid()) return 2;
    const QByteArray config = (home.path() + QStringLiteral("/config")).toLocal8Bit();
    const QByteArray data = (home.path() + QStringLiteral("/data")).toLocal8Bit();
    setenv("XDG_CONFIG_HOME", config.constData(), 1);
    setenv("XDG_DATA_HOME", data.constData(), 1);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromLocal8Bit(config));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromLocal8Bit(config));
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    Settings::UseStore();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
