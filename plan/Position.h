// Positions as a navigator types them: "54N10E", "54°30'N 010°15'E", or signed decimal degrees
// "54.5 -10.25" (latitude first, north and east positive).
#pragma once

#include <QString>

#include <optional>

namespace orvane {

// Minutes of arc, east and SOUTH positive, as everywhere in the data; fractions allowed.
struct Position {
    double lonMinutes = 0;
    double latMinutes = 0;
};

// nullopt for text that is no position, or a latitude beyond 90 / longitude beyond 180 degrees.
std::optional<Position> parsePosition(const QString &text);

// "54°30.0'N 010°15.0'E"
QString formatPosition(const Position &position);

} // namespace orvane
