#pragma once

// The Caps Lock and Num Lock states, where the window system tells them.
namespace LockKeys {
// False when they cannot be read (no X11 display).
bool Query(bool& capsLock, bool& numLock);
} // namespace LockKeys
