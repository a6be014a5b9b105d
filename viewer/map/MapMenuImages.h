// The 13 x 13 images of the map menu's items, drawn in code on light grey.
#pragma once

#include <QImage>

namespace orvane {

// Image 205 to 211: blue arrows left, right, up and down; magnifying glasses with a plus and
// with a minus; four blue arrows pointing outward around a small black diamond. A null image
// for any other number.
QImage MapMenuImage(int imageId);

} // namespace orvane
