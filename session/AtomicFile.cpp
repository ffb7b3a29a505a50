/*
 * Saves a file by writing a hidden temporary beside it and renaming that over it, reads source
 * files within the assembler's size limit, and clears temporaries an interrupted save left.
 * WriteFileAtomically names its temporaries ".NAME.XXXXXX" through mkstemp, and
 * RemoveStaleTemporaries finds leftovers by that shape, so both must change together. Errors are
 * system messages from errno; the writer puts the target path before them, the reader does not.
 */
#include "session/AtomicFile.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString ErrorText(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

bool Fail(QString* error, const QString& what, int err) {
    if (error)
        *error = QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(err)));
    return false;
}
} // namespace

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
    QFileInfo info(path);
    // Write through a link to the file it names.
    const QString target =
        info.isSymLink() && info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    const QByteArray targetName = QFile::encodeName(target);

    // The temporary sits in the target's own folder so that the rename stays within one file
    // system; mkstemp overwrites the six X's in place, which is why tempName is a mutable copy.
    QByteArray tempName = QFile::encodeName(QFileInfo(target).absoluteDir().filePath(
        QStringLiteral(".%1.XXXXXX").arg(QFileInfo(target).fileName())));
    const int fd = ::mkstemp(tempName.data());
    if (fd < 0) return Fail(error, target, errno);

    auto abandon = [&](int err) {
        ::close(fd);
        ::unlink(tempName.constData());
        return Fail(error, target, err);
    };

    struct stat old {};
    mode_t mode;
    if (::stat(targetName.constData(), &old) == 0) {
        if (!MayWriteFile(target)) return abandon(EACCES);
        // Keeps the set-user-id, set-group-id and sticky bits as well as the read, write and
        // execute bits.
        mode = old.st_mode & 07777;
    } else {
        // umask can only be read by setting it, so it is put back at once. With mask 022 a new
        // file gets 0644, where mkstemp alone would leave 0600.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0) return abandon(errno);

    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    // Loops until every byte is out: a short write moves data on, EINTR retries, and a write of 0
    // becomes EIO rather than spinning forever.
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return abandon(errno);
        }
        if (n == 0) return abandon(EIO);
        data += n;
        left -= n;
    }
    // Flushes the data to storage before the rename makes it visible under the target's name.
    if (::fsync(fd) != 0) return abandon(errno);
    // close releases fd even when it fails, so only the temporary is removed here; abandon would
    // close it a second time.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tempName.constData());
        return Fail(error, target, err);
    }
    if (::rename(tempName.constData(), targetName.constData()) != 0) {
        const int err = errno;
        ::unlink(tempName.constData());
        return Fail(error, target, err);
    }
    return true;
}

bool MayWriteFile(const QString& path) {
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0;
}

bool ReadRegularFile(const QString& path, QByteArray* bytes, QString* error, bool* notFound) {
    // notFound starts false, so it stays false on success and on every failure other than ENOENT.
    if (notFound) *notFound = false;
    auto fail = [&](int err, const QString& text = {}) {
        if (notFound) *notFound = err == ENOENT;
        if (error) *error = text.isEmpty() ? ErrorText(err) : text;
        return false;
    };
    // O_NOCTTY keeps a terminal from becoming the controlling terminal, and O_CLOEXEC keeps fd out
    // of child processes.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return fail(err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        // A directory reports the system's EISDIR text; any other non-regular file gets EINVAL
        // with a fixed message.
        return fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL,
                    S_ISDIR(st.st_mode) ? QString() : QStringLiteral("Not a regular file"));
    }
    if (st.st_size > MaxReadBytes) {
        ::close(fd);
        return fail(EFBIG);
    }
    QByteArray data;
    data.reserve(static_cast<qsizetype>(st.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return fail(err);
        }
        if (n == 0) break;
        // Checked again while reading because the file can grow after fstat; st_size only sizes
        // the reserve.
        if (data.size() + n > MaxReadBytes) {
            ::close(fd);
            return fail(EFBIG);
        }
        data.append(chunk, static_cast<qsizetype>(n));
    }
    ::close(fd);
    if (bytes) *bytes = std::move(data);
    return true;
}

namespace {
// Every file some process of ours has open, by its path.
QSet<QString> OpenFilePaths() {
    // Reads the link targets under /proc/<pid>/fd; entries of /proc that are not processes, or
    // whose fd folder can't be read, add nothing.
    QSet<QString> paths;
    QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
        const QString proc = processes.next();
        QDirIterator fds(proc + QStringLiteral("/fd"), QDir::AllEntries | QDir::System);
        while (fds.hasNext()) {
            const QString target = QFileInfo(fds.next()).symLinkTarget();
            if (!target.isEmpty()) paths.insert(target);
        }
    }
    return paths;
}
} // namespace

int RemoveStaleTemporaries(const QString& path) {
    const QFileInfo info(path);
    const QDir folder = info.absoluteDir();
    // mkstemp's six characters after the name or the name's debug file.
    const QRegularExpression pattern(QStringLiteral("^\\.%1(\\.debug)?\\.[A-Za-z0-9]{6}$")
                                         .arg(QRegularExpression::escape(info.fileName())));
    const QDateTime stale = QDateTime::currentDateTimeUtc().addSecs(-60);
    QStringList candidates;
    // The glob is only a coarse filter before the pattern; Hidden is needed for names starting
    // with a point, and links are never picked.
    const QStringList hidden =
        folder.entryList({QStringLiteral(".") + info.fileName() + QStringLiteral(".*")},
                         QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : hidden) {
        if (!pattern.match(name).hasMatch()) continue;
        const QFileInfo candidate(folder.filePath(name));
        if (candidate.lastModified().toUTC() < stale)
            candidates.append(candidate.absoluteFilePath());
    }
    if (candidates.isEmpty()) return 0;
    // A save or build under way in another instance keeps its file open.
    const QSet<QString> open = OpenFilePaths();
    int removed = 0;
    for (const QString& candidate : candidates)
        if (!open.contains(candidate) && QFile::remove(candidate)) ++removed;
    return removed;
}
