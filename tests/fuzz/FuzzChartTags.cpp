// Fuzz target: the tags that place a received chart, as a picture from anywhere may carry
// them. Input: UTF-8 text, lines: the Corners tag, the GridPoints tag, the Projection letter.
// Whatever is read is within the earth's bounds and reads back the same once written; the
// placement made from the tags, valid or not, comes back with a note and without a crash.
#include "ChartTags.h"
#include "FuzzCheck.h"

#include <cmath>
#include <cstdint>

using namespace orvane;
using namespace orvane::geo;
using fuzz::check;

namespace {

bool sameCorners(const ChartCorners &a, const ChartCorners &b)
{
    for (int k = 0; k < 4; ++k)
        if (a.corner[k].lon != b.corner[k].lon || a.corner[k].lat != b.corner[k].lat)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    const QStringList lines =
        QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)).split(QLatin1Char('\n'));
    const QString cornersText = lines.value(0), pointsText = lines.value(1), letter = lines.value(2);

    if (const std::optional<ChartCorners> corners = parseCorners(cornersText)) {
        for (const LonLat &c : corners->corner)
            check(std::isfinite(c.lat) && std::isfinite(c.lon) && std::fabs(c.lat) <= 90 && std::fabs(c.lon) <= 360);
        // Written as the decoder writes them, they read back; written again, nothing changes.
        const QString text = formatCorners(*corners);
        const std::optional<ChartCorners> again = parseCorners(text);
        check(again.has_value());
        check(formatCorners(*again) == text);
        check(sameCorners(*parseCorners(formatCorners(*again)), *again));
    }
    if (const std::optional<std::vector<GridPoint>> points = parseGridPoints(pointsText)) {
        for (const GridPoint &p : *points)
            check(std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.pos.lat) <= 90
                  && std::fabs(p.pos.lon) <= 360);
        const QString text = formatGridPoints(*points);
        const std::optional<std::vector<GridPoint>> again = parseGridPoints(text);
        check(again.has_value() && again->size() == points->size());
        check(formatGridPoints(*again) == text);
    }

    TagMap tags;
    tags.insert(tag::Corners, cornersText);
    tags.insert(tag::GridPoints, pointsText);
    tags.insert(tag::Projection, letter);
    const Placement placement = placeFromTags(tags, 1810, 1200);
    check(!placement.note.isEmpty());
    check(!placement.georef.isValid() || placement.hasCorners || placement.manual);
    return 0;
}
