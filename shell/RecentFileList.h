#pragma once

#include <QString>
#include <QStringList>

// The recent-file list: up to 8 absolute paths, most recent first, stored in
// the section "Recent File List" as File1 .. File8.
class RecentFileList {
public:
    explicit RecentFileList(int size = 8);

    void Load();
    void Save() const;
    // Moves path to the top (adding it when new) and saves.
    void Add(const QString& path);
    // Removes the entry at index and saves.
    void Remove(int index);
    const QStringList& Entries() const { return entries_; }
    int Size() const { return size_; }

private:
    int size_;
    QStringList entries_;
};
