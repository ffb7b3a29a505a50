#pragma once

#include <QIcon>

// The simulator toolbar's button pictures (res/icons), one per command id of
// the toolbar.
QIcon SimToolIcon(int commandId);
