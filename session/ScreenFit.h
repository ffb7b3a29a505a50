#pragma once

class QWidget;

// Puts window wholly on the screen that anchor (or, without one, the
// application's main window) is on: a remembered place that is off that
// screen now, or a size larger than it, is pulled back. Before or after the
// window is shown.
void FitOnScreen(QWidget* window, const QWidget* anchor = nullptr);

// From now on every dialog is fitted as it is shown: wholly on the main
// window's screen and, where the screen leaves room, clear of the main
// window's menu bar; and every top-level window is fitted again once the
// window manager has placed it. Once per application; the filter lives as
// long as it.
void FitDialogsOnScreen();
