#include "PositionReadout.h"

namespace orvane {

QString PositionReadout(const ReadoutPosition &position)
{
    int lon = position.lonWest;
    int lat = position.latNorth;
    if (lon > 10800 || lon < -10800 || lat > 5400 || lat < -5400)
        return QString();
    char latLetter = 'N';
    if (lat < 0) {
        latLetter = 'S';
        lat = -lat;
    }
    char lonLetter = 'W';
    if (lon < 0) {
        lonLetter = 'E';
        lon = -lon;
    }
    return QString::asprintf(" %2d\u00B0%02d%c / %3d\u00B0%02d%c", lat / 60, lat % 60, latLetter, lon / 60, lon % 60,
                             lonLetter);
}

} // namespace orvane
