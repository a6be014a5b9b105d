// Dialog layouts are given in dialog units of an 8-point "MS Sans Serif": one horizontal unit is a
// quarter of its 6-pixel average character width, one vertical unit an eighth of its 13-pixel height.
#pragma once

#include <QRect>
#include <QSize>

#include <cmath>

namespace orvane {

inline int dluX(int units) { return int(std::lround(units * 1.5)); }
inline int dluY(int units) { return int(std::lround(units * 1.625)); }
inline QRect dluRect(int x, int y, int w, int h) { return QRect(dluX(x), dluY(y), dluX(w), dluY(h)); }
inline QSize dluSize(int w, int h) { return QSize(dluX(w), dluY(h)); }

} // namespace orvane
