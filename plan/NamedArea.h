// Chart areas given by name rather than corners, read where the text leaves no doubt:
// "SOUTHERN HEMISPHERE 20S - 90S", "10S - 90S, 0E - 090E - 180E" (latitudes, then longitudes
// swept eastward). Anything else ("20S - 30N, EAST OF 145W") is not read.
#pragma once

#include <QByteArray>

#include <optional>

namespace orvane {

struct NamedArea {
    double north = -5400, south = 5400; // latitude bounds, minutes, south positive
    double west = -10800, east = 10800; // longitude bounds, east >= west, may pass 10800

    bool contains(double lonMinutes, double latMinutes) const;
};

std::optional<NamedArea> parseNamedArea(const QByteArray &areaText);

} // namespace orvane
