/*
 * Cuts a placed grey chart into Web Mercator tiles and stores them as PNG blobs in an in-memory
 * SQLite database, which is returned as bytes. mbTilesBytes checks the placement and the picture,
 * settles the zoom range, writes the metadata, then goes from the finest level to the coarsest.
 * For each tile, renderTile works backwards: from tile pixel to longitude and latitude, then to
 * chart pixel. The inserts share one transaction, committed before the database is serialised.
 * writeMbTiles goes on to the disk only when those bytes are not empty.
 */
#include "MbTilesWriter.h"

#include "ChartResample.h"
#include "OutputFile.h"

#include <QBuffer>
#include <QImage>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace orvane::geo {
namespace {

constexpr int kMaxZoom = 14;
constexpr int kLevelsBelow = 4;

double tileX(double lon, int n)
{
    return (lon + 180.0) / 360.0 * n;
}

// Rows count from the north here: with n = 8 the equator gives 4, and higher latitudes give
// smaller values. latOfTileY is the exact inverse, so the two must change together.
double tileY(double lat, int n)
{
    const double r = lat * M_PI / 180;
    return (1 - std::asinh(std::tan(r)) / M_PI) / 2 * n;
}

double latOfTileY(double y, int n)
{
    return std::atan(std::sinh(M_PI * (1 - 2 * y / n))) * 180 / M_PI;
}

// Owns the connection. The handle is closed even after a failed open, since SQLite can hand one
// back in that case too.
struct Db {
    sqlite3 *db = nullptr;
    ~Db()
    {
        if (db)
            sqlite3_close(db);
    }
    bool exec(const char *sql, QString *error)
    {
        char *message = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
            return true;
        if (error)
            *error = QStringLiteral("SQLite: %1").arg(QString::fromUtf8(message ? message : sqlite3_errmsg(db)));
        // The message is allocated by SQLite, so it is freed here after its text was copied;
        // freeing null does nothing.
        sqlite3_free(message);
        return false;
    }
};

// Owns a prepared statement. It must be destroyed before its Db, because sqlite3_close refuses to
// close a connection that still has statements.
struct Statement {
    sqlite3_stmt *s = nullptr;
    ~Statement() { sqlite3_finalize(s); }
};

// One tile of the chart: grey where the chart has pixels, transparent elsewhere; null when the
// chart has none in it.
QImage renderTile(const GreyPicture &picture, double shrink, const ChartGeoref &g, int z, int tx, int ty)
{
    const int n = 1 << z;
    QImage tile(MbTileSize, MbTileSize, QImage::Format_ARGB32);
    tile.fill(Qt::transparent);
    std::vector<LonLat> row(MbTileSize);
    std::vector<double> sx(MbTileSize), sy(MbTileSize);
    double lonOf[MbTileSize];
    // Half a pixel is added so that positions are pixel centres: at zoom 0 the first column lies
    // at -179.296875 degrees, not at -180.
    for (int px = 0; px < MbTileSize; ++px)
        lonOf[px] = (tx + (px + 0.5) / MbTileSize) / n * 360.0 - 180.0;
    bool any = false;
    for (int py = 0; py < MbTileSize; ++py) {
        const double lat = latOfTileY(ty + (py + 0.5) / MbTileSize, n);
        for (int px = 0; px < MbTileSize; ++px)
            row[std::size_t(px)] = {lonOf[px], lat};
        g.toPicture(row.data(), MbTileSize, sx.data(), sy.data());
        auto *line = reinterpret_cast<QRgb *>(tile.scanLine(py));
        for (int px = 0; px < MbTileSize; ++px) {
            std::uint8_t v;
            // The placement answers in pixels of the full-size chart, while `picture` may be a
            // halved copy, so positions are divided by `shrink` first. Pixels for which sampling
            // fails keep the transparent fill.
            if (samplePicture(picture, sx[std::size_t(px)] / shrink, sy[std::size_t(px)] / shrink, &v)) {
                line[px] = qRgba(v, v, v, 255);
                any = true;
            }
        }
    }
    return any ? tile : QImage();
}

} // namespace

int mbTilesZoomFor(const ChartGeoref &g)
{
    LonLat a, b;
    const double w = g.width(), h = g.height();
    if (!g.toLonLat(w / 2, h / 2, &a) || !g.toLonLat(w / 2 + 1, h / 2, &b))
        return 0;
    // Ground metres of one chart pixel at its middle, against a tile pixel's at that latitude.
    const double c = std::max(0.02, std::cos(a.lat * M_PI / 180));
    const double metres = std::hypot((b.lon - a.lon) * c, b.lat - a.lat) * 111320.0;
    // Written as a negation so that NaN is turned away together with zero.
    if (!(metres > 0))
        return 0;
    // A chart up to a quarter of a level finer than a zoom level still takes that level; beyond
    // that the next finer one is used. At the equator 1100 m per pixel gives 7.15 and so zoom 7,
    // while 1000 m gives 7.29 and so zoom 8.
    const double level = std::log2(156543.034 * c / metres);
    return std::clamp(int(std::ceil(level - 0.25)), 0, kMaxZoom);
}

QByteArray mbTilesBytes(const GreyPicture &picture, const ChartGeoref &g, const MbTilesInfo &info, QString *error,
                        int *minZoomOut, int *maxZoomOut)
{
    GeoExtent e;
    if (!g.isValid() || !chartExtent(g, &e)) {
        if (error)
            *error = QStringLiteral("the chart is not placed");
        return {};
    }
    if (!picture.pixels || picture.width != g.width() || picture.height != g.height()) {
        if (error)
            *error = QStringLiteral("the picture does not match its placement");
        return {};
    }
    // The projection stretches without end towards the poles, so the extent is cut before rows,
    // bounds and centre are worked out from it.
    e.north = std::min(e.north, ResampleLatitudeLimit);
    e.south = std::max(e.south, -ResampleLatitudeLimit);
    const int maxZoom = info.maxZoom >= 0 ? std::min(info.maxZoom, kMaxZoom) : mbTilesZoomFor(g);
    // The lower level is held between 0 and maxZoom: a largest level of 7 gives 3 to 7, one of 2
    // gives 0 to 2, and a requested minimum above the maximum becomes the maximum.
    const int minZoom = std::clamp(info.minZoom >= 0 ? info.minZoom : maxZoom - kLevelsBelow, 0, maxZoom);

    Db d;
    if (sqlite3_open(":memory:", &d.db) != SQLITE_OK) {
        if (error)
            *error = QStringLiteral("SQLite cannot open a database");
        return {};
    }
    if (!d.exec("CREATE TABLE metadata (name TEXT, value TEXT);"
                "CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, tile_data BLOB);"
                "CREATE UNIQUE INDEX tile_index ON tiles (zoom_level, tile_column, tile_row);"
                "BEGIN;",
                error))
        return {};
    // Declared after `d`, so on every return they are finalised before the connection closes.
    Statement meta, tile;
    sqlite3_prepare_v2(d.db, "INSERT INTO metadata VALUES (?, ?)", -1, &meta.s, nullptr);
    sqlite3_prepare_v2(d.db, "INSERT INTO tiles VALUES (?, ?, ?, ?)", -1, &tile.s, nullptr);
    if (!meta.s || !tile.s) {
        if (error)
            *error = QStringLiteral("SQLite: %1").arg(QString::fromUtf8(sqlite3_errmsg(d.db)));
        return {};
    }
    const auto putMeta = [&](const char *name, const QString &value) {
        const QByteArray v = value.toUtf8();
        sqlite3_bind_text(meta.s, 1, name, -1, SQLITE_STATIC);
        // SQLite copies the value because `v` ends with this call; the name is not copied, so
        // callers must pass text that outlives the statement's use, such as a literal.
        sqlite3_bind_text(meta.s, 2, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        const bool ok = sqlite3_step(meta.s) == SQLITE_DONE;
        sqlite3_reset(meta.s);
        return ok;
    };
    // East is counted on from west and may pass 180, which keeps a chart across the date line in
    // one piece: west 170 and 30 degrees wide gives east 200.
    const double west = e.west > 180 ? e.west - 360 : e.west, east = west + (e.east - e.west);
    bool ok = putMeta("name", info.name.isEmpty() ? QStringLiteral("Received chart") : info.name)
              && putMeta("format", QStringLiteral("png")) && putMeta("type", QStringLiteral("overlay"))
              && putMeta("version", QStringLiteral("1.1"))
              && putMeta("description", info.description.isEmpty() ? QStringLiteral("Radiofax chart placed by Orvane")
                                                                   : info.description)
              && putMeta("minzoom", QString::number(minZoom)) && putMeta("maxzoom", QString::number(maxZoom))
              && putMeta("bounds", QStringLiteral("%1,%2,%3,%4")
                                       .arg(std::max(-180.0, west), 0, 'f', 6)
                                       .arg(e.south, 0, 'f', 6)
                                       .arg(std::min(180.0, east), 0, 'f', 6)
                                       .arg(e.north, 0, 'f', 6))
              && putMeta("center", QStringLiteral("%1,%2,%3")
                                       .arg((west + east) / 2, 0, 'f', 6)
                                       .arg((e.south + e.north) / 2, 0, 'f', 6)
                                       .arg(minZoom));
    // Zoomed out, the tiles are read from the picture halved as often as their pixels are
    // coarser than its own.
    for (int z = maxZoom; ok && z >= minZoom; --z) {
        // Counted from the chart's own level, not from maxZoom, so a lower requested maximum still
        // reads a reduced picture: own level 7 and z = 5 means two halvings and a shrink of about
        // 4.
        const int halvings = std::max(0, mbTilesZoomFor(g) - z);
        const GreyRaster source = halvedPicture(picture, halvings);
        const double shrink = double(picture.width) / source.width;
        const int n = 1 << z;
        const int x0 = int(std::floor(tileX(west, n))), x1 = int(std::floor(tileX(east, n)));
        const int y0 = std::max(0, int(std::floor(tileY(e.north, n)))),
                  y1 = std::min(n - 1, int(std::floor(tileY(e.south, n))));
        for (int ty = y0; ok && ty <= y1; ++ty)
            for (int tx = x0; ok && tx <= x1 && tx < x0 + n; ++tx) {
                // Wraps columns past the date line: with n = 8, 8 becomes 0 and -1 becomes 7. The
                // second modulo is needed because % keeps the sign in C++.
                const int column = ((tx % n) + n) % n;
                const QImage image = renderTile(source.view(), shrink, g, z, column, ty);
                if (image.isNull())
                    continue;
                QByteArray png;
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                if (!image.save(&buffer, "PNG")) {
                    if (error)
                        *error = QStringLiteral("cannot encode a tile as PNG");
                    return {};
                }
                sqlite3_bind_int(tile.s, 1, z);
                sqlite3_bind_int(tile.s, 2, column);
                // With n = 8, row 2 from the north is stored as 5.
                sqlite3_bind_int(tile.s, 3, n - 1 - ty); // rows count from the south
                sqlite3_bind_blob(tile.s, 4, png.constData(), int(png.size()), SQLITE_TRANSIENT);
                ok = sqlite3_step(tile.s) == SQLITE_DONE;
                // A statement must be reset before it can be bound again for the next tile.
                sqlite3_reset(tile.s);
            }
    }
    // After a failed insert the commit is not tried, and the text is taken from the connection; a
    // failed commit has already set its own.
    if (!ok || !d.exec("COMMIT;", error)) {
        if (error && error->isEmpty())
            *error = QStringLiteral("SQLite: %1").arg(QString::fromUtf8(sqlite3_errmsg(d.db)));
        return {};
    }
    sqlite3_int64 size = 0;
    unsigned char *bytes = sqlite3_serialize(d.db, "main", &size, 0);
    if (!bytes) {
        if (error)
            *error = QStringLiteral("SQLite cannot serialise the database");
        return {};
    }
    // The serialised block belongs to the caller, so it is copied into the result and then
    // released with SQLite's own allocator.
    const QByteArray out(reinterpret_cast<const char *>(bytes), qsizetype(size));
    sqlite3_free(bytes);
    if (minZoomOut)
        *minZoomOut = minZoom;
    if (maxZoomOut)
        *maxZoomOut = maxZoom;
    return out;
}

bool writeMbTiles(const QString &path, const GreyPicture &picture, const ChartGeoref &georef, const MbTilesInfo &info,
                  QString *error)
{
    const QByteArray bytes = mbTilesBytes(picture, georef, info, error);
    return !bytes.isEmpty() && writeWholeFile(path, bytes, OutputFile::Place::Replace, error);
}

} // namespace orvane::geo
