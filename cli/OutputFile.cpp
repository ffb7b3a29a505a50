/*
 * Writes output files as all or nothing. The bytes go to a new temporary file in the target's
 * folder, which then gets the right mode and is renamed over the target after a last check.
 * CheckTarget accepts only a missing target or a writable regular file that is no symbolic link.
 * CreateTemporary registers each temporary name with TemporaryFiles until it is renamed or
 * removed. The file also keeps the first standard output error and recognises folders that belong
 * to the system.
 */
#include "cli/OutputFile.h"

#include "debuginfo/TemporaryFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace cli {

namespace {

std::string SystemText(int error) {
    return std::strerror(error);
}

// The target's state: "" when it is missing or a writable regular file.
std::string CheckTarget(const std::string& path, bool& exists, mode_t& mode) {
    // lstat is used so that a symbolic link is itself reported, not followed.
    struct stat st {};
    exists = ::lstat(path.c_str(), &st) == 0;
    if (!exists) return errno == ENOENT ? "" : SystemText(errno);
    if (S_ISLNK(st.st_mode)) return "a symbolic link";
    if (S_ISDIR(st.st_mode)) return SystemText(EISDIR);
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    if (::access(path.c_str(), W_OK) != 0) return SystemText(errno);
    // Keeps the permission bits, so the file that replaces the target can get the same ones.
    mode = st.st_mode & 07777;
    return "";
}

// A new temporary file beside path: its descriptor (name in temp, listed
// in TemporaryFiles as slot), or -1.
int CreateTemporary(const std::string& path, std::string& temp, int& slot) {
    // "out/prog.hex" gives "out/.prog.hex.XXXXXX", and "prog.bin" gives ".prog.bin.XXXXXX".
    // Staying in the same folder keeps the rename on the same file system.
    const auto slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    temp = folder + "." + (name.empty() ? std::string("out") : name) + ".XXXXXX";
    // Lives until the end of the function, so mkostemp and Remember both happen while it exists.
    TemporaryFiles::SignalsHeld held;
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    slot = fd >= 0 ? TemporaryFiles::Remember(temp) : -1;
    return fd;
}

} // namespace

namespace {
// Keeps only the first error seen; later errors never replace it.
int stdoutError = 0;
}

std::string SourceFolder(const std::string& path) {
    const auto slash = path.rfind('/');
    // "a.85" gives ".", "/a.85" gives "/", and "src/a.85" gives "src".
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string SystemFolderReason(const std::string& folder) {
    const std::string reason = "'" + folder + "' is a folder of the system's own";
    struct statfs fs {};
    if (::statfs(folder.c_str(), &fs) == 0) {
        // proc, sysfs and devpts mounts are refused by their file system type.
        switch (fs.f_type) {
        case PROC_SUPER_MAGIC:
        case SYSFS_MAGIC:
        case DEVPTS_SUPER_MAGIC:
            return reason;
        default:
            break;
        }
    }
    // /dev itself (its file system is a tmpfs like /dev/shm, which is fine).
    char* real = ::realpath(folder.c_str(), nullptr);
    // The folder is resolved first, so a path that leads to /dev through links or ".." is caught
    // too.
    const bool dev = real && std::strcmp(real, "/dev") == 0;
    std::free(real);
    return dev ? reason : "";
}

bool FlushStdout() {
    errno = 0;
    // errno is cleared first, so a stale value is not recorded when the failure sets none; EIO is
    // used then.
    const bool ok = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (!ok && stdoutError == 0) stdoutError = errno ? errno : EIO;
    return ok;
}

int StdoutError() {
    return stdoutError;
}

void NoteStdoutError(int error) {
    if (stdoutError == 0) stdoutError = error ? error : EIO;
}

std::string CheckOutputFile(const std::string& path) {
    // An empty path or one ending in '/' names no file and is reported as EISDIR.
    if (path.empty() || path.back() == '/') return SystemText(EISDIR);
    bool exists = false;
    mode_t mode = 0;
    if (std::string reason = CheckTarget(path, exists, mode); !reason.empty()) return reason;
    std::string temp;
    int slot = -1;
    // Checks that a file can be created beside the target; the probe is closed, removed and
    // unlisted at once.
    const int fd = CreateTemporary(path, temp, slot);
    if (fd < 0) return SystemText(errno);
    ::close(fd);
    ::unlink(temp.c_str());
    TemporaryFiles::Forget(slot);
    return "";
}

std::string WriteOutputFile(const std::string& path, std::string_view bytes) {
    if (path.empty() || path.back() == '/') return SystemText(EISDIR);
    bool exists = false;
    mode_t mode = 0;
    if (std::string reason = CheckTarget(path, exists, mode); !reason.empty()) return reason;
    if (!exists) {
        // umask can only be read by setting it, so it is restored right away. With a mask of 022,
        // a new file gets 0644.
        const mode_t mask = ::umask(022);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    std::string temp;
    int slot = -1;
    const int fd = CreateTemporary(path, temp, slot);
    if (fd < 0) return SystemText(errno);
    std::string reason;
    for (std::size_t done = 0; done < bytes.size() && reason.empty();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            reason = SystemText(n < 0 ? errno : EIO);
        else
            done += static_cast<std::size_t>(n);
    }
    // Gives the new file the old target's mode, or for a new target the mode the mask allows.
    if (reason.empty() && ::fchmod(fd, mode) != 0) reason = SystemText(errno);
    if (::close(fd) != 0 && reason.empty()) reason = SystemText(errno);
    // Checked again: the target may have changed meanwhile.
    if (reason.empty()) reason = CheckTarget(path, exists, mode);
    // The rename replaces the target in one step, so readers see either the old file or the
    // complete new one.
    if (reason.empty() && ::rename(temp.c_str(), path.c_str()) != 0) reason = SystemText(errno);
    // After any failure the temporary file is removed, so the target is left untouched.
    if (!reason.empty()) ::unlink(temp.c_str());
    TemporaryFiles::Forget(slot);
    return reason;
}

} // namespace cli
