#pragma once

#include <QByteArray>
#include <QString>

// Writes bytes to a temporary file in the folder of path and renames it over
// path, so that a failed write never touches the old file. Every short write
// and every error of write, sync, close and rename counts as a failure (the
// temporary file is removed). A symbolic link is written through; an
// existing file keeps its permission bits. On failure error says why.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error);
