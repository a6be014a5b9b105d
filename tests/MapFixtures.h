// Small hand-made map resources: records of chosen layers, styles and flags written in the
// map data format, and a region table of chosen lines.
#pragma once

#include "Fixtures.h"
#include "RegionTable.h"
#include "WorldMapFormat.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPoint>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace fixture {

// A point in map data units (thousandths of a minute), longitude first.
struct UnitPoint {
    std::int32_t lon;
    std::int32_t lat;
};

inline QList<UnitPoint> minuteRect(int lonMin, int latMin, int lonMax, int latMax)
{
    const int k = orvane::worldmap::UnitsPerMinute;
    return {{lonMin * k, latMin * k}, {lonMax * k, latMin * k}, {lonMax * k, latMax * k}, {lonMin * k, latMax * k}};
}

// Builds WORLD_HDR, WORLD_WIN and WORLD_LIN. The base layer comes first in the index, then
// the layers in ascending order, each closed by an end record.
class CraftedMap {
public:
    static constexpr int Base = -1;

    CraftedMap &add(int layer, const QList<UnitPoint> &points, std::uint8_t style, std::uint8_t flags)
    {
        m_records[layer].append(Record{points, style, flags});
        return *this;
    }

    QByteArray hdr() const
    {
        QByteArray h(orvane::worldmap::HeaderBytes, '\0');
        const int bounds[4] = {orvane::worldmap::WorldNorth, orvane::worldmap::WorldWest, orvane::worldmap::WorldSouth,
                               orvane::worldmap::WorldEast};
        for (int i = 0; i < 4; ++i)
            putI32(h, 4 * i, bounds[i]);
        const QMap<int, int> offsets = layerOffsets();
        for (int i = 0; i < orvane::worldmap::LayerSlots; ++i)
            putI32(h, 16 + 4 * i, offsets.value(i, -1));
        return h;
    }

    QByteArray win() const
    {
        build();
        return m_win;
    }
    QByteArray lin() const
    {
        build();
        return m_lin;
    }

    // One point list in the packed format: steps where they fit 16 bits, else absolute points.
    static QByteArray encode(const QList<UnitPoint> &points)
    {
        QByteArray out;
        auto put16 = [&out](int v) {
            out.append(char(v & 0xFF));
            out.append(char((v >> 8) & 0xFF));
        };
        auto putAbsolute = [&out](const UnitPoint &p) {
            const int at = out.size();
            out.resize(at + 8);
            putI32(out, at, p.lat);
            putI32(out, at + 4, p.lon);
        };
        auto fits = [](std::int64_t d) {
            return d >= std::numeric_limits<std::int16_t>::min() && d <= std::numeric_limits<std::int16_t>::max();
        };
        if (points.isEmpty())
            return out;
        putAbsolute(points[0]);
        int i = 1;
        while (i < points.size()) {
            const std::int64_t dLat = std::int64_t(points[i].lat) - points[i - 1].lat;
            const std::int64_t dLon = std::int64_t(points[i].lon) - points[i - 1].lon;
            if (!fits(dLat) || !fits(dLon)) {
                out.append(char(0));
                putAbsolute(points[i++]);
                continue;
            }
            int run = 0;
            while (i + run < points.size() && run < 255) {
                const std::int64_t a = std::int64_t(points[i + run].lat) - points[i + run - 1].lat;
                const std::int64_t b = std::int64_t(points[i + run].lon) - points[i + run - 1].lon;
                if (!fits(a) || !fits(b))
                    break;
                ++run;
            }
            out.append(char(run));
            for (int k = 0; k < run; ++k, ++i) {
                put16(points[i].lat - points[i - 1].lat);
                put16(points[i].lon - points[i - 1].lon);
            }
        }
        return out;
    }

private:
    struct Record {
        QList<UnitPoint> points;
        std::uint8_t style;
        std::uint8_t flags;
    };

    QMap<int, int> layerOffsets() const
    {
        QMap<int, int> offsets;
        int at = (m_records.value(Base).size() + 1) * orvane::worldmap::RecordBytes;
        for (auto it = m_records.cbegin(); it != m_records.cend(); ++it) {
            if (it.key() == Base)
                continue;
            offsets.insert(it.key(), at);
            at += (it.value().size() + 1) * orvane::worldmap::RecordBytes;
        }
        return offsets;
    }

    void build() const
    {
        m_win.clear();
        m_lin.clear();
        QList<int> order{Base};
        for (int layer : m_records.keys())
            if (layer != Base)
                order << layer;
        for (int layer : order) {
            for (const Record &r : m_records.value(layer))
                m_win.append(recordBytes(r));
            m_win.append(QByteArray(orvane::worldmap::RecordBytes, '\0'));
        }
    }

    QByteArray recordBytes(const Record &r) const
    {
        const QByteArray list = encode(r.points);
        std::int32_t north = std::numeric_limits<std::int32_t>::max(), south = std::numeric_limits<std::int32_t>::min();
        std::int32_t west = north, east = south;
        for (const UnitPoint &p : r.points) {
            north = std::min(north, p.lat);
            south = std::max(south, p.lat);
            west = std::min(west, p.lon);
            east = std::max(east, p.lon);
        }
        QByteArray b(orvane::worldmap::RecordBytes, '\0');
        putI32(b, 0, north);
        putI32(b, 4, west);
        putI32(b, 8, south);
        putI32(b, 12, east);
        putI32(b, 16, m_lin.size());
        b[20] = char(list.size() & 0xFF);
        b[21] = char(list.size() >> 8);
        b[22] = char(r.points.size() & 0xFF);
        b[23] = char(r.points.size() >> 8);
        b[24] = char(r.style);
        b[25] = char(r.flags);
        m_lin.append(list);
        return b;
    }

    QMap<int, QList<Record>> m_records;
    mutable QByteArray m_win;
    mutable QByteArray m_lin;
};

// A region table whose region n has the given label and boundary lines (minutes); regions
// not given are empty.
struct RegionSpec {
    int n;
    int labelLon;
    int labelLat;
    QByteArray title;
    QByteArray name;
    QList<QList<QPoint>> lines; // x = longitude, y = latitude
};

inline QByteArray regionTable(const QList<RegionSpec> &specs)
{
    using orvane::RegionTable;
    QByteArray bytes(RegionTable::TableBytes, '\0');
    for (const RegionSpec &s : specs) {
        const int at = (s.n - 1) * RegionTable::RecordBytes;
        putI32(bytes, at + RegionTable::LabelLonAt, s.labelLon);
        putI32(bytes, at + RegionTable::LabelLatAt, s.labelLat);
        putText(bytes, at + RegionTable::TitleAt, s.title);
        putText(bytes, at + RegionTable::NameAt, s.name);
        putI32(bytes, at + RegionTable::LastLineAt, std::max<int>(int(s.lines.size()) - 1, 0));
        for (int line = 0; line < s.lines.size(); ++line) {
            putI32(bytes, at + RegionTable::PointCountsAt + 4 * line, int(s.lines[line].size()));
            for (int i = 0; i < s.lines[line].size(); ++i) {
                const int slot = 4 * (line * orvane::RegionRecord::MaxPoints + i);
                putI32(bytes, at + RegionTable::LonAt + slot, s.lines[line][i].x());
                putI32(bytes, at + RegionTable::LatAt + slot, s.lines[line][i].y());
            }
        }
    }
    return bytes;
}

} // namespace fixture
