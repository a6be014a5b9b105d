// Placement on charts as weather services send them: real received charts (DWD, JMA, UK Met
// Office) of the corpus beside the project, each as our decoder would give it and with its
// station's position. Those whose true georeference was measured from their graticule are placed
// within a few kilometres; mirrored charts, pages of several maps and pages that are no map are
// never placed; the next chart of a product is placed where the last one lay. Without the corpus
// the test says so and skips.
#include "AutoPlacement.h"
#include "ChartPlacer.h"
#include "GeoChartFixtures.h"
#include "PlacementMemory.h"
#include "RealChartCorpus.h"
#include "ScheduleFiles.h"
#include "WorldCoastlines.h"

#include <QTest>

using namespace orvane::geo;

namespace {

GreyPicture greyOf(const QImage &image)
{
    return {image.constBits(), image.width(), image.height(), int(image.bytesPerLine())};
}

// Under the sanitizers everything runs ten times slower: a few charts of each kind then.
#ifdef ORVANE_SANITIZED
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif

} // namespace

class TestRealCharts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void placesMeasuredCharts_data();
    void placesMeasuredCharts();
    void placesNothingWrong_data();
    void placesNothingWrong();
    void asAnotherDecoderSavedThem_data();
    void asAnotherDecoderSavedThem();
    void nextChartFromMemory();

private:
    struct Prepared {
        QImage picture;
        PlacementHint hint;
        const realcharts::Chart *chart = nullptr;
        int savedWidth = 0, savedHeight = 0;
    };
    Prepared prepare(const QString &file) const;

    QString m_dir;
    std::vector<realcharts::Chart> m_charts;
    Coastlines m_coast;
    orvane::ScheduleFiles m_files;
};

void TestRealCharts::initTestCase()
{
    m_dir = realcharts::corpusDir();
    QString error;
    m_charts = realcharts::readCorpus(m_dir, &error);
    if (m_charts.empty())
        QSKIP(qPrintable(QStringLiteral("no real charts to measure on (%1): set ORVANE_REALCHARTS to the corpus folder")
                             .arg(error)));
    const geofixture::ShippedMap map = geofixture::shippedMap();
    QVERIFY(map.ok());
    m_coast = orvane::worldCoastlines(map.hdr, map.win, map.lin);
    QVERIFY2(m_files.load(QStringLiteral(ORVANE_DATA_OUT), &error), qPrintable(error));
}

TestRealCharts::Prepared TestRealCharts::prepare(const QString &file) const
{
    Prepared p;
    for (const realcharts::Chart &c : m_charts)
        if (c.file == file)
            p.chart = &c;
    if (!p.chart)
        return p;
    const QImage saved(m_dir + QLatin1Char('/') + file);
    p.savedWidth = saved.width();
    p.savedHeight = saved.height();
    p.picture = realcharts::decoderPicture(saved, p.chart->ioc);
    p.hint.near = stationLonLat(m_files.schedule, p.chart->stationName());
    p.hint.facts.pixelAspect = p.picture.width() / (M_PI * p.chart->ioc);
    return p;
}

void TestRealCharts::placesMeasuredCharts_data()
{
    QTest::addColumn<QString>("file");
    int rows = 0;
    for (const realcharts::Chart &c : m_charts)
        if (c.truth.known && (!Sanitized || rows < 2)) {
            QTest::newRow(qPrintable(c.file)) << c.file;
            ++rows;
        }
}

// Polar stereographic (DWD, JMA, UK Met Office), azimuthal equal-area (DWD's 500 hPa) and
// Lambert conformal 49/77 (the ice chart at IOC 288), all within 8 km at the median point and 15
// km at the 90th percentile of their 5-degree graticule points.
void TestRealCharts::placesMeasuredCharts()
{
    QFETCH(QString, file);
    const Prepared p = prepare(file);
    QVERIFY(p.chart && !p.picture.isNull());
    const AutoPlacement r = placeAutomatically(greyOf(p.picture), m_coast, p.hint);
    QVERIFY2(r.placed, qPrintable(r.note));
    const std::vector<double> err = realcharts::errorsKm(*p.chart, p.savedWidth, p.savedHeight, r.georef);
    QVERIFY(err.size() >= 10);
    const double median = realcharts::percentile(err, 0.5), p90 = realcharts::percentile(err, 0.9);
    QVERIFY2(median <= 8 && p90 <= 15,
             qPrintable(QStringLiteral("median %1 km, 90th percentile %2 km").arg(median).arg(p90)));
}

void TestRealCharts::placesNothingWrong_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("mirrored");
    // One decoy of each kind and service (more under no sanitizer).
    const QStringList mirrored = Sanitized ? QStringList{QStringLiteral("dwd-20230827T0717-single.png")}
                                           : QStringList{QStringLiteral("dwd-20230827T0717-single.png"),
                                                         QStringLiteral("jma-20230827T1119-single.png"),
                                                         QStringLiteral("northwood-20230826T2100-single.png"),
                                                         QStringLiteral("dwd-20230825T0843-single.png")};
    for (const QString &f : mirrored)
        QTest::newRow(qPrintable(f + QStringLiteral(" mirrored"))) << f << true;
    int multi = 0;
    for (const realcharts::Chart &c : m_charts) {
        if (c.notAMap())
            QTest::newRow(qPrintable(c.file)) << c.file << false;
        else if (c.multiPanel() && multi++ < (Sanitized ? 1 : 4))
            QTest::newRow(qPrintable(c.file)) << c.file << false;
    }
}

// A chart mirrored fits no place on earth however dense its weather; a page of several maps is
// no one map; text and test pages are said to be no map at all. None is placed.
void TestRealCharts::placesNothingWrong()
{
    QFETCH(QString, file);
    QFETCH(bool, mirrored);
    Prepared p = prepare(file);
    QVERIFY(p.chart && !p.picture.isNull());
    if (mirrored)
        p.picture = p.picture.mirrored(true, false);
    const AutoPlacement r = placeAutomatically(greyOf(p.picture), m_coast, p.hint);
    QVERIFY2(!r.placed,
             qPrintable(
                 QStringLiteral("placed: lift %1, graticule %2").arg(r.quality.lift()).arg(r.quality.graticule)));
    QVERIFY2(r.note.contains(QLatin1String("grid points")), qPrintable(r.note));
    if (p.chart->notAMap())
        QCOMPARE(r.verdict, AutoPlacement::Verdict::NotAMap);
}

void TestRealCharts::asAnotherDecoderSavedThem_data()
{
    QTest::addColumn<QString>("file");
    // Pixels 0.78 and 1.24 times as high as wide, the UK chart slanted by 0.05 px a line.
    QTest::newRow("UK Met Office, slanted") << QStringLiteral("northwood-20230826T2100-single.png");
    if (!Sanitized) {
        QTest::newRow("JMA waves") << QStringLiteral("jma-20230826T2010-single.png");
        // Two maps one above the other, which one of them once placed as one map.
        QTest::newRow("JMA two maps") << QStringLiteral("jma-20230827T1251-two-panel.png");
    }
}

// The pictures as another decoder saved them (its own line width, pixels not square, its slant),
// with no hint at all, as "Place automatically" gets them: placed within the same limits, or
// declined, never wrong; a page of several maps never placed as one.
void TestRealCharts::asAnotherDecoderSavedThem()
{
    QFETCH(QString, file);
    const realcharts::Chart *chart = nullptr;
    for (const realcharts::Chart &c : m_charts)
        if (c.file == file)
            chart = &c;
    if (!chart)
        QSKIP("not in the corpus");
    const QImage saved = QImage(m_dir + QLatin1Char('/') + file).convertToFormat(QImage::Format_Grayscale8);
    PlacementHint hint;
    hint.aspectKnown = false;
    const AutoPlacement r = placeAutomatically(greyOf(saved), m_coast, hint);
    if (chart->multiPanel())
        QVERIFY2(!r.placed, qPrintable(QStringLiteral("placed: lift %1, weakest half %2")
                                           .arg(r.quality.lift())
                                           .arg(r.quality.weakestHalfLift)));
    if (!r.placed)
        return;
    const std::vector<double> err = realcharts::errorsKm(*chart, saved.width(), saved.height(), r.georef);
    const double median = realcharts::percentile(err, 0.5), p90 = realcharts::percentile(err, 0.9);
    QVERIFY2(median <= 8 && p90 <= 15,
             qPrintable(QStringLiteral("median %1 km, 90th percentile %2 km").arg(median).arg(p90)));
}

// The second chart of a product (DWD's 36-hour surface forecast, another day) is placed where
// the first one was, from the memory the first one left beside the pictures.
void TestRealCharts::nextChartFromMemory()
{
    Prepared first = prepare(QStringLiteral("dwd-20230824T1836-single.png"));
    Prepared next = prepare(QStringLiteral("dwd-20230827T0717-single.png"));
    if (!first.chart || !next.chart)
        QSKIP("the corpus lacks the two DWD surface forecasts");
    const AutoPlacement a = placeAutomatically(greyOf(first.picture), m_coast, first.hint);
    QVERIFY2(a.placed, qPrintable(a.note));
    PlacementMemory memory;
    memory.remember(QStringLiteral("HAMBURG/PINNEBERG"), QStringLiteral("36HR-FORECAST SURFACE PRESSURE"),
                    first.picture.width(), first.picture.height(), a.georef.params(), false,
                    QDateTime::currentDateTimeUtc());
    next.hint.remembered =
        memory.candidates(QStringLiteral("HAMBURG/PINNEBERG"), QStringLiteral("36HR-FORECAST SURFACE PRESSURE"),
                          next.picture.width(), next.picture.height());
    const AutoPlacement b = placeAutomatically(greyOf(next.picture), m_coast, next.hint);
    QVERIFY2(b.placed, qPrintable(b.note));
    QCOMPARE(b.source, QStringLiteral("memory"));
    QVERIFY2(b.note.contains(QLatin1String("earlier chart")), qPrintable(b.note));
    const std::vector<double> err = realcharts::errorsKm(*next.chart, next.savedWidth, next.savedHeight, b.georef);
    QVERIFY(realcharts::percentile(err, 0.9) <= 15);
}

QTEST_MAIN(TestRealCharts)
#include "TestRealCharts.moc"
