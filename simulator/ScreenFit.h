#pragma once

class QWidget;

// Puts window wholly on the screen that anchor (or, without one, the
// application's main window) is on: a remembered place that is off that
// screen now, or a size larger than it, is pulled back. Before or after the
// window is shown.
void FitOnScreen(QWidget* window, const QWidget* anchor = nullptr);
