/*
 * Looks up a toolbar button's picture by command id in Pictures.
 */
#include "simulator/SimToolIcons.h"

#include "session/Pictures.h"

QIcon SimToolIcon(int id) {
    return Pictures::SimulatorIcon(id);
}
