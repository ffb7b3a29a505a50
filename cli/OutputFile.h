#pragma once

#include <string>
#include <string_view>

namespace cli {

// Files orvanta-cli writes (--memory-out) follow the project's rule: a
// temporary file in the same folder, renamed over the target only when
// complete; never through a symbolic link or into a FIFO, device or folder;
// a file the user may not write is not replaced.

// Why path cannot be written that way, or "" when it can: the target, if it
// exists, is a regular file the user may write, and a file can be created in
// its folder (tried, then removed).
std::string CheckOutputFile(const std::string& path);

// Writes bytes to path as above; "" or why it failed (the target is then
// left as it was).
std::string WriteOutputFile(const std::string& path, std::string_view bytes);

// The folder part of path ("." for a bare name).
std::string SourceFolder(const std::string& path);

// Why nothing may be written into folder, or "" when it is an ordinary one:
// the system's own folders (/proc, /sys, /dev and the like) hold names for
// other things (/proc/self/fd/0, /dev/stdin), never files of ours.
std::string SystemFolderReason(const std::string& folder);

// Flushes standard output and remembers the first failure's error number,
// so that the exit can report it (a later flush may no longer say why).
bool FlushStdout();
// The first failure's error number; 0 when none was seen.
int StdoutError();
// Remembers error as the first failure's, unless one was seen already.
void NoteStdoutError(int error);

} // namespace cli
