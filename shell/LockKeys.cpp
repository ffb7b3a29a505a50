#include "shell/LockKeys.h"

#include <QGuiApplication>

#ifdef ORVANTA_HAVE_X11
#include <X11/XKBlib.h>
#endif

namespace LockKeys {
bool Query(bool& capsLock, bool& numLock) {
#ifdef ORVANTA_HAVE_X11
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) return false;
    unsigned state = 0;
    if (XkbGetIndicatorState(display, XkbUseCoreKbd, &state) != Success) return false;
    // Indicator 0 is Caps Lock and 1 is Num Lock on every usual keymap.
    capsLock = state & 1u;
    numLock = state & 2u;
    return true;
#else
    (void)capsLock;
    (void)numLock;
    return false;
#endif
}
} // namespace LockKeys
