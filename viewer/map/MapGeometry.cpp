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
    m_lon.shrink_to_fit();
    m_lat.shrink_to_fit();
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
    MapPoint buffer[WorldMapData::MaxPoints];
    WorldMapData::LayerWalk walk = data.walk(offset);
    WorldMapRecord r;
    while (walk.next(r)) {
        // Against the data's own bounds, not any view: the same for every paint.
        if (r.south < m_header.north || r.east < m_header.west || r.west > m_header.east)
            continue;
        if (r.north > m_header.south)
            break;
        const int count = data.decode(r, buffer);
        if (count == 0)
            continue;
        out.push_back(Record{r.north, r.west, r.south, r.east, std::uint32_t(m_lon.size()), std::uint16_t(count),
                             r.style, r.flags});
        for (int i = 0; i < count; ++i) {
            m_lon.push_back(buffer[i].lon);
            m_lat.push_back(buffer[i].lat);
        }
    }
}

} // namespace orvane
