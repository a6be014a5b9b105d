// Builds the world map resources WORLD_HDR, WORLD_WIN and WORLD_LIN from GSHHG shorelines,
// rivers and borders as GMT writes them (tools/orvane-worldmap/generate.sh drives both).
#include "BandSplit.h"
#include "ChainJoin.h"
#include "GmtText.h"
#include "MapUnits.h"
#include "PolygonSet.h"
#include "Simplify.h"
#include "WorldMapData.h"
#include "WorldMapWriter.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace orvane;
using namespace orvane::mapgen;

namespace {

// Layer numbers and style bytes of the map: colour index in bits 0-3, line style in bits 4-5.
struct LayerKind {
    int layer;
    std::uint8_t style;
    const char *name;
};
constexpr LayerKind Land{4, 0x04, "land"};
constexpr LayerKind Waters{5, 0x05, "inland waters"};
constexpr LayerKind Rivers{7, 0x06, "rivers"};
constexpr LayerKind Boundaries{9, 0x1F, "boundaries"}; // colour 15, dash-dot-dot
constexpr std::uint8_t BaseStyle = 0x06;

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "orvane-worldmap: %s\n", qPrintable(message));
    std::exit(1);
}

std::vector<GeoChain> load(const QString &path)
{
    std::vector<GeoChain> segments;
    QString error;
    if (!readGmtSegments(path, segments, error))
        fail(error);
    return segments;
}

double degrees(double minutes)
{
    return minutes / 60.0;
}

// Shoreline pieces of one level as areas cut into bands, in order of their northern bound.
std::vector<MapChain> areaRecords(const std::vector<GeoChain> &pieces, double toleranceMinutes, const char *name)
{
    std::vector<MapChain> records;
    int open = 0;
    for (const GeoChain &chain : joinPieces(pieces)) {
        // A chain cut at the date line is simplified before it is closed, so that its ends
        // stay on the meridian and the closing edge runs along it.
        GeoChain ring;
        if (isClosed(chain)) {
            ring = simplifyRing(GeoChain(chain.begin(), chain.end() - 1), degrees(toleranceMinutes));
        } else if (!closeShoreline(simplifyLine(chain, degrees(toleranceMinutes)), ring)) {
            ++open;
            continue;
        }
        const MapChain mapRing = toMapUnits(ring, true);
        if (mapRing.size() < 3 || doubledArea(mapRing) == 0.0)
            continue;
        std::vector<MapChain> bands;
        if (!splitIntoBands(mapRing, worldmap::MaxRecordPoints, bands))
            fail(QStringLiteral("%1: an area of %2 points cannot be cut into bands").arg(name).arg(mapRing.size()));
        double partsArea = 0.0;
        for (const MapChain &band : bands)
            partsArea += std::fabs(doubledArea(band));
        const double whole = std::fabs(doubledArea(mapRing));
        if (std::fabs(partsArea - whole) > 1e-6 * whole + 1e7)
            std::fprintf(stderr, "warning: %s: bands of an area of %zu points differ in area by %.3g%%\n", name,
                         mapRing.size(), 100.0 * (partsArea - whole) / whole);
        records.insert(records.end(), bands.begin(), bands.end());
    }
    if (open)
        std::fprintf(stderr, "warning: %s: %d chains stay open and are left out\n", name, open);
    std::stable_sort(records.begin(), records.end(),
                     [](const MapChain &a, const MapChain &b) { return boundsOf(a).north < boundsOf(b).north; });
    return records;
}

// Lines simplified and rounded to whole minutes, then joined where their rounded ends meet
// (the source leaves river mouths and border tripoints a little apart); lines of fewer than
// `minPoints` points are left out, longer ones cut into pieces sharing their joints.
std::vector<MapChain> lineRecords(const std::vector<GeoChain> &chains, double toleranceMinutes, int minPoints)
{
    std::vector<GeoChain> rounded;
    for (const GeoChain &chain : chains) {
        GeoChain r = roundedToMinutes(simplifyLine(chain, degrees(toleranceMinutes)));
        if (r.size() >= 2)
            rounded.push_back(std::move(r));
    }
    std::vector<MapChain> records;
    for (const GeoChain &chain : joinAtJunctions(joinPieces(rounded))) {
        const MapChain line = toMapUnits(chain, false);
        if (int(line.size()) < std::max(2, minPoints))
            continue;
        for (size_t from = 0; from + 1 < line.size(); from += worldmap::MaxRecordPoints - 1) {
            const size_t to = std::min(line.size(), from + worldmap::MaxRecordPoints);
            records.emplace_back(line.begin() + long(from), line.begin() + long(to));
        }
    }
    return records;
}

GeoPoint middleOfMiddleEdge(const GeoChain &chain)
{
    const size_t k = (chain.size() - 1) / 2;
    return {(chain[k].lon + chain[k + 1].lon) / 2.0, (chain[k].lat + chain[k + 1].lat) / 2.0};
}

struct Stats {
    int records = 0;
    int areas = 0;
    long points = 0;
    int maxPoints = 0;
};

Stats addLayer(WorldMapWriter &writer, const LayerKind &kind, const std::vector<MapChain> &records, bool areas)
{
    Stats s;
    writer.beginLayer(kind.layer);
    for (const MapChain &r : records) {
        if (!writer.addRecord(r, kind.style, areas))
            fail(QStringLiteral("%1: a record of %2 points does not fit").arg(kind.name).arg(r.size()));
        ++s.records;
        s.areas += areas;
        s.points += long(r.size());
        s.maxPoints = std::max(s.maxPoints, int(r.size()));
    }
    writer.endLayer();
    return s;
}

// Reads the result back as the viewer will: every list decodes whole, uses exactly its
// lineBytes and has the record's bounds as its extremes.
void verify(const QByteArray &hdr, const QByteArray &win, const QByteArray &lin)
{
    const WorldMapData data(hdr, win, lin);
    std::vector<MapPoint> buffer(WorldMapData::MaxPoints);
    std::int64_t listEnd = 0;
    auto check = [&](std::int64_t offset) {
        auto walk = data.walk(offset);
        WorldMapRecord r;
        while (walk.next(r)) {
            std::int64_t used = 0;
            const int n = data.decode(r, buffer.data(), &used);
            const std::int64_t at = walk.position() - worldmap::RecordBytes;
            if (n != r.pointCount || used != r.lineBytes || r.lineOffset != listEnd)
                fail(QStringLiteral("record at %1 does not read back").arg(at));
            listEnd += used;
            const MapBounds b = boundsOf(MapChain(buffer.begin(), buffer.begin() + n));
            if (b.north != r.north || b.west != r.west || b.south != r.south || b.east != r.east)
                fail(QStringLiteral("record at %1: bounds are not its extremes").arg(at));
        }
    };
    check(0);
    for (int layer = 0; layer < worldmap::ReadLayers; ++layer)
        if (data.header().layerOffset[layer] >= 0)
            check(data.header().layerOffset[layer]);
    if (listEnd != lin.size())
        fail(QStringLiteral("point lists leave gaps"));
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        fail(QStringLiteral("%1: cannot write").arg(path));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Builds WORLD_HDR.bin, WORLD_WIN.bin and WORLD_LIN.bin from GMT text dumps."));
    parser.addHelpOption();
    const QList<QCommandLineOption> options{
        {QStringLiteral("land"), QStringLiteral("Shoreline level 1 pieces."), QStringLiteral("file")},
        {QStringLiteral("land-tolerance"), QStringLiteral("Simplification, arc minutes."), QStringLiteral("min"),
         QStringLiteral("1")},
        {QStringLiteral("lakes"), QStringLiteral("Shoreline level 2 pieces."), QStringLiteral("file")},
        {QStringLiteral("lakes-tolerance"), QStringLiteral("Arc minutes."), QStringLiteral("min"),
         QStringLiteral("0.75")},
        {QStringLiteral("rivers"), QStringLiteral("River pieces."), QStringLiteral("file")},
        {QStringLiteral("rivers-tolerance"), QStringLiteral("Arc minutes."), QStringLiteral("min"),
         QStringLiteral("0.35")},
        {QStringLiteral("rivers-min-points"), QStringLiteral("Rivers of fewer points are left out."),
         QStringLiteral("n"), QStringLiteral("10")},
        {QStringLiteral("borders"), QStringLiteral("National boundary pieces."), QStringLiteral("file")},
        {QStringLiteral("states"), QStringLiteral("Internal boundary pieces of the Americas and Australia."),
         QStringLiteral("file")},
        {QStringLiteral("us-outline"),
         QStringLiteral("DCW outline of the United States: keeps the states' boundaries."), QStringLiteral("file")},
        {QStringLiteral("borders-tolerance"), QStringLiteral("Arc minutes."), QStringLiteral("min"),
         QStringLiteral("0.75")},
        {QStringLiteral("out"), QStringLiteral("Folder for the three files."), QStringLiteral("dir")},
    };
    parser.addOptions(options);
    parser.process(app);
    for (const char *required : {"land", "lakes", "rivers", "borders", "states", "us-outline", "out"})
        if (!parser.isSet(QLatin1String(required))) {
            std::fprintf(stderr, "missing --%s\n", required);
            return 2;
        }
    auto number = [&](const char *name) { return parser.value(QLatin1String(name)).toDouble(); };

    {
        WorldMapWriter writer;
        // The base layer: the whole world as one area, the sea.
        const std::int32_t n = worldmap::WorldNorth, w = worldmap::WorldWest;
        const std::int32_t s = worldmap::WorldSouth, e = worldmap::WorldEast;
        writer.addRecord({{n, e}, {n, w}, {s, w}, {s, e}}, BaseStyle, true);
        writer.endLayer();

        const auto land = areaRecords(load(parser.value(QStringLiteral("land"))), number("land-tolerance"), Land.name);
        const auto waters =
            areaRecords(load(parser.value(QStringLiteral("lakes"))), number("lakes-tolerance"), Waters.name);

        const std::vector<GeoChain> rivers =
            joinPieces(removeDuplicatePieces(load(parser.value(QStringLiteral("rivers")))));

        std::vector<GeoChain> borders =
            joinPieces(removeDuplicatePieces(load(parser.value(QStringLiteral("borders")))));
        const PolygonSet us(load(parser.value(QStringLiteral("us-outline"))));
        for (GeoChain &c : joinPieces(removeDuplicatePieces(load(parser.value(QStringLiteral("states"))))))
            if (us.contains(middleOfMiddleEdge(c)))
                borders.push_back(std::move(c));

        const Stats stats[4] = {
            addLayer(writer, Land, land, true),
            addLayer(writer, Waters, waters, true),
            addLayer(writer, Rivers, lineRecords(rivers, number("rivers-tolerance"), int(number("rivers-min-points"))),
                     false),
            addLayer(writer, Boundaries, lineRecords(borders, number("borders-tolerance"), 2), false),
        };

        const QByteArray hdr = writer.header();
        verify(hdr, writer.index(), writer.lists());
        const QDir out(parser.value(QStringLiteral("out")));
        writeFile(out.filePath(QStringLiteral("WORLD_HDR.bin")), hdr);
        writeFile(out.filePath(QStringLiteral("WORLD_WIN.bin")), writer.index());
        writeFile(out.filePath(QStringLiteral("WORLD_LIN.bin")), writer.lists());

        const LayerKind *kinds[4] = {&Land, &Waters, &Rivers, &Boundaries};
        for (int i = 0; i < 4; ++i)
            std::printf("layer %d %-14s %5d records (%d areas) %7ld points, at most %d per record\n", kinds[i]->layer,
                        kinds[i]->name, stats[i].records, stats[i].areas, stats[i].points, stats[i].maxPoints);
        std::printf("WORLD_HDR %lld bytes, WORLD_WIN %lld bytes, WORLD_LIN %lld bytes\n", (long long)hdr.size(),
                    (long long)writer.index().size(), (long long)writer.lists().size());
    }
    return 0;
}
