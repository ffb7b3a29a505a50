/*
 * Names the settings store and, once, copies the file kept under the older organisation name into
 * the new location. This has to run before anything reads the store.
 */
#include "shell/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace Settings {

bool TakeOver(const QString& oldFile, const QString& newFile) {
    // An existing new file always wins, so the copy happens at most once; an old path that is
    // missing or is not a file gives nothing to copy.
    if (QFileInfo::exists(newFile) || !QFileInfo(oldFile).isFile()) return false;
    // QFile::copy does not create folders, so the target's folder is made first.
    if (!QDir().mkpath(QFileInfo(newFile).absolutePath())) return false;
    return QFile::copy(oldFile, newFile);
}

void UseStore() {
    QCoreApplication::setOrganizationName(QLatin1String(Organisation));
    QCoreApplication::setApplicationName(QLatin1String(ApplicationName));
    // The organisation and application names set just above decide this default file name.
    const QString newFile = QSettings().fileName();
    const QString oldFile =
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QLatin1String(OldOrganisation),
                  QLatin1String(ApplicationName))
            .fileName();
    TakeOver(oldFile, newFile);
}

} // namespace Settings
