#include "WatchList.h"

#include <QFile>
#include <QSettings>

namespace orvane {
namespace {

const char *const kKindNames[] = {"entry", "contents", "position", "route"};

int boundedInt(const QSettings &s, const QString &key, int defaultValue, int low, int high)
{
    bool ok = false;
    const int v = s.value(key).toString().trimmed().toInt(&ok);
    return ok && v >= low && v <= high ? v : defaultValue;
}

} // namespace

QString WatchItem::describe() const
{
    const QString from = station.isEmpty() ? QString() : QStringLiteral(" from ") + station;
    switch (kind) {
    case WatchKind::Entry:
        return QStringLiteral("%1 %2 %3").arg(station).arg(time, 4, 10, QLatin1Char('0')).arg(contents);
    case WatchKind::Contents:
        return (contents.isEmpty() ? QStringLiteral("every chart") : QStringLiteral("every ") + contents) + from;
    case WatchKind::Position:
        return QStringLiteral("every chart covering ") + position + from;
    case WatchKind::Route:
        return QStringLiteral("every chart covering the route ") + routeFile + from;
    }
    return QString();
}

WatchList loadWatchList(const QString &iniPath)
{
    WatchList list;
    if (iniPath.isEmpty() || !QFile::exists(iniPath))
        return list;
    QSettings s(iniPath, QSettings::IniFormat);
    WatchSettings &w = list.settings;
    w.marginMinutes = boundedInt(s, QStringLiteral("WATCH/margin"), w.marginMinutes, 0, 30);
    w.pictureDir = s.value(QStringLiteral("WATCH/folder")).toString();
    w.keepDays = boundedInt(s, QStringLiteral("WATCH/keepdays"), w.keepDays, 0, 36500);
    w.keepMegabytes = boundedInt(s, QStringLiteral("WATCH/keepmb"), w.keepMegabytes, 0, 10000000);
    w.listenAddress = s.value(QStringLiteral("WATCH/listen"), w.listenAddress).toString().trimmed();
    w.listenPort = boundedInt(s, QStringLiteral("WATCH/port"), w.listenPort, 0, 65535);
    w.rig.model = boundedInt(s, QStringLiteral("RIG/model"), 0, 0, 1000000);
    w.rig.port = s.value(QStringLiteral("RIG/port")).toString().trimmed();
    w.rig.speed = boundedInt(s, QStringLiteral("RIG/speed"), 0, 0, 10000000);

    const int n = s.beginReadArray(QStringLiteral("WATCHLIST"));
    for (int i = 0; i < qBound(0, n, 10000); ++i) {
        s.setArrayIndex(i);
        WatchItem item;
        const QString kind = s.value(QStringLiteral("kind")).toString().trimmed().toLower();
        int k = 0;
        while (k < 4 && kind != QLatin1String(kKindNames[k]))
            ++k;
        if (k == 4)
            continue;
        item.kind = WatchKind(k);
        item.station = s.value(QStringLiteral("station")).toString().trimmed();
        item.time = boundedInt(s, QStringLiteral("time"), -1, 0, 2400);
        item.contents = s.value(QStringLiteral("contents")).toString().trimmed();
        item.position = s.value(QStringLiteral("position")).toString().trimmed();
        item.routeFile = s.value(QStringLiteral("route")).toString().trimmed();
        item.frequencyHz = boundedInt(s, QStringLiteral("frequency"), 0, 0, 1000000000);
        item.enabled = s.value(QStringLiteral("enabled"), 1).toString().trimmed() != QLatin1String("0");
        if (item.kind == WatchKind::Entry && (item.time < 0 || item.station.isEmpty()))
            continue;
        list.items << item;
    }
    s.endArray();
    return list;
}

bool saveWatchList(const QString &iniPath, const WatchList &list)
{
    QSettings s(iniPath, QSettings::IniFormat);
    const WatchSettings &w = list.settings;
    s.setValue(QStringLiteral("WATCH/margin"), w.marginMinutes);
    s.setValue(QStringLiteral("WATCH/folder"), w.pictureDir);
    s.setValue(QStringLiteral("WATCH/keepdays"), w.keepDays);
    s.setValue(QStringLiteral("WATCH/keepmb"), w.keepMegabytes);
    s.setValue(QStringLiteral("WATCH/listen"), w.listenAddress);
    s.setValue(QStringLiteral("WATCH/port"), w.listenPort);
    s.setValue(QStringLiteral("RIG/model"), w.rig.model);
    s.setValue(QStringLiteral("RIG/port"), w.rig.port);
    s.setValue(QStringLiteral("RIG/speed"), w.rig.speed);
    s.remove(QStringLiteral("WATCHLIST"));
    s.beginWriteArray(QStringLiteral("WATCHLIST"), int(list.items.size()));
    for (int i = 0; i < list.items.size(); ++i) {
        const WatchItem &item = list.items[i];
        s.setArrayIndex(i);
        s.setValue(QStringLiteral("kind"), QLatin1String(kKindNames[int(item.kind)]));
        s.setValue(QStringLiteral("station"), item.station);
        if (item.kind == WatchKind::Entry)
            s.setValue(QStringLiteral("time"), item.time);
        s.setValue(QStringLiteral("contents"), item.contents);
        if (item.kind == WatchKind::Position)
            s.setValue(QStringLiteral("position"), item.position);
        if (item.kind == WatchKind::Route)
            s.setValue(QStringLiteral("route"), item.routeFile);
        s.setValue(QStringLiteral("frequency"), item.frequencyHz);
        s.setValue(QStringLiteral("enabled"), item.enabled ? 1 : 0);
    }
    s.endArray();
    s.sync();
    return s.status() == QSettings::NoError;
}

bool parseRigOption(const QString &text, RigSettings *rig)
{
    const int colon = text.indexOf(QLatin1Char(':'));
    bool ok = false;
    const int model = text.left(colon < 0 ? text.size() : colon).trimmed().toInt(&ok);
    if (!ok || model < 0)
        return false;
    rig->model = model;
    rig->port = colon < 0 ? QString() : text.mid(colon + 1).trimmed();
    return true;
}

bool watchPositions(const WatchItem &item, QList<Position> *positions, QString *error)
{
    positions->clear();
    if (item.kind == WatchKind::Position) {
        const auto p = parsePosition(item.position);
        if (!p) {
            *error = QStringLiteral("not a position: \"%1\"").arg(item.position);
            return false;
        }
        *positions << *p;
        return true;
    }
    QFile file(item.routeFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("cannot read the route %1: %2").arg(item.routeFile, file.errorString());
        return false;
    }
    int lineNumber = 0;
    // A route is a short text file; anything past 1 MB is not one.
    while (!file.atEnd() && file.pos() < (1 << 20)) {
        const QString line = QString::fromUtf8(file.readLine(4096)).trimmed();
        ++lineNumber;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const auto p = parsePosition(line);
        if (!p) {
            *error = QStringLiteral("%1 line %2: not a position: \"%3\"").arg(item.routeFile).arg(lineNumber).arg(line);
            return false;
        }
        *positions << *p;
    }
    if (positions->isEmpty()) {
        *error = QStringLiteral("the route %1 holds no position").arg(item.routeFile);
        return false;
    }
    return true;
}

} // namespace orvane
