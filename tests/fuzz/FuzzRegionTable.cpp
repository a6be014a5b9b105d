// Fuzz target: the WMO region table as the map's overlays draw it. Arbitrary table bytes, a
// station with its region number and position, and a selected chart, drawn over a small image
// at a zoom and scroll taken from the input. The table's promises are checked for every region
// number, and the drawing must stay inside its image (the sanitizers watch the painting).
//
// Input: byte 0 zoom steps (low 4 bits) and scroll steps (high 4 bits), byte 1 the station's
// region number (signed), byte 2 bit 0 a chart selected, bytes 3-10 the station's longitude and
// latitude (int32 each), then 7,840 bytes of region table and a 264-byte schedule record for
// the chart (each cut short by the input's end; a short table has empty regions).
#include "ByteFields.h"
#include "FuzzCheck.h"
#include "MapOverlays.h"
#include "MapRender.h"

#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

using namespace orvane;
using fuzz::check;

namespace {

// Painting text needs the application's fonts; the offscreen platform needs no display. The
// application lives until the process ends and is never destroyed: Qt's own statics may be
// gone by the time static objects are.
void ensureApplication()
{
    static QGuiApplication *app = nullptr;
    if (app)
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "FuzzRegionTable";
    static char *argv[] = {name, nullptr};
    app = new QGuiApplication(argc, argv);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    constexpr size_t Head = 11;
    if (size < Head)
        return 0;
    ensureApplication();

    // The table in its own allocation of exactly its size, so that ASan sees any read past it.
    const size_t tableSize = std::min<size_t>(size - Head, RegionTable::TableBytes);
    std::unique_ptr<char[]> tableBytes(new char[tableSize ? tableSize : 1]);
    if (tableSize)
        std::memcpy(tableBytes.get(), data + Head, tableSize);
    const RegionTable table(QByteArray::fromRawData(tableBytes.get(), qsizetype(tableSize)));

    for (int n : {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, int(std::int8_t(data[1]))}) {
        const RegionRecord r = table.record(n);
        check(r.lastLine >= 0 && r.lastLine < RegionRecord::MaxLines);
        for (int line = 0; line < RegionRecord::MaxLines; ++line)
            check(r.pointCounts[line] >= 0 && r.pointCounts[line] <= RegionRecord::MaxPoints);
        check(r.title.size() <= RegionTable::TextWidth && r.name.size() <= RegionTable::TextWidth);
        if (n < 1 || n > RegionTable::Regions || tableSize < size_t(n) * RegionTable::RecordBytes)
            check(r.title.isEmpty() && r.name.isEmpty() && r.lastLine == 0 && r.pointCounts[0] == 0);
    }

    OverlayState state;
    state.stationRegion = std::int8_t(data[1]);
    state.chartSelected = data[2] & 1;
    state.stationLon = readI32(data + 3);
    state.stationLat = readI32(data + 7);
    const size_t chartAt = Head + tableSize;
    if (chartAt < size)
        std::memcpy(state.chart.bytes.data(), data + chartAt, std::min<size_t>(size - chartAt, ListRecord::Size));

    MapViewport viewport;
    viewport.InitialUpdate(96, 64);
    viewport.Resize(96, 64);
    for (int i = 0; i < (data[0] & 15); ++i)
        viewport.ChangeView(MapViewport::ZoomIn12);
    for (int i = 0; i < (data[0] >> 4); ++i)
        viewport.ChangeView(i % 2 ? MapViewport::HalfUp : MapViewport::HalfLeft);

    QImage image = newMapImage(viewport.width(), viewport.height());
    check(!image.isNull());
    QPainter painter(&image);
    MapOverlays(viewport, table, state).DrawOverlays(painter);
    painter.end();
    return 0;
}
