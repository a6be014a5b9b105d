#include "WorldMapWriter.h"

#include "ByteFields.h"
#include "MapUnits.h"
#include "PointListWriter.h"
#include "WorldMapData.h"

#include <algorithm>
#include <limits>

namespace orvane::mapgen {

WorldMapWriter::WorldMapWriter()
{
    std::fill(std::begin(m_layerOffset), std::end(m_layerOffset), -1);
    m_layerOffset[11] = 0; // entries 10 and 11 are never read; 11 has always been 0
}

void WorldMapWriter::beginLayer(int layer)
{
    m_layerOffset[layer] = std::int32_t(m_win.size());
}

bool WorldMapWriter::addRecord(const MapChain &points, std::uint8_t style, bool area)
{
    using namespace worldmap;
    if (points.empty() || int(points.size()) > MaxRecordPoints)
        return false;
    const QByteArray list = encodePointList(points);
    if (list.size() > std::numeric_limits<std::uint16_t>::max())
        return false;
    const MapBounds b = boundsOf(points);
    std::uint8_t r[RecordBytes] = {};
    writeI32(r + NorthAt, b.north);
    writeI32(r + WestAt, b.west);
    writeI32(r + SouthAt, b.south);
    writeI32(r + EastAt, b.east);
    writeI32(r + LineOffsetAt, std::int32_t(m_lin.size()));
    writeU16(r + LineBytesAt, std::uint16_t(list.size()));
    writeU16(r + PointCountAt, std::uint16_t(points.size()));
    r[StyleAt] = style;
    r[FlagsAt] = area ? (FlagArea | FlagAreaMark) : 0;
    m_win.append(reinterpret_cast<const char *>(r), RecordBytes);
    m_lin.append(list);
    return true;
}

void WorldMapWriter::endLayer()
{
    m_win.append(QByteArray(worldmap::RecordBytes, '\0'));
}

QByteArray WorldMapWriter::header() const
{
    using namespace worldmap;
    QByteArray hdr(HeaderBytes, '\0');
    auto *p = reinterpret_cast<std::uint8_t *>(hdr.data());
    writeI32(p, WorldNorth);
    writeI32(p + 4, WorldWest);
    writeI32(p + 8, WorldSouth);
    writeI32(p + 12, WorldEast);
    for (int i = 0; i < LayerSlots; ++i)
        writeI32(p + 16 + 4 * i, m_layerOffset[i]);
    return hdr;
}

} // namespace orvane::mapgen
