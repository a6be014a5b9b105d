// The world map data decoded once, for the life of the map data: every layer's records that
// can ever be drawn, with their points in compact arrays, so that a paint only projects.
//
// What a paint would leave out whatever the view is already left out here, by the same rules:
// a record outside the header's bounds is skipped, one beyond its south ends the layer, and a
// record whose point list does not decode is skipped. Points are cut to MaxPoints per record.
#pragma once

#include "WorldMapData.h"

#include <cstdint>
#include <vector>

namespace orvane {

class MapGeometry {
public:
    static constexpr int BaseLayer = -1;
    static constexpr int Layers = 10; // layers 0..9 besides the base layer

    struct Record {
        std::int32_t north, west, south, east; // as in the record index
        std::uint32_t first;                   // index of its first point in lon() and lat()
        std::uint16_t count;                   // at least 1
        std::uint8_t style, flags;
    };

    MapGeometry() = default; // no layers, no points
    explicit MapGeometry(const WorldMapData &data);

    const WorldMapHeader &header() const { return m_header; }
    // Whether the header lists the layer (the base layer always counts as listed).
    bool listed(int layer) const;
    // The records of the base layer or of layer 0..9 in index order; none for an absent layer.
    const std::vector<Record> &records(int layer) const;
    // Indexes [first, last) into records(layer) outside which every record lies wholly north of
    // `northUnits` or wholly south of `southUnits` (thousandths of a minute, south positive):
    // a paint need not look at those. The whole layer when its index is not in order of north.
    struct Span {
        std::size_t first = 0;
        std::size_t last = 0;
    };
    Span recordsBetween(int layer, std::int32_t northUnits, std::int32_t southUnits) const;
    // Longitudes and latitudes of all points, thousandths of a minute.
    const std::int32_t *lon() const { return m_lon.data(); }
    const std::int32_t *lat() const { return m_lat.data(); }
    std::size_t pointCount() const { return m_lon.size(); }

private:
    void readLayer(const WorldMapData &data, std::int64_t offset, std::vector<Record> &out);

    WorldMapHeader m_header{};
    std::vector<Record> m_records[Layers + 1]; // [0] the base layer, [1 + i] layer i
    // Per layer, when its records come in order of north (the map data's index does): the
    // largest south of each record and all before it, rising, for a binary search.
    std::vector<std::int32_t> m_southSoFar[Layers + 1];
    std::vector<std::int32_t> m_lon;
    std::vector<std::int32_t> m_lat;
};

} // namespace orvane
