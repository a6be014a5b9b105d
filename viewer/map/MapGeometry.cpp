#include "MapGeometry.h"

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
        out.push_back(Record{r.north, r.west, r.south, r.east, std::uint32_t(first), std::uint16_t(count),
                             r.style, r.flags});
    }
}

} // namespace orvane
