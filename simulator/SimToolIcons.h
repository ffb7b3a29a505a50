#pragma once

#include <QIcon>

// The simulator toolbar's button images, drawn rather than loaded: one per
// command id of the toolbar.
QIcon SimToolIcon(int commandId);
