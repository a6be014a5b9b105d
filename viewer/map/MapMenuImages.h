// The 13 x 13 images of the map menu's items, drawn in code on light grey.
#pragma once

#include <QImage>

namespace orvane {

// Image 205 to 211: blue arrows left, right, up and down; magnifying glasses with a plus and
// with a minus; four blue arrows pointing outward around a small black diamond. A null image
// for any other number. At a `ratio` above 1 the image has 13 x ratio device pixels a side,
// drawn finer, and carries the ratio as its device pixel ratio.
QImage MapMenuImage(int imageId, double ratio = 1.0);

} // namespace orvane
