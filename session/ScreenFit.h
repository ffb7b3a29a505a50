#pragma once

class QWidget;

// Puts window wholly on the screen that anchor (or, without one, the
// application's main window) is on: a remembered place that is off that
// screen now, or a size larger than it, is pulled back. Before or after the
// window is shown.
void FitOnScreen(QWidget* window, const QWidget* anchor = nullptr);

// Places a window that has no remembered place: beside neighbour when one is
// given and there is room (below, right, above, left), else just below the
// main window's menus and toolbars; never over those where the screen leaves
// room, and always wholly on the screen, frame included.
void PlaceNewWindow(QWidget* window, const QWidget* neighbour = nullptr);

// From now on every dialog is fitted as it is shown: wholly on the main
// window's screen and, where the screen leaves room, clear of the main
// window's menu bar; and every top-level window is fitted again once the
// window manager has placed it. Once per application; the filter lives as
// long as it.
void FitDialogsOnScreen();

class QByteArray;

// Restores a placement saved by QWidget::saveGeometry unless it is not one a
// window could have saved: unreadable, or a size that is not positive or is
// below what window can be made. False when nothing was restored.
bool RestoreSavedGeometry(QWidget* window, const QByteArray& saved);
