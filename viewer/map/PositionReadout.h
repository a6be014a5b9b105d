// The map tooltip's text for the position under the pointer.
#pragma once

#include "MapViewport.h"

#include <QString>

namespace orvane {

// " %2d°%02d%c / %3d°%02d%c": latitude, then longitude, each with its hemisphere letter
// (zero counts as north and as west). Empty beyond 180 degrees or 90 degrees, where the
// tooltip hides.
QString PositionReadout(const ReadoutPosition &position);

} // namespace orvane
