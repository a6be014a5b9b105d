/*
 * Tests one station against each filter condition in turn and rejects it at the first that fails;
 * an unset condition is skipped, so a default filter passes every station.
 */
#include "StationFilter.h"

#include "Cp1252.h"
#include "Planner.h"
#include "StationColumns.h"
#include "StationNotes.h"

namespace orvane {

bool stationPasses(const FrameRecord &station, const StationFilter &filter)
{
    const QString name = fromCp1252(station.stationName()).trimmed();
    const QString text = filter.text.simplified();
    if (!text.isEmpty()) {
        // Region names are padded with runs of spaces; with both sides simplified, "i africa"
        // finds "I    AFRICA".
        const QString region = fromCp1252(stationCellText(station, 2)).simplified();
        const bool found = name.contains(text, Qt::CaseInsensitive)
                           || fromCp1252(station.country()).contains(text, Qt::CaseInsensitive)
                           || region.contains(text, Qt::CaseInsensitive);
        if (!found)
            return false;
    }
    if (filter.hideCeased && statusFromNotes(station.notes()) == StationStatus::Ceased)
        return false;
    // An exact, case-sensitive lookup, so the set must hold trimmed names.
    if (filter.onAirOnly && !filter.onAir.contains(name))
        return false;
    if (filter.withinMiles > 0 && filter.from) {
        const Position at{double(station.longitude()), double(station.latitude())};
        if (distanceMiles(*filter.from, at) > filter.withinMiles)
            return false;
    }
    return true;
}

} // namespace orvane
