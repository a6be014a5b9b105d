#include "GeoExport.h"

#include "OutputFile.h"

#include <QFile>
#include <QFileInfo>

#include <geotiff/geo_normalize.h>
#include <geotiff/geotiff.h>
#include <geotiff/geovalues.h>
#include <geotiff/xtiffio.h>
#include <proj.h>
#include <tiffio.h>

#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace orvane::geo {
namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

void setProjectionKeys(GTIF *gt, const ChartGeoref &g)
{
    GTIFKeySet(gt, GTModelTypeGeoKey, TYPE_SHORT, 1, ModelTypeProjected);
    GTIFKeySet(gt, GTRasterTypeGeoKey, TYPE_SHORT, 1, RasterPixelIsArea);
    if (g.earth() == EarthModel::Sphere) {
        // A user-defined figure: the sphere of 6,371 km the projection was fitted on.
        GTIFKeySet(gt, GeographicTypeGeoKey, TYPE_SHORT, 1, KvUserDefined);
        GTIFKeySet(gt, GeogGeodeticDatumGeoKey, TYPE_SHORT, 1, KvUserDefined);
        GTIFKeySet(gt, GeogEllipsoidGeoKey, TYPE_SHORT, 1, KvUserDefined);
        GTIFKeySet(gt, GeogSemiMajorAxisGeoKey, TYPE_DOUBLE, 1, 6371000.0);
        GTIFKeySet(gt, GeogSemiMinorAxisGeoKey, TYPE_DOUBLE, 1, 6371000.0);
        GTIFKeySet(gt, GeogPrimeMeridianGeoKey, TYPE_SHORT, 1, PM_Greenwich);
        GTIFKeySet(gt, GeogAngularUnitsGeoKey, TYPE_SHORT, 1, Angular_Degree);
        GTIFKeySet(gt, GeogCitationGeoKey, TYPE_ASCII, 0, "Sphere of radius 6371000 m");
    } else {
        GTIFKeySet(gt, GeographicTypeGeoKey, TYPE_SHORT, 1, GCS_WGS_84);
    }
    GTIFKeySet(gt, ProjectedCSTypeGeoKey, TYPE_SHORT, 1, KvUserDefined);
    GTIFKeySet(gt, ProjectionGeoKey, TYPE_SHORT, 1, KvUserDefined);
    GTIFKeySet(gt, ProjLinearUnitsGeoKey, TYPE_SHORT, 1, Linear_Meter);
    const double hemi = g.southern() ? -1.0 : 1.0;
    switch (g.projection()) {
    case ChartProjection::Mercator:
        GTIFKeySet(gt, ProjCoordTransGeoKey, TYPE_SHORT, 1, CT_Mercator);
        GTIFKeySet(gt, ProjNatOriginLatGeoKey, TYPE_DOUBLE, 1, 0.0);
        GTIFKeySet(gt, ProjNatOriginLongGeoKey, TYPE_DOUBLE, 1, g.centralMeridian());
        GTIFKeySet(gt, ProjScaleAtNatOriginGeoKey, TYPE_DOUBLE, 1, 1.0);
        break;
    case ChartProjection::PolarStereographic:
        // The latitude of true scale and the meridian that runs straight down the picture.
        GTIFKeySet(gt, ProjCoordTransGeoKey, TYPE_SHORT, 1, CT_PolarStereographic);
        GTIFKeySet(gt, ProjNatOriginLatGeoKey, TYPE_DOUBLE, 1, 60.0 * hemi);
        GTIFKeySet(gt, ProjStraightVertPoleLongGeoKey, TYPE_DOUBLE, 1, g.centralMeridian());
        break;
    case ChartProjection::Lambert:
        GTIFKeySet(gt, ProjCoordTransGeoKey, TYPE_SHORT, 1, CT_LambertConfConic_2SP);
        GTIFKeySet(gt, ProjStdParallel1GeoKey, TYPE_DOUBLE, 1, g.parallels().lat1 * hemi);
        GTIFKeySet(gt, ProjStdParallel2GeoKey, TYPE_DOUBLE, 1, g.parallels().lat2 * hemi);
        GTIFKeySet(gt, ProjFalseOriginLatGeoKey, TYPE_DOUBLE, 1, (g.parallels().lat1 + g.parallels().lat2) / 2 * hemi);
        GTIFKeySet(gt, ProjFalseOriginLongGeoKey, TYPE_DOUBLE, 1, g.centralMeridian());
        GTIFKeySet(gt, ProjFalseOriginEastingGeoKey, TYPE_DOUBLE, 1, 0.0);
        GTIFKeySet(gt, ProjFalseOriginNorthingGeoKey, TYPE_DOUBLE, 1, 0.0);
        break;
    case ChartProjection::AzimuthalEqualArea:
        GTIFKeySet(gt, ProjCoordTransGeoKey, TYPE_SHORT, 1, CT_LambertAzimEqualArea);
        GTIFKeySet(gt, ProjCenterLatGeoKey, TYPE_DOUBLE, 1, 90.0 * hemi);
        GTIFKeySet(gt, ProjCenterLongGeoKey, TYPE_DOUBLE, 1, g.centralMeridian());
        break;
    }
    GTIFKeySet(gt, ProjFalseEastingGeoKey, TYPE_DOUBLE, 1, 0.0);
    GTIFKeySet(gt, ProjFalseNorthingGeoKey, TYPE_DOUBLE, 1, 0.0);
    const std::string citation = std::string("Received radiofax chart, ") + projectionName(g.projection());
    GTIFKeySet(gt, PCSCitationGeoKey, TYPE_ASCII, 0, citation.c_str());
}

} // namespace

bool writeGeoTiff(const QString &path, const GreyPicture &picture, const ChartGeoref &g, QString *error)
{
    if (!g.isValid()) {
        setError(error, QStringLiteral("the chart is not placed"));
        return false;
    }
    if (!picture.pixels || picture.width != g.width() || picture.height != g.height()
        || picture.stride < picture.width) {
        setError(error, QStringLiteral("the picture does not match its placement"));
        return false;
    }
    // Written beside the target under a fresh name and put in place when whole, so that a failed
    // export leaves no half file and a link at either name is never written through.
    OutputFile out(path);
    if (!out.open(error))
        return false;
    // libtiff closes the descriptor it is given: it gets a copy of ours.
    const int fd = ::dup(out.handle());
    TIFF *tif = fd < 0 ? nullptr : XTIFFFdOpen(fd, QFile::encodeName(path).constData(), "w");
    if (!tif) {
        if (fd >= 0)
            ::close(fd);
        setError(error, QStringLiteral("cannot write %1").arg(path));
        return false;
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(picture.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(picture.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    TIFFSetField(tif, TIFFTAG_SOFTWARE, "Orvane");
    // Picture pixel (x, y) = (sx * E + tx + k * y, ty - sy * N): the top-left corner is
    // (-tx/sx, ty/sy); a slant k needs the full transformation instead of scale and tie point.
    if (g.shear() == 0) {
        const double scale[3] = {1.0 / g.scaleX(), 1.0 / g.scaleY(), 0.0};
        const double tie[6] = {0, 0, 0, -g.offsetX() / g.scaleX(), g.offsetY() / g.scaleY(), 0};
        TIFFSetField(tif, TIFFTAG_GEOPIXELSCALE, 3, scale);
        TIFFSetField(tif, TIFFTAG_GEOTIEPOINTS, 6, tie);
    } else {
        const double m[16] = {1.0 / g.scaleX(),
                              -g.shear() / g.scaleX(),
                              0,
                              -g.offsetX() / g.scaleX(),
                              0,
                              -1.0 / g.scaleY(),
                              0,
                              g.offsetY() / g.scaleY(),
                              0,
                              0,
                              0,
                              0,
                              0,
                              0,
                              0,
                              1};
        TIFFSetField(tif, TIFFTAG_GEOTRANSMATRIX, 16, m);
    }
    GTIF *gt = GTIFNew(tif);
    bool ok = gt != nullptr;
    if (gt) {
        setProjectionKeys(gt, g);
        ok = GTIFWriteKeys(gt) != 0;
        GTIFFree(gt);
    }
    std::vector<std::uint8_t> row(picture.width);
    for (int y = 0; ok && y < picture.height; ++y) {
        const std::uint8_t *src = picture.pixels + std::size_t(y) * picture.stride;
        row.assign(src, src + picture.width);
        ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) >= 0;
    }
    // The close reports nothing: the last strips and the directory are written by the flush.
    ok = ok && TIFFFlush(tif) == 1;
    XTIFFClose(tif);
    if (!ok) {
        setError(error, QStringLiteral("cannot write %1").arg(path));
        return false;
    }
    return out.commit(OutputFile::Place::Replace, error);
}

QString worldFilePath(const QString &picturePath)
{
    const QFileInfo info(picturePath);
    const QString ext = info.suffix();
    const QString worldExt =
        ext.size() >= 2 ? QString(ext.front()) + ext.back() + QLatin1Char('w') : QStringLiteral("wld");
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('.') + worldExt;
}

namespace {

bool saveText(const QString &path, const QByteArray &text, QString *error)
{
    return writeWholeFile(path, text, OutputFile::Place::Replace, error);
}

QByteArray crsWkt(const ChartGeoref &g, PJ_WKT_TYPE type)
{
    QByteArray wkt;
    if (PJ_CONTEXT *ctx = proj_context_create()) {
        proj_log_level(ctx, PJ_LOG_NONE);
        if (PJ *crs = proj_create(ctx, (g.projString() + " +type=crs").c_str())) {
            if (const char *text = proj_as_wkt(ctx, crs, type, nullptr))
                wkt = text;
            proj_destroy(crs);
        }
        proj_context_destroy(ctx);
    }
    return wkt;
}

QByteArray xmlEscaped(const QByteArray &text)
{
    return QString::fromUtf8(text).toHtmlEscaped().toUtf8();
}

} // namespace

bool writeWorldFile(const QString &picturePath, const ChartGeoref &g, QString *error)
{
    if (!g.isValid() || g.projection() != ChartProjection::Mercator) {
        setError(error, QStringLiteral("a world file can only place a Mercator chart"));
        return false;
    }
    // Six lines: pixel width, the row's turn (the slant), the column's turn, minus the pixel
    // height, then the centre of the top-left pixel.
    const double a = 1.0 / g.scaleX(), b = -g.shear() / g.scaleX(), e = -1.0 / g.scaleY();
    const double c = -g.offsetX() / g.scaleX(), f = g.offsetY() / g.scaleY();
    char lines[512];
    std::snprintf(lines, sizeof lines, "%.12g\n0\n%.12g\n%.12g\n%.12g\n%.12g\n", a, b, e, c + 0.5 * a + 0.5 * b,
                  f + 0.5 * e);
    const QByteArray esri = crsWkt(g, PJ_WKT1_ESRI);
    const QByteArray gdal = crsWkt(g, PJ_WKT1_GDAL);
    if (esri.isEmpty() || gdal.isEmpty()) {
        setError(error, QStringLiteral("PROJ cannot describe the projection"));
        return false;
    }
    // GDAL takes a PNG's coordinate system from its .aux.xml, not from the .prj.
    char transform[256];
    std::snprintf(transform, sizeof transform, "%.17g, %.17g, %.17g, %.17g, %.17g, %.17g", c, a, b, f, 0.0, e);
    const QByteArray aux = "<PAMDataset>\n  <SRS dataAxisToSRSAxisMapping=\"1,2\">" + xmlEscaped(gdal)
                           + "</SRS>\n  <GeoTransform>" + QByteArray(transform) + "</GeoTransform>\n</PAMDataset>\n";
    const QFileInfo info(picturePath);
    return saveText(worldFilePath(picturePath), lines, error)
           && saveText(info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".prj"), esri, error)
           && saveText(auxFilePath(picturePath), aux, error);
}

QString auxFilePath(const QString &picturePath)
{
    return picturePath + QStringLiteral(".aux.xml");
}

bool readGeoTiff(const QString &path, GeoTiffPlacement *out, QString *error)
{
    TIFF *tif = XTIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif) {
        setError(error, QStringLiteral("cannot open %1").arg(path));
        return false;
    }
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    out->width = int(w);
    out->height = int(h);
    GTIF *gt = GTIFNew(tif);
    bool ok = false;
    if (gt) {
        GTIFDefn defn;
        if (GTIFGetDefn(gt, &defn)) {
            if (char *p4 = GTIFGetProj4Defn(&defn)) {
                out->proj4 = p4;
                GTIFFreeMemory(p4);
            }
        }
        PJ_CONTEXT *ctx = proj_context_create();
        proj_log_level(ctx, PJ_LOG_NONE);
        PJ *pj = out->proj4.empty() ? nullptr : proj_create(ctx, out->proj4.c_str());
        ok = pj != nullptr;
        const double px[4] = {0, double(w), double(w), 0};
        const double py[4] = {0, 0, double(h), double(h)};
        for (int k = 0; ok && k < 4; ++k) {
            double x = px[k], y = py[k];
            ok = GTIFImageToPCS(gt, &x, &y) != 0;
            const PJ_COORD ll = proj_trans(pj, PJ_INV, proj_coord(x, y, 0, 0));
            ok = ok && std::isfinite(ll.lp.lam) && std::isfinite(ll.lp.phi);
            out->corners.corner[k] = {proj_todeg(ll.lp.lam), proj_todeg(ll.lp.phi)};
        }
        if (pj)
            proj_destroy(pj);
        proj_context_destroy(ctx);
        GTIFFree(gt);
    }
    XTIFFClose(tif);
    if (!ok)
        setError(error, QStringLiteral("%1 carries no georeference libgeotiff can read").arg(path));
    return ok;
}

} // namespace orvane::geo
