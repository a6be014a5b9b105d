#include "PolygonSet.h"

#include <algorithm>

namespace orvane::mapgen {

PolygonSet::PolygonSet(std::vector<GeoChain> outlines)
    : m_outlines(std::move(outlines))
{
    for (const GeoChain &o : m_outlines) {
        Box b{o[0].lon, o[0].lat, o[0].lon, o[0].lat};
        for (const GeoPoint &p : o) {
            b.west = std::min(b.west, p.lon);
            b.east = std::max(b.east, p.lon);
            b.south = std::min(b.south, p.lat);
            b.north = std::max(b.north, p.lat);
        }
        m_boxes.push_back(b);
    }
}

bool PolygonSet::contains(const GeoPoint &p) const
{
    for (size_t k = 0; k < m_outlines.size(); ++k) {
        const Box &b = m_boxes[k];
        if (p.lon < b.west || p.lon > b.east || p.lat < b.south || p.lat > b.north)
            continue;
        const GeoChain &o = m_outlines[k];
        bool inside = false;
        for (size_t i = 0, j = o.size() - 1; i < o.size(); j = i++) {
            if ((o[i].lat > p.lat) != (o[j].lat > p.lat)
                && p.lon < (o[j].lon - o[i].lon) * (p.lat - o[i].lat) / (o[j].lat - o[i].lat) + o[i].lon)
                inside = !inside;
        }
        if (inside)
            return true;
    }
    return false;
}

} // namespace orvane::mapgen
