// Reads GMT's multi-segment text output: '>' header lines, then "lon lat" lines.
#pragma once

#include "GeoChain.h"

#include <QString>

namespace orvane::mapgen {

// Longitudes above 180 (GMT's 0..360 form) are moved to -180..180. Segments of fewer than two
// points are dropped. False with `error` set when the file cannot be read or a line is malformed.
bool readGmtSegments(const QString &path, std::vector<GeoChain> &segments, QString &error);

} // namespace orvane::mapgen
