#pragma once

#include <QIcon>
#include <QPixmap>

// The program's pictures, drawn in code so that they scale and need no
// binary resources.
namespace Pictures {
// The application icon: an 8085 chip.
QIcon AppIcon();
// A toolbar picture for a command of the editor toolbar (16 x 15 layout).
QIcon CommandIcon(int id);
// The start-up picture, 486 x 324.
QPixmap SplashPicture();
} // namespace Pictures
