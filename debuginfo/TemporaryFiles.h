#pragma once

#include <signal.h>
#include <string>

// The temporary files and folders this process is making, listed so that a
// signal handler can remove them before the process ends (a Ctrl+C during a
// write must not leave ".NAME.XXXXXX" behind). Kept here, in the lowest layer
// that makes temporary files; the front end decides which signals clean up.
namespace TemporaryFiles {

// Lists path; the returned slot is given back to Forget. -1 when the list is
// full or the path too long (the path is then simply not cleaned up).
int Remember(const std::string& path, bool folder = false);
void Forget(int slot);

// Removes every listed file, then every listed folder. Async-signal-safe.
void RemoveAll() noexcept;

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread while it lives, so
// that a file is never made without being listed.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t old_;
};

} // namespace TemporaryFiles
