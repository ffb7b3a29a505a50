#pragma once

#include <QIcon>
#include <QPixmap>

// The program's pictures: SVG files in res/icons, compiled in as resources.
// Toolbar pictures are drawn for light toolbars; Theme::SetToolIcon derives
// their dark-toolbar form.
namespace Pictures {
// The application icon: an 8085 chip.
QIcon AppIcon();
// The picture of a command of the editor toolbar (16 x 16), or a null icon.
QIcon CommandIcon(int id);
// The picture of a command of the simulator toolbar (20 x 20), or a null icon.
QIcon SimulatorIcon(int id);
// The start-up picture, 486 x 324, with the version written on it.
QPixmap SplashPicture();
} // namespace Pictures
