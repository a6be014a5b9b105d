// Encodes one point list of WORLD_LIN (layout in WorldMapFormat.h).
#pragma once

#include "GeoChain.h"

#include <QByteArray>

namespace orvane::mapgen {

// An absolute point first; then runs of up to 255 int16 steps, each after its count byte; a
// count byte 0 and an absolute point wherever a step does not fit into 16 bits.
QByteArray encodePointList(const MapChain &points);

} // namespace orvane::mapgen
