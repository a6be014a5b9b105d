// Cutting map areas into latitude bands (the map generator): separate parts without bridges,
// shared cut points, area kept, every part within the point limit.
#include "BandSplit.h"
#include "MapUnits.h"

#include <QtTest>

#include <cmath>

using namespace orvane;
using namespace orvane::mapgen;

namespace {

// A U open to the north (latitude grows southward): arms lon 0..10000 and 20000..30000.
const MapChain UShape{{0, 0},     {10000, 0},    {10000, 30000}, {0, 30000},
                      {0, 20000}, {6000, 20000}, {6000, 10000},  {0, 10000}};

double totalArea(const std::vector<MapChain> &parts)
{
    double sum = 0.0;
    for (const MapChain &p : parts)
        sum += std::fabs(doubledArea(p)) / 2.0;
    return sum;
}

bool hasPoint(const std::vector<MapChain> &parts, const MapPoint &q)
{
    for (const MapChain &p : parts)
        for (const MapPoint &v : p)
            if (samePoint(v, q))
                return true;
    return false;
}

} // namespace

class TestBandSplit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cutThroughBothArms()
    {
        std::vector<MapChain> north, south;
        splitAtLatitude(UShape, 3500, north, south);
        QCOMPARE(north.size(), size_t(2)); // two arms, not one figure bridged along the cut
        QCOMPARE(south.size(), size_t(1));
        for (const MapChain &arm : north) {
            QCOMPARE(arm.size(), size_t(4));
            QCOMPARE(std::fabs(doubledArea(arm)) / 2.0, 10000.0 * 3500.0);
        }
        QCOMPARE(std::fabs(doubledArea(south[0])) / 2.0, 30000.0 * 6500.0 - 10000.0 * 2500.0);
        for (const MapPoint &cut :
             {MapPoint{3500, 0}, MapPoint{3500, 10000}, MapPoint{3500, 20000}, MapPoint{3500, 30000}}) {
            QVERIFY(hasPoint(north, cut));
            QVERIFY(hasPoint(south, cut));
        }
    }

    void cutBelowTheNotch()
    {
        std::vector<MapChain> north, south;
        splitAtLatitude(UShape, 8500, north, south);
        QCOMPARE(north.size(), size_t(1));
        QCOMPARE(south.size(), size_t(1));
        QCOMPARE(totalArea(north) + totalArea(south), std::fabs(doubledArea(UShape)) / 2.0);
    }

    void ringOnOneSide()
    {
        std::vector<MapChain> north, south;
        splitAtLatitude(UShape, 20500, north, south);
        QCOMPARE(north.size(), size_t(1));
        QVERIFY(south.empty());
        QCOMPARE(north[0].size(), UShape.size());
    }

    // A wavy disc of 6,000 whole-minute points: every band within the limit, the area kept,
    // and points off whole minutes only on the half-minute cut lines.
    void bandsOfALargeArea()
    {
        MapChain ring;
        const int n = 6000;
        for (int i = 0; i < n; ++i) {
            const double a = 2.0 * M_PI * i / n;
            const double r = 600.0 + 40.0 * std::sin(37.0 * a); // minutes
            const MapPoint p{std::int32_t(std::lround(r * std::sin(a))) * 1000,
                             std::int32_t(std::lround(r * std::cos(a))) * 1000};
            if (ring.empty() || !samePoint(ring.back(), p))
                ring.push_back(p);
        }
        std::vector<MapChain> parts;
        QVERIFY(splitIntoBands(ring, 1012, parts));
        QVERIFY(parts.size() >= ring.size() / 1012 + 1);
        const double whole = std::fabs(doubledArea(ring)) / 2.0;
        QVERIFY(std::fabs(totalArea(parts) - whole) < 1e-6 * whole);
        for (const MapChain &part : parts) {
            QVERIFY(part.size() >= 3 && part.size() <= 1012);
            for (const MapPoint &p : part)
                QVERIFY(p.lat % 1000 == 0 || std::abs(p.lat % 1000) == 500);
        }
    }
};

QTEST_GUILESS_MAIN(TestBandSplit)
#include "TestBandSplit.moc"
