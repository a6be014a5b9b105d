// Point-in-area test against a set of outlines, such as a country's DCW polygons.
#pragma once

#include "GeoChain.h"

namespace orvane::mapgen {

class PolygonSet {
public:
    explicit PolygonSet(std::vector<GeoChain> outlines);

    // True when `p` lies inside any of the outlines (each taken as a closed ring).
    bool contains(const GeoPoint &p) const;

private:
    struct Box {
        double west, south, east, north;
    };
    std::vector<GeoChain> m_outlines;
    std::vector<Box> m_boxes;
};

} // namespace orvane::mapgen
