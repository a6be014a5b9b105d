// The haversine formula behind greatCircleRadians.
#include "GreatCircle.h"

#include <algorithm>
#include <cmath>

namespace orvane {

double greatCircleRadians(double lon1, double lat1, double lon2, double lat2)
{
    constexpr double rad = M_PI / 180.0;
    const double p1 = lat1 * rad, p2 = lat2 * rad;
    const double dLat = p2 - p1, dLon = (lon2 - lon1) * rad;
    const double h =
        std::sin(dLat / 2) * std::sin(dLat / 2) + std::cos(p1) * std::cos(p2) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * std::asin(std::min(1.0, std::sqrt(h)));
}

} // namespace orvane
