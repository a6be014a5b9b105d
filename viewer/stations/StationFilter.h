// Which stations the station list shows: a text found in the name, country or region, only those
// on the air now, only those within a distance of my position, ceased ones hidden. The list keeps
// its order, columns and colours; the others are only hidden.
#pragma once

#include "FrameRecord.h"
#include "Position.h"

#include <QSet>
#include <QString>

#include <optional>

namespace orvane {

struct StationFilter {
    QString text;            // case-blind, in the station's name, country or region; empty: any
    bool onAirOnly = false;  // only the stations in `onAir`
    QSet<QString> onAir;     // names (trimmed) of the stations with a broadcast on the air now
    bool hideCeased = false; // the notes say the station has ceased
    double withinMiles = 0;  // > 0: only the stations this near `from`
    std::optional<Position> from;

    bool active() const { return !text.trimmed().isEmpty() || onAirOnly || hideCeased || withinMiles > 0; }
};

// Whether the list shows the station. A distance asked for without a position hides nothing:
// the list says so instead of emptying.
bool stationPasses(const FrameRecord &station, const StationFilter &filter);

} // namespace orvane
