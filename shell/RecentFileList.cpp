/*
 * Keeps a bounded list of recent paths in memory and mirrors it to the settings store. Load reads
 * keys 1 to size. Add and Remove change the list and then call Save. Save writes one key per entry
 * and removes the keys beyond the list.
 */
#include "shell/RecentFileList.h"

#include "shell/Settings.h"

#include <QFileInfo>
#include <QSettings>

RecentFileList::RecentFileList(int size) : size_(size) {}

void RecentFileList::Load() {
    QSettings settings;
    settings.beginGroup(QLatin1String(Settings::RecentFileSection));
    entries_.clear();
    for (int i = 1; i <= size_; ++i) {
        const QString path =
            settings.value(QString::fromLatin1(Settings::RecentFileEntry).arg(i)).toString();
        // Empty and repeated values are skipped, so gaps in the store close up and the list can
        // come out shorter than size.
        if (!path.isEmpty() && !entries_.contains(path)) entries_.append(path);
    }
}

void RecentFileList::Save() const {
    QSettings settings;
    settings.beginGroup(QLatin1String(Settings::RecentFileSection));
    for (int i = 1; i <= size_; ++i) {
        const QString key = QString::fromLatin1(Settings::RecentFileEntry).arg(i);
        // Keys past the end of the list are removed, so an entry dropped from the list cannot come
        // back on the next Load.
        if (i <= entries_.size())
            settings.setValue(key, entries_[i - 1]);
        else
            settings.remove(key);
    }
}

void RecentFileList::Add(const QString& path) {
    // A relative path is made absolute against the current directory before the duplicate check.
    const QString full = QFileInfo(path).absoluteFilePath();
    entries_.removeAll(full);
    entries_.prepend(full);
    // With size 8, adding a ninth distinct path puts it first and drops the oldest entry.
    while (entries_.size() > size_)
        entries_.removeLast();
    Save();
}

void RecentFileList::Remove(int index) {
    if (index < 0 || index >= entries_.size()) return;
    entries_.removeAt(index);
    Save();
}
