#include "WorldMapData.h"

#include "ByteFields.h"

#include <algorithm>

namespace orvane {

namespace {

const std::uint8_t *bytesOf(const QByteArray &a)
{
    return reinterpret_cast<const std::uint8_t *>(a.constData());
}

// The one decoder of a point list; `put(i, lat, lon)` stores point i.
template <class Put> int decodeList(const QByteArray &lin, const WorldMapRecord &r, std::int64_t *bytesRead, Put put)
{
    using namespace worldmap;
    if (bytesRead)
        *bytesRead = 0;
    const int wanted = std::min<int>(r.pointCount, WorldMapData::MaxPoints);
    if (wanted == 0 || r.lineBytes == 0)
        return 0;
    // The list may use its own lineBytes and nothing beyond, and must lie inside WORLD_LIN.
    const std::int64_t end = std::int64_t(r.lineOffset) + r.lineBytes;
    if (end > lin.size())
        return 0;
    const std::uint8_t *const start = bytesOf(lin) + r.lineOffset;
    const std::uint8_t *const stop = bytesOf(lin) + end;
    const std::uint8_t *p = start;

    // Sums kept unsigned: the steps wrap as 32-bit two's complement, never overflow.
    std::uint32_t lat = 0;
    std::uint32_t lon = 0;
    int made = 0;
    bool absolute = true;
    int run = 0; // steps after the last run byte
    for (;;) {
        if (absolute) {
            if (stop - p < AbsolutePointBytes)
                return 0;
            lat = readU32(p);
            lon = readU32(p + 4);
            p += AbsolutePointBytes;
            put(made++, std::int32_t(lat), std::int32_t(lon));
        } else {
            // The run's steps, or those up to the cut, are checked against the list's end at once.
            const int steps = std::min(run, wanted - made);
            if (stop - p < std::int64_t(steps) * StepBytes)
                return 0;
            for (int i = 0; i < steps; ++i, p += StepBytes) {
                lat += std::uint32_t(std::int32_t(readI16(p)));
                lon += std::uint32_t(std::int32_t(readI16(p + 2)));
                put(made++, std::int32_t(lat), std::int32_t(lon));
            }
        }
        if (made == wanted)
            break;
        if (p == stop)
            return 0;
        run = *p++;
        absolute = run == 0;
    }
    if (bytesRead)
        *bytesRead = p - start;
    return made;
}

} // namespace

WorldMapData::WorldMapData(const QByteArray &hdr, const QByteArray &win, const QByteArray &lin)
    : m_hdr(hdr)
    , m_win(win)
    , m_lin(lin)
{
}

bool WorldMapData::hasHeader() const
{
    return m_hdr.size() >= worldmap::HeaderBytes;
}

WorldMapHeader WorldMapData::header() const
{
    WorldMapHeader h{worldmap::WorldNorth, worldmap::WorldWest, worldmap::WorldSouth, worldmap::WorldEast, {}};
    std::fill(std::begin(h.layerOffset), std::end(h.layerOffset), -1);
    if (!hasHeader())
        return h;
    const std::uint8_t *p = bytesOf(m_hdr);
    h.north = readI32(p);
    h.west = readI32(p + 4);
    h.south = readI32(p + 8);
    h.east = readI32(p + 12);
    for (int i = 0; i < worldmap::LayerSlots; ++i)
        h.layerOffset[i] = readI32(p + 16 + 4 * i);
    return h;
}

WorldMapRecord WorldMapData::parseRecord(const std::uint8_t *p)
{
    using namespace worldmap;
    WorldMapRecord r;
    r.north = readI32(p + NorthAt);
    r.west = readI32(p + WestAt);
    r.south = readI32(p + SouthAt);
    r.east = readI32(p + EastAt);
    r.lineOffset = readU32(p + LineOffsetAt);
    r.lineBytes = readU16(p + LineBytesAt);
    r.pointCount = readU16(p + PointCountAt);
    r.style = p[StyleAt];
    r.flags = p[FlagsAt];
    return r;
}

WorldMapData::LayerWalk::LayerWalk(const std::uint8_t *win, std::int64_t size, std::int64_t position)
    : m_win(win)
    , m_size(size)
    , m_position(position)
    , m_ended(position < 0)
{
}

bool WorldMapData::LayerWalk::next(WorldMapRecord &out)
{
    if (m_ended || m_position > m_size - worldmap::RecordBytes) {
        m_ended = true;
        return false;
    }
    const WorldMapRecord r = parseRecord(m_win + m_position);
    if (r.pointCount == 0) {
        m_ended = true;
        return false;
    }
    m_position += worldmap::RecordBytes;
    out = r;
    return true;
}

WorldMapData::LayerWalk WorldMapData::walk(std::int64_t byteOffset) const
{
    return LayerWalk(bytesOf(m_win), m_win.size(), byteOffset);
}

int WorldMapData::decode(const WorldMapRecord &r, MapPoint *buffer) const
{
    return decode(r, buffer, nullptr);
}

int WorldMapData::decode(const WorldMapRecord &r, MapPoint *buffer, std::int64_t *bytesRead) const
{
    return decodeList(m_lin, r, bytesRead, [buffer](int i, std::int32_t lat, std::int32_t lon) {
        buffer[i] = MapPoint{lat, lon};
    });
}

int WorldMapData::decode(const WorldMapRecord &r, std::int32_t *lon, std::int32_t *lat) const
{
    return decodeList(m_lin, r, nullptr, [lon, lat](int i, std::int32_t y, std::int32_t x) {
        lat[i] = y;
        lon[i] = x;
    });
}

} // namespace orvane
