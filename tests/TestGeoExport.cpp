// Export for chart software: the GeoTIFF read back through libgeotiff lands on the chart's
// corners; the Mercator world file places its pixels; nothing half written.
#include "GeoChartFixtures.h"
#include "GeoExport.h"
#include "MapChartLayer.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace orvane::geo;

// Lets the enum travel through QVariant as a test data column. The macro has to stand outside any
// namespace, hence the full name, and before the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(orvane::geo::ChartProjection)

class TestGeoExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void geoTiffLandsOnTheCorners_data();
    void geoTiffLandsOnTheCorners();
    void worldFileForMercator();
    void exportFromATaggedPicture();
    void slantAndSphereSurvive_data();
    void slantAndSphereSurvive();
    void exportSaysWhatDoesNotFit();
};

// Each row gives the chart's centre, longitude first. Polar and Lambert appear in both hemispheres
// because their projection is set up differently north and south of the equator.
void TestGeoExport::geoTiffLandsOnTheCorners_data()
{
    QTest::addColumn<ChartProjection>("projection");
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("lat");
    QTest::addRow("Mercator") << ChartProjection::Mercator << -30.0 << 45.0;
    QTest::addRow("polar, north") << ChartProjection::PolarStereographic << -40.0 << 60.0;
    QTest::addRow("polar, south") << ChartProjection::PolarStereographic << 140.0 << -55.0;
    QTest::addRow("Lambert, north") << ChartProjection::Lambert << 135.0 << 35.0;
    QTest::addRow("Lambert, south") << ChartProjection::Lambert << 130.0 << -30.0;
}

void TestGeoExport::geoTiffLandsOnTheCorners()
{
    QFETCH(ChartProjection, projection);
    QFETCH(double, lon);
    QFETCH(double, lat);
    // The corners of this chart are the reference for everything below. They go through the fit,
    // into the file and back out through the reader, so an error in any one of these steps shows
    // up as a shifted corner.
    const ChartGeoref truth = geofixture::chartAround(projection, {lon, lat}, 4000, 905, 600);
    ChartCorners corners;
    QVERIFY(truth.pictureCorners(&corners));
    // The exported placement is the fitted one, as the gallery exports it.
    const ChartGeoref fit = ChartGeoref::fromCorners(905, 600, corners, projection);
    QVERIFY(fit.fits());
    std::vector<std::uint8_t> pixels(905 * 600, 0);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = std::uint8_t(i % 251);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chart.tif"));
    QString error;
    // The picture is handed over by pointer, so the vector has to live until the call returns.
    QVERIFY2(writeGeoTiff(path, {pixels.data(), 905, 600, 905}, fit, &error), qPrintable(error));
    // A finished export leaves only the final name; a remaining .part file would mean that the
    // last step did not happen.
    QVERIFY(!QFile::exists(path + QStringLiteral(".part")));

    GeoTiffPlacement back;
    QVERIFY2(readGeoTiff(path, &back, &error), qPrintable(error));
    QCOMPARE(back.width, 905);
    QCOMPARE(back.height, 600);
    for (int k = 0; k < 4; ++k) {
        // Longitudes that differ by whole turns are the same place, so the difference is taken the
        // short way round. For 179.999 against -179.999 it is 359.998 at first, and the next line
        // turns that into 0.002.
        double dLon = std::fmod(std::fabs(back.corners.corner[k].lon - corners.corner[k].lon), 360.0);
        dLon = std::min(dLon, 360 - dLon);
        // The tolerance of 0.01 degrees is about 1.1 km in latitude. The message carries the
        // projection text read from the file, because a wrong parameter there moves the corners
        // too.
        QVERIFY2(dLon < 0.01 && std::fabs(back.corners.corner[k].lat - corners.corner[k].lat) < 0.01,
                 qPrintable(QStringLiteral("corner %1: %2 %3 against %4 %5 (%6)")
                                .arg(k)
                                .arg(back.corners.corner[k].lon)
                                .arg(back.corners.corner[k].lat)
                                .arg(corners.corner[k].lon)
                                .arg(corners.corner[k].lat)
                                .arg(QString::fromStdString(back.proj4))));
    }
}

void TestGeoExport::worldFileForMercator()
{
    const ChartGeoref g = geofixture::chartAround(ChartProjection::Mercator, {-30, 45}, 4600, 905, 600);
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("chart.png"));
    QString error;
    QVERIFY2(writeWorldFile(png, g, &error), qPrintable(error));
    QCOMPARE(worldFilePath(png), dir.filePath(QStringLiteral("chart.pgw")));
    QFile wf(worldFilePath(png));
    QVERIFY(wf.open(QIODevice::ReadOnly));
    QList<double> v;
    // The text ends in a line break, so split can give an empty last piece; without the test it
    // would count as a seventh number of 0.
    for (const QByteArray &line : wf.readAll().split('\n'))
        if (!line.isEmpty())
            v << line.toDouble();
    // QCOMPARE leaves the function when it fails, so the indexing below is only reached with all
    // six values present.
    QCOMPARE(v.size(), 6);
    // The centre of the bottom-right pixel, through the world file and through the placement.
    const double e = v[4] + v[0] * 904, n = v[5] + v[3] * 599;
    LonLat viaFile, viaFit;
    QVERIFY(g.unproject(e, n, &viaFile));
    QVERIFY(g.toLonLat(904.5, 599.5, &viaFit));
    QVERIFY(std::fabs(viaFile.lon - viaFit.lon) < 1e-6 && std::fabs(viaFile.lat - viaFit.lat) < 1e-6);
    QFile prj(dir.filePath(QStringLiteral("chart.prj")));
    QVERIFY(prj.open(QIODevice::ReadOnly));
    const QByteArray prjText = prj.readAll();
    QVERIFY(prjText.contains("Mercator"));
    // The WGS 84 datum by name (not "unknown, based on the WGS 84 ellipsoid").
    QVERIFY2(prjText.contains("D_WGS_1984") && !prjText.contains("Unknown"), prjText.constData());
    // GDAL reads a PNG's coordinate system from the .aux.xml beside it.
    QFile aux(auxFilePath(png));
    QVERIFY(aux.open(QIODevice::ReadOnly));
    const QByteArray auxText = aux.readAll();
    QVERIFY2(auxText.startsWith("<PAMDataset>") && auxText.contains("<SRS") && auxText.contains("WGS 84")
                 && auxText.contains("Mercator") && auxText.contains("<GeoTransform>"),
             auxText.constData());

    // A world file cannot bend parallels: refused for a Lambert chart, nothing written.
    const ChartGeoref lambert = geofixture::chartAround(ChartProjection::Lambert, {135, 35}, 4000, 905, 600);
    const QString other = dir.filePath(QStringLiteral("lambert.png"));
    QVERIFY(!writeWorldFile(other, lambert, &error));
    QVERIFY(!QFile::exists(worldFilePath(other)));
}

void TestGeoExport::exportFromATaggedPicture()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("received.png"));
    // The height follows from the corners: 60 degrees of longitude are 1.0472 radians across 905
    // pixels, and the Mercator distance from 20 to 60 degrees north is about 0.9571 on the WGS 84
    // ellipsoid. 0.9571 / 1.0472 * 905 gives about 827 lines.
    QImage picture(905, 827, QImage::Format_Grayscale8); // square pixels for these corners
    picture.fill(128);
    // Text set on the image is saved inside the PNG, and the export has only the path to work
    // from, so the tags must survive the file.
    picture.setText(QStringLiteral("Corners"), QStringLiteral("NW 60,-60 NE 60,0 SE 20,0 SW 20,-60"));
    picture.setText(QStringLiteral("Projection"), QStringLiteral("M"));
    QVERIFY(picture.save(path));
    QString error;
    const QString tif = dir.filePath(QStringLiteral("out.tif")), png = dir.filePath(QStringLiteral("out.png"));
    // One call makes both outputs, and the .pgw appears beside the PNG. An empty PNG path, as in
    // the calls further on, leaves that half out.
    QVERIFY2(exportChart(path, tif, png, &error), qPrintable(error));
    GeoTiffPlacement back;
    QVERIFY(readGeoTiff(tif, &back, &error));
    // Corner 0 is the north-west one, here longitude -60 and latitude 60.
    QVERIFY(std::fabs(back.corners.corner[0].lon + 60) < 0.01 && std::fabs(back.corners.corner[0].lat - 60) < 0.01);
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("out.pgw"))));

    // Without corners there is nothing to export, and no file appears.
    QImage bare(64, 64, QImage::Format_Grayscale8);
    bare.fill(0);
    const QString barePath = dir.filePath(QStringLiteral("bare.png"));
    QVERIFY(bare.save(barePath));
    QVERIFY(!exportChart(barePath, dir.filePath(QStringLiteral("bare.tif")), QString(), &error));
    QVERIFY(error.contains(QLatin1String("cannot be placed")));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("bare.tif"))));
}

void TestGeoExport::slantAndSphereSurvive_data()
{
    QTest::addColumn<ChartProjection>("projection");
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("lat");
    QTest::addRow("Mercator") << ChartProjection::Mercator << -30.0 << 45.0;
    QTest::addRow("polar, south") << ChartProjection::PolarStereographic << 140.0 << -55.0;
}

// A placement found automatically may be slanted and on a sphere: the GeoTIFF and the world
// file carry both, so chart software puts the corners where the placement does.
void TestGeoExport::slantAndSphereSurvive()
{
    QFETCH(ChartProjection, projection);
    QFETCH(double, lon);
    QFETCH(double, lat);
    // Starts from an ordinary placement and changes only slant and earth model, then rebuilds it.
    // The reference corners are taken after the rebuild, so they already include both changes.
    GeorefParams p = geofixture::chartAround(projection, {lon, lat}, 4000, 905, 600).params();
    p.shear = 0.01;
    p.earth = EarthModel::Sphere;
    const ChartGeoref g = ChartGeoref::fromParams(905, 600, p);
    ChartCorners corners;
    QVERIFY(g.pictureCorners(&corners));
    std::vector<std::uint8_t> pixels(905 * 600, 200);
    QTemporaryDir dir;
    const QString tif = dir.filePath(QStringLiteral("chart.tif"));
    QString error;
    QVERIFY2(writeGeoTiff(tif, {pixels.data(), 905, 600, 905}, g, &error), qPrintable(error));
    GeoTiffPlacement back;
    QVERIFY2(readGeoTiff(tif, &back, &error), qPrintable(error));
    // The sphere's radius in metres must be stated in the file. Without it a reader could take the
    // coordinates as lying on an ellipsoid and shift the latitudes.
    QVERIFY2(back.proj4.find("6371000") != std::string::npos, back.proj4.c_str());
    for (int k = 0; k < 4; ++k) {
        double dLon = std::fmod(std::fabs(back.corners.corner[k].lon - corners.corner[k].lon), 360.0);
        dLon = std::min(dLon, 360 - dLon);
        QVERIFY2(dLon < 0.01 && std::fabs(back.corners.corner[k].lat - corners.corner[k].lat) < 0.01,
                 qPrintable(QStringLiteral("corner %1 off by %2, %3")
                                .arg(k)
                                .arg(dLon)
                                .arg(back.corners.corner[k].lat - corners.corner[k].lat)));
    }
    // The polar row ends here, as only the Mercator row goes on to write a world file.
    if (projection != ChartProjection::Mercator)
        return;
    // The world file's six numbers put the bottom-right pixel's centre where the placement does.
    const QString png = dir.filePath(QStringLiteral("chart.png"));
    QVERIFY2(writeWorldFile(png, g, &error), qPrintable(error));
    QFile wf(worldFilePath(png));
    QVERIFY(wf.open(QIODevice::ReadOnly));
    QList<double> v;
    for (const QByteArray &line : wf.readAll().split('\n'))
        if (!line.isEmpty())
            v << line.toDouble();
    QCOMPARE(v.size(), 6);
    // Unlike the upright chart above, this one needs all six numbers: v[2] moves x with each row
    // and v[1] moves y with each column. Leaving them out would lose the slant, which grows
    // towards the bottom-right pixel.
    const double e = v[4] + v[0] * 904 + v[2] * 599, n = v[5] + v[1] * 904 + v[3] * 599;
    LonLat viaFile, viaFit;
    QVERIFY(g.unproject(e, n, &viaFile));
    QVERIFY(g.toLonLat(904.5, 599.5, &viaFit));
    QVERIFY(std::fabs(viaFile.lon - viaFit.lon) < 1e-6 && std::fabs(viaFile.lat - viaFit.lat) < 1e-6);
}

// A placement that does not fit is not exported without being forced, and the refusal says why.
void TestGeoExport::exportSaysWhatDoesNotFit()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("short.png"));
    // With 500 lines instead of 827 each pixel would have to cover about 1.65 times as much ground
    // downwards as across, so the refusal has to name the height.
    QImage picture(905, 500, QImage::Format_Grayscale8); // the corners want 827 lines
    picture.fill(128);
    picture.setText(QStringLiteral("Corners"), QStringLiteral("NW 60,-60 NE 60,0 SE 20,0 SW 20,-60"));
    picture.setText(QStringLiteral("Projection"), QStringLiteral("M"));
    QVERIFY(picture.save(path));
    const QString tif = dir.filePath(QStringLiteral("out.tif"));
    QString error;
    QVERIFY(!exportChart(path, tif, QString(), &error));
    QVERIFY2(error.contains(QLatin1String("height")), qPrintable(error));
    QVERIFY(!QFile::exists(tif));
    error.clear();
    // The last argument forces the export. Picture and tags are the same as in the refused call,
    // so only that argument makes the difference.
    QVERIFY2(exportChart(path, tif, QString(), &error, true), qPrintable(error));
    QVERIFY(QFile::exists(tif));
}

QTEST_GUILESS_MAIN(TestGeoExport)
#include "TestGeoExport.moc"
