// The WMO region table: seven records of 1,120 bytes (7,840 bytes), regions I to VII in order.
//
// One record, little-endian, positions in whole minutes (east positive, SOUTH positive):
//     0 int32         reserved      0, not read
//     4 int32         labelLon      label anchor
//     8 int32         labelLat
//    12 char[32]      title         first label line, Windows-1252, zero-terminated
//    44 char[32]      name          second label line
//    76 int32         lastLine      number of boundary lines minus 1 (0..3)
//    80 int32[4]      pointCounts   points of each line (0..32)
//    96 int32[4][32]  lon           longitudes, line by line
//   608 int32[4][32]  lat           latitudes, line by line
// Slots beyond the counts are zero. Lines are open polylines drawn exactly as listed.
#pragma once

#include <QByteArray>

#include <cstdint>

namespace orvane {

struct RegionRecord {
    static constexpr int MaxLines = 4;
    static constexpr int MaxPoints = 32;

    std::int32_t labelLon = 0;
    std::int32_t labelLat = 0;
    QByteArray title; // Windows-1252, without its terminator
    QByteArray name;
    std::int32_t lastLine = 0;               // 0..MaxLines - 1
    std::int32_t pointCounts[MaxLines] = {}; // each 0..MaxPoints
    std::int32_t lon[MaxLines][MaxPoints] = {};
    std::int32_t lat[MaxLines][MaxPoints] = {};
};

class RegionTable {
public:
    static constexpr int Regions = 7;
    static constexpr int RecordBytes = 1120;
    static constexpr int TableBytes = Regions * RecordBytes; // 7,840

    enum Offset : int {
        ReservedAt = 0,
        LabelLonAt = 4,
        LabelLatAt = 8,
        TitleAt = 12,
        NameAt = 44,
        LastLineAt = 76,
        PointCountsAt = 80,
        LonAt = 96,
        LatAt = 608,
    };
    static constexpr int TextWidth = 32;

    RegionTable() = default;
    explicit RegionTable(const QByteArray &bytes); // shared, not copied

    // Region n (1..7, the WMO region number). A number outside 1..7, or a record the block
    // does not hold whole, gives an empty record. Counts are clamped into their slots, so
    // lastLine indexes pointCounts and every pointCounts[i] fits lon[i] and lat[i].
    RegionRecord record(int n) const;

private:
    QByteArray m_bytes;
};

} // namespace orvane
