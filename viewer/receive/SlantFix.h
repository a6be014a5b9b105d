// The hand alignment: two clicks on an edge that should run straight down give the sound
// card's clock error, and the picture received so far is sheared back by it.
#pragma once

#include <cstdint>

namespace orvane {

// Clock error in ppm (positive: the card samples fast) that makes an edge meant to be vertical
// drift from (x1, y1) to (x2, y2), in picture pixels of lines `width` pixels long. Lines are
// read short by that much, so the picture drifts right by width x error per line. 0 when the
// two points lie on one line.
double slantPpmFromEdge(double x1, double y1, double x2, double y2, int width);

// Pixels of drift per line that `ppm` of clock error gives on lines `width` pixels long.
double driftPixelsPerLine(double ppm, int width);

// Shifts row y of a grey picture left by (y - fromRow) x pixelsPerLine, wrapping round the line
// (a line's end is the next line's start), rounding to whole pixels.
void unshearRows(std::uint8_t *pixels, int width, int height, int bytesPerLine, double pixelsPerLine, int fromRow = 0);

} // namespace orvane
