#include "MapGeometry.h"

#include <algorithm>

namespace orvane {

MapGeometry::MapGeometry(const WorldMapData &data)
    : m_header(data.header())
{
    // A step takes 4 bytes of the point lists: room for every point without regrowing.
    m_lon.reserve(std::size_t(data.pointListBytes() / worldmap::StepBytes) + 16);
    m_lat.reserve(m_lon.capacity());
    readLayer(data, 0, m_records[0]);
    for (int layer = 0; layer < Layers; ++layer)
        if (m_header.layerOffset[layer] >= 0)
            readLayer(data, m_header.layerOffset[layer], m_records[1 + layer]);
    for (int i = 0; i <= Layers; ++i) {
        const std::vector<Record> &records = m_records[i];
        const bool ordered = std::is_sorted(records.begin(), records.end(),
                                            [](const Record &a, const Record &b) { return a.north < b.north; });
        if (!ordered)
            continue;
        std::vector<std::int32_t> &south = m_southSoFar[i];
        south.reserve(records.size());
        for (const Record &r : records)
            south.push_back(south.empty() ? r.south : std::max(south.back(), r.south));
    }
    // The estimate is within a few percent for lists that do not share bytes: a copy to trim
    // it would cost more than it frees.
    if (m_lon.capacity() > m_lon.size() + m_lon.size() / 8) {
        m_lon.shrink_to_fit();
        m_lat.shrink_to_fit();
    }
}

bool MapGeometry::listed(int layer) const
{
    return layer == BaseLayer || (layer >= 0 && layer < Layers && m_header.layerOffset[layer] >= 0);
}

const std::vector<MapGeometry::Record> &MapGeometry::records(int layer) const
{
    static const std::vector<Record> none;
    if (layer < BaseLayer || layer >= Layers)
        return none;
    return m_records[1 + layer];
}

MapGeometry::Span MapGeometry::recordsBetween(int layer, std::int32_t northUnits, std::int32_t southUnits) const
{
    const std::vector<Record> &all = records(layer);
    if (layer < BaseLayer || layer >= Layers || m_southSoFar[1 + layer].size() != all.size())
        return {0, all.size()};
    const std::vector<std::int32_t> &south = m_southSoFar[1 + layer];
    // Before `first` every record ends north of the band; from `last` on every one begins south of it.
    const std::size_t first = std::size_t(std::lower_bound(south.begin(), south.end(), northUnits) - south.begin());
    const auto past = std::upper_bound(all.begin() + std::ptrdiff_t(first), all.end(), southUnits,
                                       [](std::int32_t value, const Record &r) { return value < r.north; });
    return {first, std::size_t(past - all.begin())};
}

void MapGeometry::readLayer(const WorldMapData &data, std::int64_t offset, std::vector<Record> &out)
{
    std::int32_t lon[WorldMapData::MaxPoints];
    std::int32_t lat[WorldMapData::MaxPoints];
    WorldMapData::LayerWalk walk = data.walk(offset);
    WorldMapRecord r;
    while (walk.next(r)) {
        // Against the data's own bounds, not any view: the same for every paint.
        if (r.south < m_header.north || r.east < m_header.west || r.west > m_header.east)
            continue;
        if (r.north > m_header.south)
            break;
        const int count = data.decode(r, lon, lat);
        if (count == 0)
            continue;
        const std::size_t first = m_lon.size();
        m_lon.insert(m_lon.end(), lon, lon + count);
        m_lat.insert(m_lat.end(), lat, lat + count);
        out.push_back(
            Record{r.north, r.west, r.south, r.east, std::uint32_t(first), std::uint16_t(count), r.style, r.flags});
    }
}

} // namespace orvane
