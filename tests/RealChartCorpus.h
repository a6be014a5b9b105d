// The corpus of real received charts (a folder with index.tsv, truth.json and the pictures): reading
// it, turning a picture into what our decoder would have given (one row per line, round(pi x IOC)
// pixels a line), and scoring a placement against a chart's measured georeference.
#pragma once

#include "ChartGeoref.h"
#include "GreatCircle.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPolygonF>
#include <QString>
#include <QStringList>

#include <proj.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace realcharts {

using orvane::geo::ChartGeoref;
using orvane::geo::LonLat;

// A chart's true placement as measured from its printed graticule: E, N = proj(lon, lat) in
// metres; x = a + sx E + k N, y = b - sy N, pixel centres of the picture as saved.
struct Truth {
    bool known = false;
    std::string proj;
    double a = 0, b = 0, sx = 0, sy = 0, k = 0;
    QPolygonF frame; // the map's area, pixel centres
};

struct Chart {
    QString file, station, kind; // kind: single, two-panel, four-panel, not-a-map
    QString time;                // ISO UTC
    int ioc = 576;
    Truth truth;
    bool single() const { return kind == QLatin1String("single"); }
    bool multiPanel() const { return kind.endsWith(QLatin1String("panel")); }
    bool notAMap() const { return kind == QLatin1String("not-a-map"); }
    // "HAMBURG/PINNEBERG (DWD)" -> "HAMBURG/PINNEBERG"
    QString stationName() const
    {
        const int paren = station.indexOf(QLatin1Char('('));
        return (paren > 0 ? station.left(paren) : station).trimmed();
    }
};

// The ice service's chart that DWD relays comes at IOC 288: its lines measured against its
// graticule are twice as long on the ground as square pixels at 576 would make them.
inline int corpusIoc(const QString &file)
{
    return file.startsWith(QLatin1String("dwd-20230824T1508")) ? 288 : 576;
}

// Where the corpus is: $ORVANE_REALCHARTS, else shared/realcharts beside the project's folder
// (or beside the folder holding it).
inline QString corpusDir()
{
    const QString set = qEnvironmentVariable("ORVANE_REALCHARTS");
    if (!set.isEmpty())
        return set;
    for (const char *up : {"/..", "/../.."}) {
        const QString dir =
            QStringLiteral(ORVANE_SOURCE_DIR) + QLatin1String(up) + QStringLiteral("/shared/realcharts");
        if (QFile::exists(dir + QStringLiteral("/index.tsv")))
            return dir;
    }
    return QStringLiteral(ORVANE_SOURCE_DIR "/../shared/realcharts");
}

inline std::vector<Chart> readCorpus(const QString &dir, QString *error)
{
    std::vector<Chart> out;
    QFile index(dir + QStringLiteral("/index.tsv"));
    if (!index.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("no index.tsv in %1").arg(dir);
        return out;
    }
    QJsonObject truths;
    QFile truthFile(dir + QStringLiteral("/truth.json"));
    if (truthFile.open(QIODevice::ReadOnly))
        truths = QJsonDocument::fromJson(truthFile.readAll()).object().value(QStringLiteral("charts")).toObject();
    bool header = true;
    while (!index.atEnd()) {
        const QStringList f = QString::fromUtf8(index.readLine()).trimmed().split(QLatin1Char('\t'));
        if (header) {
            header = false;
            continue;
        }
        if (f.size() < 6)
            continue;
        Chart c;
        c.file = f[0];
        c.station = f[1];
        c.time = f[3];
        c.kind = f[5];
        c.ioc = corpusIoc(c.file);
        const QJsonObject t = truths.value(c.file).toObject();
        if (!t.isEmpty()) {
            const QJsonObject p = t.value(QStringLiteral("pixel_transform")).toObject();
            c.truth.known = true;
            c.truth.proj = t.value(QStringLiteral("proj")).toString().toStdString();
            c.truth.a = p.value(QStringLiteral("a")).toDouble();
            c.truth.b = p.value(QStringLiteral("b")).toDouble();
            c.truth.sx = p.value(QStringLiteral("sx")).toDouble();
            c.truth.sy = p.value(QStringLiteral("sy")).toDouble();
            c.truth.k = p.value(QStringLiteral("k")).toDouble();
            for (const QJsonValue &v : t.value(QStringLiteral("frame_polygon_px")).toArray())
                c.truth.frame << QPointF(v.toArray().at(0).toDouble(), v.toArray().at(1).toDouble());
        }
        out.push_back(c);
    }
    std::sort(out.begin(), out.end(), [](const Chart &a, const Chart &b) { return a.file < b.file; });
    return out;
}

// The picture as our decoder gives it: a row per line as received, round(pi x IOC) pixels a line.
inline QImage decoderPicture(const QImage &saved, int ioc)
{
    const int width = int(std::lround(M_PI * ioc));
    return saved.convertToFormat(QImage::Format_Grayscale8)
        .scaled(width, saved.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The truth's projection, forward (degrees in, metres out).
class TruthProjection {
public:
    explicit TruthProjection(const std::string &definition)
    {
        m_ctx = proj_context_create();
        proj_log_level(m_ctx, PJ_LOG_NONE);
        m_pj = proj_create(m_ctx, definition.c_str());
    }
    ~TruthProjection()
    {
        if (m_pj)
            proj_destroy(m_pj);
        proj_context_destroy(m_ctx);
    }
    TruthProjection(const TruthProjection &) = delete;
    TruthProjection &operator=(const TruthProjection &) = delete;
    bool forward(double lon, double lat, double *e, double *n) const
    {
        if (!m_pj)
            return false;
        const PJ_COORD c = proj_trans(m_pj, PJ_FWD, proj_coord(proj_torad(lon), proj_torad(lat), 0, 0));
        if (!std::isfinite(c.xy.x) || !std::isfinite(c.xy.y) || c.xy.x == HUGE_VAL)
            return false;
        *e = c.xy.x;
        *n = c.xy.y;
        return true;
    }

private:
    PJ_CONTEXT *m_ctx = nullptr;
    PJ *m_pj = nullptr;
};

// The placement's error against the truth, km, at every 5-degree grid point the truth puts inside
// the chart's frame: where the truth puts the point in the picture, and what the placement says
// lies there. `width` x `height` is the placed picture's size (scaled from the saved one).
inline std::vector<double> errorsKm(const Chart &c, int savedWidth, int savedHeight, const ChartGeoref &placed)
{
    std::vector<double> out;
    if (!c.truth.known || !placed.isValid())
        return out;
    const TruthProjection proj(c.truth.proj);
    const double rx = double(placed.width()) / savedWidth, ry = double(placed.height()) / savedHeight;
    for (int lat = -85; lat <= 85; lat += 5)
        for (int lon = -180; lon < 180; lon += 5) {
            double e, n;
            if (!proj.forward(lon, lat, &e, &n))
                continue;
            const double x = c.truth.a + c.truth.sx * e + c.truth.k * n, y = c.truth.b - c.truth.sy * n;
            if (!c.truth.frame.containsPoint(QPointF(x, y), Qt::OddEvenFill))
                continue;
            // Pixel centres to our continuous pixels, then to the placed picture's size.
            LonLat got;
            if (!placed.toLonLat((x + 0.5) * rx, (y + 0.5) * ry, &got)) {
                out.push_back(20000);
                continue;
            }
            out.push_back(orvane::greatCircleKm(got.lon, got.lat, double(lon), double(lat)));
        }
    return out;
}

// The truth in our terms, for a picture scaled to `width` x `height`: an invalid georeference for
// a projection we do not draw.
inline ChartGeoref truthGeoref(const Chart &c, int savedWidth, int savedHeight, int width, int height)
{
    using namespace orvane::geo;
    if (!c.truth.known)
        return ChartGeoref();
    auto value = [&](const char *key, double fallback) {
        const std::string k = std::string("+") + key + "=";
        const std::size_t at = c.truth.proj.find(k);
        return at == std::string::npos ? fallback : std::atof(c.truth.proj.c_str() + at + k.size());
    };
    GeorefParams p;
    p.lon0 = value("lon_0", 0);
    p.earth = c.truth.proj.find("+R=") != std::string::npos ? EarthModel::Sphere : EarthModel::Wgs84;
    if (c.truth.proj.find("+proj=stere") != std::string::npos && value("lat_ts", 60) == 60)
        p.projection = ChartProjection::PolarStereographic;
    else if (c.truth.proj.find("+proj=laea") != std::string::npos)
        p.projection = ChartProjection::AzimuthalEqualArea;
    else if (c.truth.proj.find("+proj=lcc") != std::string::npos) {
        p.projection = ChartProjection::Lambert;
        p.parallels = {value("lat_1", 30), value("lat_2", 60)};
    } else
        return ChartGeoref();
    p.southern = value("lat_0", 90) < 0;
    // Our projection's metres differ from the truth's by a shift (another origin latitude).
    const ChartGeoref unit = ChartGeoref::fromParams(1, 1, [&] {
        GeorefParams u = p;
        u.scaleX = u.scaleY = 1;
        return u;
    }());
    const TruthProjection truth(c.truth.proj);
    double e0, n0, e1, n1;
    if (!unit.project({p.lon0, 60}, &e0, &n0) || !truth.forward(p.lon0, 60, &e1, &n1))
        return ChartGeoref();
    const double dE = e1 - e0, dN = n1 - n0;
    // Saved pixel centres -> continuous pixels of the scaled picture: x' = (x + 0.5) rx.
    const double rx = double(width) / savedWidth, ry = double(height) / savedHeight;
    const Truth &t = c.truth;
    // y' = ry (b + 0.5 - sy (N + dN)), x' = rx (a + 0.5 + sx (E + dE) + k (N + dN)).
    p.scaleY = ry * t.sy;
    p.offsetY = ry * (t.b + 0.5 - t.sy * dN);
    // k N = k (offsetY - y') / scaleY - k dN ... written out: x' = rx sx E + rx (a + 0.5 + sx dE + k dN) + rx k N.
    p.scaleX = rx * t.sx;
    p.shear = -rx * t.k / p.scaleY;
    p.offsetX = rx * (t.a + 0.5 + t.sx * dE + t.k * dN) + rx * t.k * p.offsetY / p.scaleY;
    return ChartGeoref::fromParams(width, height, p);
}

inline double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * v.size()))];
}

} // namespace realcharts
