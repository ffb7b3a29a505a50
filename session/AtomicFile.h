#pragma once

#include "asm/Lexer.h"

#include <QByteArray>
#include <QString>

// Writes bytes to a temporary file in the folder of path and renames it over
// path, so that a failed write never touches the old file. Every short write
// and every error of write, sync, close and rename counts as a failure (the
// temporary file is removed). A symbolic link is written through; an
// existing file keeps its permission bits. An existing file the user may not
// write is left alone (the rename would need only the folder's permission).
// On failure error says why.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error);

// Whether the user may write the existing file at path (checked with the
// effective and file-system ids, so a test can take another user's rights).
bool MayWriteFile(const QString& path);

// Largest source file read: the assembler's limit, so that the editor opens
// every file the command-line tool assembles and no other.
constexpr qint64 MaxReadBytes = static_cast<qint64>(SourceReader::MaxSourceBytes);

// Removes what an interrupted save or build left beside path: files named
// like the temporary files written for it (".NAME.XXXXXX" and
// ".NAME.debug.XXXXXX") that are older than a minute and that no process
// has open. Returns how many went.
int RemoveStaleTemporaries(const QString& path);

// Reads the regular file at path, at most MaxReadBytes. The open does not
// block, so a path that names a FIFO or a device fails at once. On failure
// error says why (without the path) and notFound tells a missing file apart.
bool ReadRegularFile(const QString& path, QByteArray* bytes, QString* error,
                     bool* notFound = nullptr);
