#include "ChartTags.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <zlib.h>

#include <cmath>

namespace orvane::geo {
namespace {

const QByteArray kSignature("\x89PNG\r\n\x1a\n", 8);
constexpr qint64 kMaxText = 1 << 20; // a tag longer than this is no tag of ours

quint32 be32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | u[3];
}

void putBe32(QByteArray &out, quint32 v)
{
    out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

struct Chunk {
    QByteArray type;
    QByteArray data;
};

bool splitChunks(const QByteArray &file, QList<Chunk> *chunks, QString *error)
{
    if (!file.startsWith(kSignature)) {
        if (error)
            *error = QStringLiteral("not a PNG picture");
        return false;
    }
    qint64 at = kSignature.size();
    while (at + 12 <= file.size()) {
        const quint32 length = be32(file.constData() + at);
        if (length > 0x7fffffffu || at + 12 + qint64(length) > file.size())
            break; // cut off: keep what came before
        chunks->append({file.mid(at + 4, 4), file.mid(at + 8, length)});
        at += 12 + length;
        if (chunks->last().type == "IEND")
            return true;
    }
    if (error)
        *error = QStringLiteral("the PNG picture is cut off");
    return false;
}

bool inflateText(const QByteArray &in, QByteArray *out)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    z.avail_in = uInt(in.size());
    char buf[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef *>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        out->append(buf, int(sizeof buf - z.avail_out));
        if (out->size() > kMaxText || (rc == Z_BUF_ERROR && z.avail_in == 0))
            break;
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END;
}

// Keyword and text of one text chunk; false for a damaged one.
bool parseText(const Chunk &c, QString *key, QString *text)
{
    const int nul = c.data.indexOf('\0');
    if (nul <= 0 || nul > 79)
        return false;
    *key = QString::fromLatin1(c.data.left(nul));
    if (c.type == "tEXt") {
        *text = QString::fromLatin1(c.data.mid(nul + 1));
        return true;
    }
    if (c.type == "zTXt") {
        QByteArray raw;
        if (c.data.size() < nul + 2 || c.data[nul + 1] != 0 || !inflateText(c.data.mid(nul + 2), &raw))
            return false;
        *text = QString::fromLatin1(raw);
        return true;
    }
    // iTXt: compression flag, method, language tag\0, translated keyword\0, text (UTF-8).
    if (c.data.size() < nul + 3)
        return false;
    const bool compressed = c.data[nul + 1] != 0;
    const int lang = c.data.indexOf('\0', nul + 3);
    const int translated = lang < 0 ? -1 : c.data.indexOf('\0', lang + 1);
    if (translated < 0)
        return false;
    QByteArray raw = c.data.mid(translated + 1);
    if (compressed) {
        QByteArray plain;
        if (!inflateText(raw, &plain))
            return false;
        raw = plain;
    }
    *text = QString::fromUtf8(raw);
    return true;
}

bool isText(const QByteArray &type)
{
    return type == "tEXt" || type == "zTXt" || type == "iTXt";
}

QByteArray textChunk(const QString &key, const QString &value, QByteArray *type)
{
    QByteArray data = key.toLatin1();
    data.append('\0');
    const QByteArray latin = value.toLatin1();
    if (QString::fromLatin1(latin) == value) {
        *type = "tEXt";
        data.append(latin);
    } else {
        *type = "iTXt";
        data.append('\0').append('\0').append('\0').append('\0');
        data.append(value.toUtf8());
    }
    return data;
}

QString number(double v)
{
    return QString::number(v, 'f', 6).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

} // namespace

bool readPngText(const QString &path, TagMap *out, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QList<Chunk> chunks;
    const bool whole = splitChunks(file.readAll(), &chunks, error);
    if (chunks.isEmpty() && !whole)
        return false;
    for (const Chunk &c : chunks) {
        QString key, text;
        if (isText(c.type) && parseText(c, &key, &text))
            out->insert(key, text);
    }
    return true;
}

bool writePngText(const QString &path, const TagMap &changes, QString *error)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = in.errorString();
        return false;
    }
    QList<Chunk> chunks;
    if (!splitChunks(in.readAll(), &chunks, error))
        return false; // a damaged picture is left as it is
    in.close();
    for (auto it = changes.begin(); it != changes.end(); ++it)
        if (it.key().isEmpty() || it.key().size() > 79 || it.key().toLatin1() != it.key().toUtf8()) {
            if (error)
                *error = QStringLiteral("bad tag name: %1").arg(it.key());
            return false;
        }
    QByteArray outBytes = kSignature;
    auto append = [&outBytes](const QByteArray &type, const QByteArray &data) {
        putBe32(outBytes, quint32(data.size()));
        const QByteArray body = type + data;
        outBytes.append(body);
        putBe32(outBytes, quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))));
    };
    for (const Chunk &c : chunks) {
        QString key, text;
        if (isText(c.type) && parseText(c, &key, &text) && changes.contains(key))
            continue; // replaced below
        if (c.type == "IEND")
            for (auto it = changes.begin(); it != changes.end(); ++it) {
                if (it.value().isEmpty())
                    continue;
                QByteArray type;
                const QByteArray data = textChunk(it.key(), it.value(), &type);
                append(type, data);
            }
        append(c.type, c.data);
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(outBytes) != outBytes.size() || !out.commit()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    return true;
}

QString formatCorners(const ChartCorners &corners)
{
    static const char *const names[4] = {"NW", "NE", "SE", "SW"};
    QStringList parts;
    for (int k = 0; k < 4; ++k)
        parts << QStringLiteral("%1 %2,%3").arg(QLatin1String(names[k]), number(corners.corner[k].lat), number(corners.corner[k].lon));
    return parts.join(QLatin1Char(' '));
}

namespace {

bool parseNumbers(const QString &text, int count, std::vector<double> *out)
{
    const QStringList parts = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != count)
        return false;
    for (const QString &p : parts) {
        bool ok = false;
        const double v = p.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return false;
        out->push_back(v);
    }
    return true;
}

} // namespace

std::optional<ChartCorners> parseCorners(const QString &text)
{
    // Four named corners, each "lat,lon"; the names must be NW NE SE SW in that order.
    const QStringList parts = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    static const char *const names[4] = {"NW", "NE", "SE", "SW"};
    if (parts.size() != 8)
        return std::nullopt;
    ChartCorners c;
    for (int k = 0; k < 4; ++k) {
        if (parts[2 * k].compare(QLatin1String(names[k]), Qt::CaseInsensitive) != 0)
            return std::nullopt;
        const QStringList latLon = parts[2 * k + 1].split(QLatin1Char(','));
        bool okLat = false, okLon = false;
        const double lat = latLon.value(0).toDouble(&okLat), lon = latLon.value(1).toDouble(&okLon);
        if (latLon.size() != 2 || !okLat || !okLon || !std::isfinite(lat) || !std::isfinite(lon) || std::fabs(lat) > 90
            || std::fabs(lon) > 360)
            return std::nullopt;
        c.corner[k] = {lon, lat};
    }
    return c;
}

QString formatGridPoints(const std::vector<GridPoint> &points)
{
    QStringList parts;
    for (const GridPoint &p : points)
        parts << QStringLiteral("%1 %2 %3 %4").arg(number(p.x), number(p.y), number(p.pos.lon), number(p.pos.lat));
    return parts.join(QStringLiteral("; "));
}

std::optional<std::vector<GridPoint>> parseGridPoints(const QString &text)
{
    std::vector<GridPoint> points;
    for (const QString &part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (part.trimmed().isEmpty())
            continue;
        std::vector<double> v;
        if (!parseNumbers(part, 4, &v) || std::fabs(v[3]) > 90 || std::fabs(v[2]) > 360)
            return std::nullopt;
        points.push_back({v[0], v[1], {v[2], v[3]}});
    }
    return points;
}

QString formatGeorefParams(const GeorefParams &p)
{
    auto g = [](double v) { return QString::number(v, 'g', 12); };
    return QStringLiteral("projection=%1 south=%2 lon0=%3 earth=%4 sx=%5 sy=%6 tx=%7 ty=%8 shear=%9")
        .arg(QLatin1Char(projectionLetter(p.projection)))
        .arg(p.southern ? 1 : 0)
        .arg(g(p.lon0), p.earth == EarthModel::Sphere ? QStringLiteral("sphere") : QStringLiteral("wgs84"), g(p.scaleX),
             g(p.scaleY), g(p.offsetX), g(p.offsetY), g(p.shear));
}

std::optional<GeorefParams> parseGeorefParams(const QString &text)
{
    QMap<QString, QString> kv;
    for (const QString &part : text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return std::nullopt;
        kv.insert(part.left(eq), part.mid(eq + 1));
    }
    GeorefParams p;
    const QString letter = kv.value(QStringLiteral("projection"));
    const ProjectionChoice choice = projectionFromLetter(letter.size() == 1 ? letter[0].toLatin1() : '\0');
    if (choice.assumed)
        return std::nullopt;
    p.projection = choice.projection;
    const QString south = kv.value(QStringLiteral("south")), earth = kv.value(QStringLiteral("earth"));
    if ((south != QLatin1String("0") && south != QLatin1String("1"))
        || (earth != QLatin1String("sphere") && earth != QLatin1String("wgs84")))
        return std::nullopt;
    p.southern = south == QLatin1String("1");
    p.earth = earth == QLatin1String("sphere") ? EarthModel::Sphere : EarthModel::Wgs84;
    double *const values[] = {&p.lon0, &p.scaleX, &p.scaleY, &p.offsetX, &p.offsetY, &p.shear};
    const char *const keys[] = {"lon0", "sx", "sy", "tx", "ty", "shear"};
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        *values[i] = kv.value(QLatin1String(keys[i])).toDouble(&ok);
        if (!ok || !std::isfinite(*values[i]))
            return std::nullopt;
    }
    if (!(p.scaleX > 0) || !(p.scaleY > 0) || std::fabs(p.lon0) > 360 || std::fabs(p.shear) > 1)
        return std::nullopt;
    return p;
}

PictureFacts pictureFacts(const TagMap &tags, int width)
{
    PictureFacts f;
    bool ok = false;
    const int ioc = tags.value(tag::Ioc).trimmed().toInt(&ok);
    if (ok && ioc >= 100 && ioc <= 1000 && width > 0)
        f.pixelAspect = width / (M_PI * ioc);
    const QString incomplete = tags.value(tag::Incomplete).trimmed();
    f.incomplete = incomplete.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
    return f;
}

Placement placeFromTags(const TagMap &tags, int width, int height)
{
    Placement p;
    const QString letter = tags.value(tag::Projection).trimmed();
    const ProjectionChoice choice = projectionFromLetter(letter.size() == 1 ? letter[0].toLatin1() : '\0');
    p.projectionAssumed = choice.assumed;
    const std::optional<ChartCorners> corners = parseCorners(tags.value(tag::Corners));
    p.hasCorners = corners.has_value();
    const std::optional<std::vector<GridPoint>> points = parseGridPoints(tags.value(tag::GridPoints));
    const PictureFacts facts = pictureFacts(tags, width);
    const bool automatic = tags.value(tag::Placement).trimmed() == QLatin1String("auto");
    const std::optional<GeorefParams> fit = automatic ? parseGeorefParams(tags.value(tag::PlacementFit)) : std::nullopt;
    QString assumed = p.projectionAssumed ? QStringLiteral(" (no projection given: taken as Mercator)") : QString();
    if (points && points->size() >= 2) {
        p.manual = true;
        p.georef = ChartGeoref::fromGridPoints(width, height, *points, choice.projection, corners ? &*corners : nullptr, facts);
    } else if (fit) {
        p.automatic = true;
        bool ok = false;
        p.score = tags.value(tag::PlacementScore).toDouble(&ok);
        if (!ok)
            p.score = -1;
        p.georef = ChartGeoref::fromParams(width, height, *fit);
        p.projectionAssumed = false;
        assumed.clear();
    } else if (corners) {
        p.georef = ChartGeoref::fromCorners(width, height, *corners, choice.projection, facts);
    } else {
        p.note = QStringLiteral("No chart corners: this picture cannot be placed on the map.");
        if (tags.value(tag::Placement).trimmed() == QLatin1String("none"))
            p.note = QStringLiteral("No chart corners, and the chart's coastlines were not recognised: this picture cannot be "
                                    "placed on the map. Fix it by clicking grid points.");
        return p;
    }
    const QString how = p.manual      ? QStringLiteral("fixed by %1 grid points").arg(points->size())
                        : p.automatic ? QStringLiteral("automatically from its coastlines")
                                      : QStringLiteral("from its corners");
    if (!p.georef.isValid()) {
        p.note = QStringLiteral("Cannot be placed %1: %2.").arg(how, QString::fromStdString(p.georef.error()));
        return p;
    }
    QString name = QString::fromLatin1(projectionName(p.georef.projection()));
    if (p.automatic) {
        if (p.georef.earth() == EarthModel::Sphere)
            name += QStringLiteral(" on a sphere");
        if (p.score >= 0)
            name += QStringLiteral(" (score %1)").arg(p.score, 0, 'f', 2);
    }
    const QString incomplete = facts.incomplete && !p.manual && !p.automatic
                                   ? QStringLiteral(" The picture is incomplete: placed from its top corners with square pixels.")
                                   : QString();
    if (p.georef.fits()) {
        p.note = QStringLiteral("Placed %1, %2%3.%4").arg(how, name, assumed, incomplete);
    } else if (p.georef.squashed()) {
        p.note = QStringLiteral("Placed %1, %2%3, but the picture is %4 % of the height its corners give with square pixels: "
                                "placed from its top corners, so the lower part may be off by up to %5 px. "
                                "Fix it by clicking grid points.")
                     .arg(how, name, assumed)
                     .arg(100.0 * p.georef.heightRatio(), 0, 'f', 0)
                     .arg(p.georef.residual(), 0, 'f', 0);
    } else {
        p.note = QStringLiteral("Placed %1, %2%3, but the %4 do not fit the projection: off by up to %5 px. "
                                "Fix it by clicking grid points.%6")
                     .arg(how, name, assumed, p.manual ? QStringLiteral("points") : QStringLiteral("corners"))
                     .arg(std::isfinite(p.georef.errorBound()) ? p.georef.errorBound() : p.georef.residual(), 0, 'f', 0)
                     .arg(incomplete);
    }
    return p;
}

} // namespace orvane::geo
