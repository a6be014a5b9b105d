// Read access to the three world map resources (header, record index, point lists) in place.
// Byte layout: WorldMapFormat.h. Every read is checked against the sizes of the arrays given,
// so damaged or truncated resources end a layer or fail a record instead of reading past them.
#pragma once

#include "WorldMapFormat.h"

#include <QByteArray>

#include <cstdint>

namespace orvane {

class WorldMapData {
public:
    // The arrays are shared, not copied; resource data wrapped with QByteArray::fromRawData
    // must outlive this object and every LayerWalk made from it.
    WorldMapData(const QByteArray &hdr, const QByteArray &win, const QByteArray &lin);

    // Size of the caller's decode buffer: longer lists are cut to this many points.
    static constexpr int MaxPoints = 1024;

    // True when the header resource holds its 64 bytes.
    bool hasHeader() const;
    // Bounds and layer offsets. Without a header: the world's bounds and every layer absent,
    // so only the base layer can be drawn.
    WorldMapHeader header() const;

    // Yields the records of one layer in order. Keeps its own read position, so several
    // walks can be open at once.
    class LayerWalk {
    public:
        LayerWalk() = default; // an empty layer

        // Copies the next record into `out`. False at the record whose pointCount is 0, at a
        // record cut off by the end of the index, or after either: the layer has ended.
        bool next(WorldMapRecord &out);
        // Byte offset in WORLD_WIN of the record next() would read.
        std::int64_t position() const { return m_position; }

    private:
        friend class WorldMapData;
        LayerWalk(const std::uint8_t *win, std::int64_t size, std::int64_t position);

        const std::uint8_t *m_win = nullptr;
        std::int64_t m_size = 0;
        std::int64_t m_position = 0;
        bool m_ended = true;
    };

    // A walk from a byte offset in WORLD_WIN: 0 for the base layer, header().layerOffset[i]
    // for layer i. A negative offset (an absent layer) gives an empty walk.
    LayerWalk walk(std::int64_t byteOffset) const;

    // Decodes the record's point list into `buffer` (room for MaxPoints points), cutting
    // pointCount to MaxPoints. Returns the number of points made, or 0 on failure: pointCount
    // or lineBytes 0, or a list that would need bytes outside its lineBytes or outside
    // WORLD_LIN. The caller skips a failed record. `bytesRead`, when given, receives the bytes
    // the list used (0 on failure).
    int decode(const WorldMapRecord &r, MapPoint *buffer) const;
    int decode(const WorldMapRecord &r, MapPoint *buffer, std::int64_t *bytesRead) const;
    // The same into separate arrays of MaxPoints values each.
    int decode(const WorldMapRecord &r, std::int32_t *lon, std::int32_t *lat) const;

    // Size of WORLD_LIN in bytes.
    std::int64_t pointListBytes() const { return m_lin.size(); }

    static WorldMapRecord parseRecord(const std::uint8_t *bytes); // RecordBytes bytes

private:
    QByteArray m_hdr;
    QByteArray m_win;
    QByteArray m_lin;
};

} // namespace orvane
