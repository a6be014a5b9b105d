#include "StationLookup.h"

#include "Cp1252.h"

namespace orvane {

std::optional<StationPosition> stationPositionByName(const FrameSet &stations, const QString &name)
{
    const QString wanted = name.simplified().toUpper();
    if (wanted.isEmpty())
        return std::nullopt;
    std::optional<StationPosition> partial;
    for (int i = 0; i < stations.Count(); ++i) {
        const FrameRecord &s = *stations.at(i);
        const QString n = fromCp1252(s.stationName()).simplified().toUpper();
        // Whole minutes, latitude south positive.
        const StationPosition pos{s.longitude() / 60.0, -s.latitude() / 60.0};
        if (n == wanted)
            return pos;
        if (!partial && !n.isEmpty() && (n.contains(wanted) || wanted.contains(n)))
            partial = pos;
    }
    return partial;
}

} // namespace orvane
