// A station found by the name a received picture carries (its Station tag), for where the
// chart was sent from.
#pragma once

#include "FrameSet.h"

#include <QString>

#include <optional>

namespace orvane {

struct StationPosition {
    double lonDegrees = 0; // east positive
    double latDegrees = 0; // north positive
};

// The station whose name is `name` (case and spacing aside); else the first whose name holds
// it or is held by it; none for an empty name.
std::optional<StationPosition> stationPositionByName(const FrameSet &stations, const QString &name);

} // namespace orvane
