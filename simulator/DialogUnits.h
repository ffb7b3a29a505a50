#pragma once

#include <QRect>
#include <QSize>

// Window geometry is given in dialog units of an 8-point dialog font, whose
// base units are 6 x 13 pixels: x pixels = units * 6 / 4, y pixels = units * 13 / 8.
inline int DluX(int units) {
    return units * 6 / 4;
}
inline int DluY(int units) {
    return units * 13 / 8;
}
inline QSize DluSize(int w, int h) {
    return {DluX(w), DluY(h)};
}
