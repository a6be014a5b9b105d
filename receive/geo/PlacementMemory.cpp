#include "PlacementMemory.h"

#include "ChartTags.h"
#include "OutputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace orvane::geo {

namespace {

QString key(const QString &text)
{
    return text.simplified().toUpper();
}

// Tabs and line ends cannot be in a field.
QString field(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('\t'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '))
        .replace(QLatin1Char('\r'), QLatin1Char(' '));
    return t.simplified();
}

// A PNG's size from its header (the first chunk, IHDR, right after the signature).
bool pngSize(const QString &path, int *width, int *height)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(24);
    if (head.size() < 24 || !head.startsWith("\x89PNG\r\n\x1a\n") || head.mid(12, 4) != "IHDR")
        return false;
    auto be32 = [&](int at) {
        return (quint32(quint8(head[at])) << 24) | (quint32(quint8(head[at + 1])) << 16)
               | (quint32(quint8(head[at + 2])) << 8) | quint32(quint8(head[at + 3]));
    };
    const quint32 w = be32(16), h = be32(20);
    if (w == 0 || h == 0 || w > 1000000 || h > 1000000)
        return false;
    *width = int(w);
    *height = int(h);
    return true;
}

} // namespace

PlacementMemory PlacementMemory::read(const QString &folder)
{
    PlacementMemory m;
    QFile file(QDir(folder).filePath(fileName()));
    // A cache of a few dozen lines: a file far larger is no memory of ours.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 4 * 1024 * 1024)
        return m;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &raw : lines) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() != 8)
            continue;
        Entry e;
        bool okW = false, okH = false, okU = false;
        e.station = f[0];
        e.contents = f[1];
        e.width = f[2].toInt(&okW);
        e.height = f[3].toInt(&okH);
        e.manual = f[4] == QLatin1String("manual");
        e.used = QDateTime::fromString(f[5], Qt::ISODate);
        e.uses = f[6].toInt(&okU);
        const std::optional<GeorefParams> params = parseGeorefParams(f[7]);
        if (!okW || !okH || !okU || e.width <= 0 || e.height <= 0 || e.width > 100000 || e.height > 1000000 || !params
            || e.station.isEmpty() || (f[4] != QLatin1String("manual") && f[4] != QLatin1String("auto")))
            continue;
        e.params = *params;
        m.m_entries.push_back(e);
    }
    return m;
}

bool PlacementMemory::write(const QString &folder, QString *error) const
{
    QByteArray out = "# Where the charts of each product were placed; delete this file to forget them.\n"
                     "# station\tcontents\twidth\theight\thow\tlast used\tuses\tplacement\n";
    for (const Entry &e : m_entries) {
        const QStringList f{field(e.station),
                            field(e.contents),
                            QString::number(e.width),
                            QString::number(e.height),
                            e.manual ? QStringLiteral("manual") : QStringLiteral("auto"),
                            e.used.toUTC().toString(Qt::ISODate),
                            QString::number(e.uses),
                            formatGeorefParams(e.params)};
        out += f.join(QLatin1Char('\t')).toUtf8() + '\n';
    }
    return writeWholeFile(QDir(folder).filePath(fileName()), out, OutputFile::Place::Replace, error);
}

std::vector<GeorefParams> PlacementMemory::candidates(const QString &station, const QString &contents, int width,
                                                      int height) const
{
    (void)height;
    std::vector<const Entry *> mine;
    for (const Entry &e : m_entries)
        if (key(e.station) == key(station))
            mine.push_back(&e);
    // The product first, then by how recently used.
    std::stable_sort(mine.begin(), mine.end(), [&](const Entry *a, const Entry *b) {
        const bool sa = !contents.isEmpty() && key(a->contents) == key(contents);
        const bool sb = !contents.isEmpty() && key(b->contents) == key(contents);
        if (sa != sb)
            return sa;
        return a->used > b->used;
    });
    std::vector<GeorefParams> out;
    for (const Entry *e : mine) {
        GeorefParams p = e->params;
        const double kx = double(width) / e->width;
        p.scaleX *= kx;
        p.offsetX *= kx;
        p.shear *= kx;
        out.push_back(p);
    }
    return out;
}

void PlacementMemory::remember(const QString &station, const QString &contents, int width, int height,
                               const GeorefParams &params, bool manual, const QDateTime &now)
{
    if (station.trimmed().isEmpty() || width <= 0 || height <= 0)
        return;
    auto same = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry &e) {
        return key(e.station) == key(station) && key(e.contents) == key(contents);
    });
    if (same != m_entries.end()) {
        same->used = now;
        ++same->uses;
        if (manual || !same->manual) {
            same->params = params;
            same->width = width;
            same->height = height;
            same->manual = manual;
        }
        return;
    }
    m_entries.push_back({station.simplified(), contents.simplified(), width, height, manual, now, 1, params});
    // The station's least recently used products beyond the limit go.
    std::vector<std::size_t> mine;
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (key(m_entries[i].station) == key(station))
            mine.push_back(i);
    if (int(mine.size()) <= PerStation)
        return;
    std::sort(mine.begin(), mine.end(),
              [&](std::size_t a, std::size_t b) { return m_entries[a].used < m_entries[b].used; });
    m_entries.erase(m_entries.begin() + long(mine.front()));
}

bool rememberPlacement(const QString &picturePath, const TagMap &tags, int width, int height, QString *error)
{
    const Placement p = placeFromTags(tags, width, height);
    const QString station = tags.value(tag::Station).trimmed();
    if (!(p.manual || p.automatic) || !p.georef.isValid() || station.isEmpty())
        return true;
    const QString folder = QFileInfo(picturePath).absolutePath();
    PlacementMemory memory = PlacementMemory::read(folder);
    memory.remember(station, tags.value(tag::Contents), width, height, p.georef.params(), p.manual,
                    QDateTime::currentDateTimeUtc());
    return memory.write(folder, error);
}

bool writeHandFix(const QString &picturePath, const TagMap &changes, QString *error, QString *memoryError)
{
    if (!writePngText(picturePath, changes, error))
        return false;
    TagMap tags;
    int width = 0, height = 0;
    QString e;
    if (!readPngText(picturePath, &tags, &e) || !pngSize(picturePath, &width, &height)
        || !rememberPlacement(picturePath, tags, width, height, &e)) {
        if (memoryError)
            *memoryError = e.isEmpty() ? QStringLiteral("the picture could not be read back") : e;
    }
    return true;
}

} // namespace orvane::geo
