#include "RegionTable.h"

#include "ByteFields.h"

#include <algorithm>

namespace orvane {

RegionTable::RegionTable(const QByteArray &bytes)
    : m_bytes(bytes)
{
}

RegionRecord RegionTable::record(int n) const
{
    RegionRecord r;
    if (n < 1 || n > Regions || m_bytes.size() < qsizetype(n) * RecordBytes)
        return r;
    const auto *p = reinterpret_cast<const std::uint8_t *>(m_bytes.constData()) + (n - 1) * RecordBytes;
    r.labelLon = readI32(p + LabelLonAt);
    r.labelLat = readI32(p + LabelLatAt);
    r.title = readText(p + TitleAt, TextWidth);
    r.name = readText(p + NameAt, TextWidth);
    r.lastLine = std::clamp(readI32(p + LastLineAt), 0, RegionRecord::MaxLines - 1);
    for (int line = 0; line < RegionRecord::MaxLines; ++line) {
        r.pointCounts[line] = std::clamp(readI32(p + PointCountsAt + 4 * line), 0, RegionRecord::MaxPoints);
        for (int i = 0; i < RegionRecord::MaxPoints; ++i) {
            const int slot = 4 * (line * RegionRecord::MaxPoints + i);
            r.lon[line][i] = readI32(p + LonAt + slot);
            r.lat[line][i] = readI32(p + LatAt + slot);
        }
    }
    return r;
}

} // namespace orvane
