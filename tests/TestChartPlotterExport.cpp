// Charts for chart plotters: every KAP and MBTiles file we write is read back by GDAL's own BSB
// and MBTiles readers, its size and georeference checked against our placement (within a pixel)
// and its pixels against the chart's; the format follows the output's name.
#include "ChartExport.h"
#include "ChartResample.h"
#include "ChartTags.h"
#include "GeoChartFixtures.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <gdal.h>
#include <gdal_alg.h>
#include <ogr_srs_api.h>

#include <cmath>

using namespace orvane::geo;

// Synthetic charts with a known placement are saved as PNG, exported, and read back to see that
// place, pixels and metadata came through. The ChartGeoref from the fixture goes into the PNG as
// text tags; the exporter is handed just the two paths, so those tags carry the placement. The KAP
// and MBTiles tests then follow the black block from picture pixel to longitude and latitude and
// on to the pixel GDAL reads there. The other tests look at the output's first bytes, its tags,
// and which of two receptions a folder keeps. GDAL's drivers must be registered before a file is
// opened.
Q_DECLARE_METATYPE(orvane::geo::ChartProjection)

namespace {

// The block and the probe points (450, 300) and (150, 500) are fixed pixel positions in a picture
// of this size, so a smaller size must still contain them.
constexpr int kWidth = 905;
constexpr int kHeight = 600;

// A received chart: mid grey with a black block whose place on the earth the tests look for.
QString savePlacedChart(const QString &path, const ChartGeoref &g, ChartProjection projection)
{
    QImage picture(g.width(), g.height(), QImage::Format_Grayscale8);
    picture.fill(200);
    // Columns 400 to 499 and rows 250 to 349 turn black, which puts the block's centre at (450,
    // 300), the point both GDAL tests ask for. Moving the block means changing those tests too.
    for (int y = 250; y < 350; ++y)
        for (int x = 400; x < 500; ++x)
            picture.scanLine(y)[x] = 0;
    ChartCorners corners;
    g.pictureCorners(&corners);
    // The text must be set before save(), which writes it into the PNG. Corners and Projection
    // together replace the ChartGeoref that the exporter never sees.
    picture.setText(QStringLiteral("Corners"), formatCorners(corners));
    picture.setText(QStringLiteral("Projection"), QString(QLatin1Char(projectionLetter(projection))));
    // Station and Contents are what keepNewestKap builds its file name from, and StartTime decides
    // which of two charts is the newer. The folder test depends on these exact values.
    picture.setText(QStringLiteral("Station"), QStringLiteral("BOSTON, MASSACHUSETTS"));
    picture.setText(QStringLiteral("Contents"), QStringLiteral("SURFACE ANALYSIS"));
    picture.setText(QStringLiteral("StartTime"), QStringLiteral("2026-12-15T02:33:00Z"));
    picture.save(path);
    return path;
}

// Owns the dataset for the length of a test. QVERIFY and QCOMPARE return from the method when they
// fail, so closing in the destructor covers those exits as well. A failed open leaves ds null,
// which the tests check before using it.
struct GdalFile {
    GDALDatasetH ds = nullptr;
    explicit GdalFile(const QString &path) { ds = GDALOpen(QFile::encodeName(path).constData(), GA_ReadOnly); }
    ~GdalFile()
    {
        if (ds)
            GDALClose(ds);
    }
};

// Returns the byte at one pixel, or -1 if GDAL cannot read it; a real value lies in 0..255, so the
// two cannot be confused. Bands count from 1. For a KAP the value is a palette index, for MBTiles
// it is the grey or alpha itself.
int readPixel(GDALDatasetH ds, int band, int x, int y)
{
    unsigned char v = 0;
    // A window of one pixel goes into a buffer of one pixel, so no resampling takes part and the
    // stored value comes back unchanged.
    if (GDALRasterIO(GDALGetRasterBand(ds, band), GF_Read, x, y, 1, 1, &v, 1, 1, GDT_Byte, 0, 0) != CE_None)
        return -1;
    return v;
}

} // namespace

class TestChartPlotterExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the other slots. Without registered drivers GDALOpen would
    // recognise no file.
    void initTestCase() { GDALAllRegister(); }
    void kapReadByGdal_data();
    void kapReadByGdal();
    // Qt Test finds the rows by the test's name plus _data, so forwarding gives both formats the
    // same four placements.
    void mbTilesReadByGdal_data() { kapReadByGdal_data(); }
    void mbTilesReadByGdal();
    void formatFromTheName_data();
    void formatFromTheName();
    void pngCopyIsNoReceivedChart();
    void folderKeepsTheNewestOfEachProduct();
};

void TestChartPlotterExport::kapReadByGdal_data()
{
    // A column of this type needs the metatype declaration at the top of the file, and QFETCH must
    // name the same type.
    QTest::addColumn<ChartProjection>("projection");
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("lat");
    QTest::addRow("Mercator, North Atlantic") << ChartProjection::Mercator << -50.0 << 40.0;
    // Centred at 178 east, this chart runs past 180, so its eastern part has longitudes that can
    // be written in two ways, such as 182 and -178.
    QTest::addRow("Mercator across the date line") << ChartProjection::Mercator << 178.0 << -20.0;
    QTest::addRow("polar, north") << ChartProjection::PolarStereographic << -40.0 << 62.0;
    QTest::addRow("Lambert, north") << ChartProjection::Lambert << 135.0 << 35.0;
}

void TestChartPlotterExport::kapReadByGdal()
{
    QFETCH(ChartProjection, projection);
    QFETCH(double, lon);
    QFETCH(double, lat);
    const ChartGeoref g = geofixture::chartAround(projection, {lon, lat}, 6000, kWidth, kHeight);
    QTemporaryDir dir;
    const QString picture = savePlacedChart(dir.filePath(QStringLiteral("chart.png")), g, projection);
    const QString kap = dir.filePath(QStringLiteral("chart.kap"));
    QString error, note;
    QVERIFY2(exportPlacedChart(picture, kap, &error, false, &note), qPrintable(error));

    // What we meant to write: the chart in Mercator.
    QImage grey(picture);
    // The raster passed on below is read as one byte per pixel, whatever format the PNG loader
    // chose.
    grey = grey.convertToFormat(QImage::Format_Grayscale8);
    GreyRaster mercator;
    ChartGeoref m;
    // The view points into grey's own memory, so grey must outlive the call. The line length is
    // passed separately because QImage pads lines to four bytes: 905 pixels take 908 bytes. The
    // resulting m is the yardstick for the KAP's size and placement below.
    QVERIFY(resampleToMercator({grey.constBits(), grey.width(), grey.height(), int(grey.bytesPerLine())}, g, &mercator,
                               &m, &error));

    GdalFile file(kap);
    QVERIFY2(file.ds, CPLGetLastErrorMsg());
    QCOMPARE(QString::fromLatin1(GDALGetDriverShortName(GDALGetDatasetDriver(file.ds))), QStringLiteral("BSB"));
    QCOMPARE(GDALGetRasterXSize(file.ds), m.width());
    QCOMPARE(GDALGetRasterYSize(file.ds), m.height());
    QVERIFY2(note.contains(QStringLiteral("%1 x %2").arg(m.width()).arg(m.height())), qPrintable(note));

    // GDAL's own reading of the reference points, through its transformer, lands where ours does.
    const int gcpCount = GDALGetGCPCount(file.ds);
    // The first-order fit below needs at least three points; a fourth lets the fit be
    // overdetermined.
    QVERIFY(gcpCount >= 4);
    OGRSpatialReferenceH gcpSrs = OSRNewSpatialReference(GDALGetGCPProjection(file.ds));
    OGRSpatialReferenceH wgs84 = OSRNewSpatialReference(nullptr);
    OSRSetWellKnownGeogCS(wgs84, "WGS84");
    // Both systems are set to x as longitude or easting and y as latitude or northing. With the
    // authority's own order WGS84 would give latitude first, and the {x, y} passed to toPicture
    // would be swapped.
    OSRSetAxisMappingStrategy(gcpSrs, OAMS_TRADITIONAL_GIS_ORDER);
    OSRSetAxisMappingStrategy(wgs84, OAMS_TRADITIONAL_GIS_ORDER);
    OGRCoordinateTransformationH toGeo = OCTNewCoordinateTransformation(gcpSrs, wgs84);
    QVERIFY(toGeo);
    // Order 1 fits a plain affine mapping through the reference points, and the FALSE in
    // GDALGCPTransform asks for the direction from pixel to map.
    void *transform = GDALCreateGCPTransformer(gcpCount, GDALGetGCPs(file.ds), 1, FALSE);
    QVERIFY(transform);
    double worst = 0;
    // Twenty-five points from 2 to 98 percent of the width and height, so an error of scale or
    // rotation, which grows towards the edges, shows up as well as a shift.
    for (double fy : {0.02, 0.3, 0.5, 0.77, 0.98})
        for (double fx : {0.02, 0.25, 0.5, 0.81, 0.98}) {
            // Both transforms overwrite x and y: first pixels become map coordinates, then
            // longitude and latitude. The starting pixel is therefore worked out again from fx and
            // fy when the distance is measured.
            double x = fx * m.width(), y = fy * m.height(), z = 0;
            int ok = 0;
            GDALGCPTransform(transform, FALSE, 1, &x, &y, &z, &ok);
            QVERIFY(ok);
            QVERIFY(OCTTransform(toGeo, 1, &x, &y, &z));
            double px = 0, py = 0;
            QVERIFY(m.toPicture({x, y}, &px, &py));
            worst = std::max(worst, std::hypot(px - fx * m.width(), py - fy * m.height()));
        }
    // Released before the verdict on worst, because a failing QVERIFY2 leaves the method at once.
    GDALDestroyGCPTransformer(transform);
    OCTDestroyCoordinateTransformation(toGeo);
    OSRDestroySpatialReference(gcpSrs);
    OSRDestroySpatialReference(wgs84);
    QVERIFY2(worst <= 1.0, qPrintable(QStringLiteral("GDAL's georeference is %1 px from ours").arg(worst)));
    qInfo("GDAL's reading of the KAP lies within %.3f px of our placement", worst);

    // The black block, read by GDAL through the palette, lies where the chart puts it.
    LonLat block;
    // The block's centre goes from the received picture to the earth through g, then into the
    // resampled chart through m. Its pixel there generally differs from (450, 300).
    QVERIFY(g.toLonLat(450, 300, &block));
    double bx = 0, by = 0;
    QVERIFY(m.toPicture(block, &bx, &by));
    const int index = readPixel(file.ds, 1, int(bx), int(by));
    GDALColorTableH palette = GDALGetRasterColorTable(GDALGetRasterBand(file.ds, 1));
    QVERIFY(palette && index >= 0);
    // The index says nothing about brightness, so the palette's first component is compared. Black
    // need not be exactly 0, but must stay below 40.
    QVERIFY2(GDALGetColorEntry(palette, index)->c1 < 40, qPrintable(QStringLiteral("entry %1").arg(index)));
    // The block reaches 50 pixels from its centre in the received picture, so 150 to the right is
    // clear of it with room for the change of scale, and the paper of grey 200 must show there.
    QVERIFY(GDALGetColorEntry(palette, readPixel(file.ds, 1, int(bx) + 150, int(by)))->c1 > 150);
}

void TestChartPlotterExport::mbTilesReadByGdal()
{
    QFETCH(ChartProjection, projection);
    QFETCH(double, lon);
    QFETCH(double, lat);
    const ChartGeoref g = geofixture::chartAround(projection, {lon, lat}, 6000, kWidth, kHeight);
    QTemporaryDir dir;
    const QString picture = savePlacedChart(dir.filePath(QStringLiteral("chart.png")), g, projection);
    const QString tiles = dir.filePath(QStringLiteral("chart.mbtiles"));
    QString error, note;
    QVERIFY2(exportPlacedChart(picture, tiles, &error, false, &note), qPrintable(error));
    QVERIFY2(note.startsWith(QStringLiteral("MBTiles")), qPrintable(note));

    GdalFile file(tiles);
    QVERIFY2(file.ds, CPLGetLastErrorMsg());
    QCOMPARE(QString::fromLatin1(GDALGetDriverShortName(GDALGetDatasetDriver(file.ds))), QStringLiteral("MBTiles"));
    QCOMPARE(GDALGetRasterCount(file.ds), 4); // grey chart with the world around it transparent
    double gt[6];
    // gt[0] and gt[3] are the map position of the top left corner, gt[1] and gt[5] the pixel size.
    // gt[5] is negative in a picture with north up, so dividing by it makes y grow southwards.
    QVERIFY(GDALGetGeoTransform(file.ds, gt) == CE_None);
    // Web Mercator metres of the block's centre and of a point outside the chart.
    const auto pixelOf = [&](const LonLat &p, int *x, int *y) {
        // Spherical Web Mercator on a radius of 6378137 m. Longitude -50 gives about -5565975 m
        // and latitude 40 gives ln(tan(65 degrees)) times the radius, about 4865942 m.
        const double e = p.lon * M_PI / 180 * 6378137.0;
        const double n = std::log(std::tan(M_PI / 4 + p.lat * M_PI / 360)) * 6378137.0;
        *x = int((e - gt[0]) / gt[1]);
        *y = int((n - gt[3]) / gt[5]);
    };
    LonLat block;
    QVERIFY(g.toLonLat(450, 300, &block));
    // The formula in pixelOf does not wrap, so 182 must become -178 first or the point would fall
    // a whole world's width to the east.
    if (block.lon > 180)
        block.lon -= 360;
    int x = 0, y = 0;
    pixelOf(block, &x, &y);
    // The position has to lie inside the raster before a pixel can be read from it.
    QVERIFY(x >= 0 && y >= 0 && x < GDALGetRasterXSize(file.ds) && y < GDALGetRasterYSize(file.ds));
    // Band 4 is alpha: 255 shows that the point belongs to the chart, so the dark value in band 1
    // is the block and not empty surroundings.
    QVERIFY2(readPixel(file.ds, 4, x, y) == 255 && readPixel(file.ds, 1, x, y) < 40,
             qPrintable(QStringLiteral("%1 %2 alpha %3 grey %4")
                            .arg(x)
                            .arg(y)
                            .arg(readPixel(file.ds, 4, x, y))
                            .arg(readPixel(file.ds, 1, x, y))));
    LonLat grey;
    // (150, 500) lies left of and below the block, on bare paper. The grey may differ from 200 by
    // less than 10.
    QVERIFY(g.toLonLat(150, 500, &grey));
    if (grey.lon > 180)
        grey.lon -= 360;
    pixelOf(grey, &x, &y);
    QVERIFY(readPixel(file.ds, 4, x, y) == 255 && std::abs(readPixel(file.ds, 1, x, y) - 200) < 10);
    // GDAL's bounds hold the whole chart.
    LonLat corner;
    // Half a pixel below the middle of the top edge. Just y is checked, since this point tests the
    // northern limit of the raster.
    QVERIFY(g.toLonLat(kWidth / 2.0, 0.5, &corner));
    if (corner.lon > 180)
        corner.lon -= 360;
    pixelOf(corner, &x, &y);
    QVERIFY(y >= 0 && y < GDALGetRasterYSize(file.ds));
}

void TestChartPlotterExport::formatFromTheName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QByteArray>("magic");
    QTest::addRow("GeoTIFF") << "out.tif" << true << QByteArray("II*");
    // The upper case name shows that the extension is matched without regard to case.
    QTest::addRow("KAP, upper case") << "OUT.KAP" << true << QByteArray("! Radiofax");
    QTest::addRow("MBTiles") << "out.mbtiles" << true << QByteArray("SQLite format 3");
    // Refused rows need no magic, because the test returns before reading the output.
    QTest::addRow("unknown extension refused") << "out.jpg" << false << QByteArray();
    QTest::addRow("no extension refused") << "chart" << false << QByteArray();
}

void TestChartPlotterExport::formatFromTheName()
{
    QFETCH(QString, name);
    QFETCH(bool, written);
    QFETCH(QByteArray, magic);
    const ChartGeoref g = geofixture::chartAround(ChartProjection::Mercator, {-50, 40}, 6000, kWidth, kHeight);
    QTemporaryDir dir;
    const QString picture = savePlacedChart(dir.filePath(QStringLiteral("chart.png")), g, ChartProjection::Mercator);
    const QString out = dir.filePath(name);
    QString error;
    QCOMPARE(exportPlacedChart(picture, out, &error), written);
    // A refusal must also leave no file behind, so the file's existence has to match the return
    // value.
    QCOMPARE(QFile::exists(out), written);
    if (!written) {
        // The message has to name a format the user can choose instead.
        QVERIFY2(error.contains(QStringLiteral(".kap")), qPrintable(error));
        return;
    }
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.read(magic.size()) == magic);
}

void TestChartPlotterExport::pngCopyIsNoReceivedChart()
{
    // A copy that kept the reception's tags would be listed, drawn and pruned as a second chart.
    const ChartGeoref g = geofixture::chartAround(ChartProjection::Mercator, {-50, 40}, 6000, kWidth, kHeight);
    QTemporaryDir dir;
    const QString picture = savePlacedChart(dir.filePath(QStringLiteral("chart.png")), g, ChartProjection::Mercator);
    const QString copy = dir.filePath(QStringLiteral("copy.png"));
    QString error;
    QVERIFY2(exportPlacedChart(picture, copy, &error), qPrintable(error));
    TagMap tags;
    QVERIFY(readPngText(copy, &tags, &error));
    // Even a single surviving tag fails the test, and the message lists the keys that were kept.
    QVERIFY2(tags.isEmpty(), qPrintable(QStringList(tags.keys()).join(QLatin1Char(' '))));
    QCOMPARE(QImage(copy).size(), QSize(kWidth, kHeight));
}

void TestChartPlotterExport::folderKeepsTheNewestOfEachProduct()
{
    const ChartGeoref g = geofixture::chartAround(ChartProjection::Mercator, {-50, 40}, 6000, kWidth, kHeight);
    QTemporaryDir dir;
    const QString newer = savePlacedChart(dir.filePath(QStringLiteral("newer.png")), g, ChartProjection::Mercator);
    // The loaded image keeps the text of the PNG, so replacing StartTime gives a chart of the same
    // station and contents, one day older.
    QImage older(newer);
    older.setText(QStringLiteral("StartTime"), QStringLiteral("2026-12-14T02:33:00Z"));
    const QString olderPath = dir.filePath(QStringLiteral("older.png"));
    QVERIFY(older.save(olderPath));
    const QString folder = dir.filePath(QStringLiteral("plotter"));
    QString error, written;
    QVERIFY2(keepNewestKap(folder, newer, &error, &written), qPrintable(error));
    // Station and Contents form the name, with the comma and spaces reduced to single underscores.
    // The time is left out, so later receptions of the product meet the same file.
    QCOMPARE(written, folder + QStringLiteral("/BOSTON_MASSACHUSETTS_SURFACE_ANALYSIS.kap"));
    QFile kap(written);
    QVERIFY(kap.open(QIODevice::ReadOnly));
    const QByteArray before = kap.readAll();
    // Closed here so that the same QFile can be opened again and read from the start after the
    // second call.
    kap.close();
    // The older chart of the same product, placed after it, leaves the newer one in place.
    written.clear();
    // Leaving the newer chart alone counts as success. An empty written is the sign that nothing
    // was stored, which is why it is cleared first.
    QVERIFY2(keepNewestKap(folder, olderPath, &error, &written), qPrintable(error));
    QVERIFY(written.isEmpty());
    QVERIFY(kap.open(QIODevice::ReadOnly));
    QCOMPARE(kap.readAll(), before);
    QVERIFY(before.contains("! Received 2026-12-15T02:33:00Z"));
}

// QImage works without a display, so a core application is enough.
QTEST_GUILESS_MAIN(TestChartPlotterExport)
#include "TestChartPlotterExport.moc"
