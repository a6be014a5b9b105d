#include "PointListWriter.h"

#include "ByteFields.h"

#include <limits>

namespace orvane::mapgen {

namespace {

bool fitsStep(std::int64_t delta)
{
    return delta >= std::numeric_limits<std::int16_t>::min() && delta <= std::numeric_limits<std::int16_t>::max();
}

bool stepFits(const MapPoint &from, const MapPoint &to)
{
    return fitsStep(std::int64_t(to.lat) - from.lat) && fitsStep(std::int64_t(to.lon) - from.lon);
}

void appendI32(QByteArray &out, std::int32_t v)
{
    std::uint8_t b[4];
    writeI32(b, v);
    out.append(reinterpret_cast<const char *>(b), 4);
}

void appendI16(QByteArray &out, std::int32_t v)
{
    std::uint8_t b[2];
    writeU16(b, std::uint16_t(std::int16_t(v)));
    out.append(reinterpret_cast<const char *>(b), 2);
}

} // namespace

QByteArray encodePointList(const MapChain &points)
{
    QByteArray out;
    if (points.empty())
        return out;
    appendI32(out, points[0].lat);
    appendI32(out, points[0].lon);
    size_t i = 1;
    while (i < points.size()) {
        size_t run = 0;
        while (i + run < points.size() && run < size_t(worldmap::MaxRun)
               && stepFits(points[i + run - 1], points[i + run]))
            ++run;
        if (run == 0) {
            out.append('\0');
            appendI32(out, points[i].lat);
            appendI32(out, points[i].lon);
            ++i;
            continue;
        }
        out.append(char(run));
        for (size_t j = i; j < i + run; ++j) {
            appendI16(out, points[j].lat - points[j - 1].lat);
            appendI16(out, points[j].lon - points[j - 1].lon);
        }
        i += run;
    }
    return out;
}

} // namespace orvane::mapgen
