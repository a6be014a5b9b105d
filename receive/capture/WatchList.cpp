/*
 * Turns the INI file into watch items and settings and back, and works out the positions that
 * position and route items stand for. Loading keeps the good items and gathers a line of text for
 * each one it leaves out, so one bad item does not cost the rest. Saving ends by loading the file
 * again and comparing, so every key written here has to be read by the loader and compared in the
 * same way. Route files are read either while loading or later, when their positions are asked
 * for; a failed read is kept with the item instead of dropping it.
 */
#include "WatchList.h"

#include "IniReader.h"
#include "Planner.h"
#include "RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <optional>

namespace orvane {
namespace {

// Indexed by the value of WatchKind, both when loading and when saving, so the order must follow
// the enum. The search in loadWatchList also counts on there being four names.
const char *const kKindNames[] = {"entry", "contents", "position", "route"};

// HHMM of a broadcast: 0000 to 2359.
bool timeOfDay(int hhmm)
{
    // The last two digits are the minutes: 1259 passes, while 1260 is below 2359 but leaves 60 and
    // is refused.
    return hhmm >= 0 && hhmm <= 2359 && hhmm % 100 < 60;
}

// Compares what the file stores. The positions read from a route file are not among that, so they
// are left out. A field newly saved has to be added here, or its loss in a write goes unnoticed.
bool sameItem(const WatchItem &a, const WatchItem &b)
{
    return a.kind == b.kind && a.station == b.station && a.time == b.time && a.contents == b.contents
           && a.position == b.position && a.routeFile == b.routeFile && a.frequencyHz == b.frequencyHz
           && a.enabled == b.enabled && a.followsBoat == b.followsBoat;
}

// receivePictureDir is not compared because saveWatchList does not write it: that key is only read
// here.
bool sameSettings(const WatchSettings &a, const WatchSettings &b)
{
    return a.marginMinutes == b.marginMinutes && a.pictureDir == b.pictureDir && a.keepDays == b.keepDays
           && a.keepMegabytes == b.keepMegabytes && a.kapFolder == b.kapFolder && a.listenAddress == b.listenAddress
           && a.listenPort == b.listenPort && a.rig.model == b.rig.model && a.rig.port == b.rig.port
           && a.rig.speed == b.rig.speed && a.rig.sdr == b.rig.sdr;
}

} // namespace

QString WatchItem::describe() const
{
    const QString from = station.isEmpty() ? QString() : QStringLiteral(" from ") + station;
    switch (kind) {
    case WatchKind::Entry:
        // The time is a plain number, so it is padded to four digits: 230 shows as 0230.
        return QStringLiteral("%1 %2 %3").arg(station).arg(time, 4, 10, QLatin1Char('0')).arg(contents);
    case WatchKind::Contents:
        return (contents.isEmpty() ? QStringLiteral("every chart") : QStringLiteral("every ") + contents) + from;
    case WatchKind::Position:
        return QStringLiteral("every chart covering ") + position + from
               + (followsBoat ? QStringLiteral(" (following the boat)") : QString());
    case WatchKind::Route:
        return QStringLiteral("every chart covering the route ") + routeFile + from;
    }
    return QString();
}

// A missing file gives the default settings with fileFound false. A file that exists but cannot be
// read gives them with fileFound true and a problem, so the caller can tell the two apart.
WatchList loadWatchList(const QString &iniPath, bool readRoutes)
{
    WatchList list;
    if (iniPath.isEmpty() || !QFile::exists(iniPath))
        return list;
    list.fileFound = true;
    IniReader s(iniPath);
    if (s.status() != QSettings::NoError) {
        list.problems << QStringLiteral("%1 cannot be read as a settings file: nothing is watched").arg(iniPath);
        return list;
    }
    WatchSettings &w = list.settings;
    w.marginMinutes = s.bounded(QStringLiteral("WATCH/margin"), w.marginMinutes, 0, 30);
    w.pictureDir = s.text(QStringLiteral("WATCH/folder"));
    w.receivePictureDir = s.text(QStringLiteral("RECEIVE/folder"));
    w.keepDays = s.bounded(QStringLiteral("WATCH/keepdays"), w.keepDays, 0, 36500);
    w.keepMegabytes = s.bounded(QStringLiteral("WATCH/keepmb"), w.keepMegabytes, 0, 10000000);
    w.kapFolder = s.text(QStringLiteral("WATCH/kapfolder"));
    w.listenAddress = s.text(QStringLiteral("WATCH/listen"), w.listenAddress);
    w.listenPort = s.bounded(QStringLiteral("WATCH/port"), w.listenPort, 0, 65535);
    w.rig.model = s.bounded(QStringLiteral("RIG/model"), 0, 0, 1000000);
    w.rig.port = s.text(QStringLiteral("RIG/port"));
    w.rig.speed = s.bounded(QStringLiteral("RIG/speed"), 0, 0, 10000000);
    w.rig.sdr = s.text(QStringLiteral("RIG/sdr")).trimmed();

    // Tells a file that never had a list from one whose list is empty: saving an empty list still
    // writes size=0.
    list.hasWatchList = s.contains(QStringLiteral("WATCHLIST/size"));
    const int n = s.bounded(QStringLiteral("WATCHLIST/size"), 0, 0, 10000);
    // QSettings numbers array entries from 1 in the file, so this loop does too, while
    // saveWatchList counts from 0 through setArrayIndex.
    for (int i = 1; i <= n; ++i) {
        const auto key = [i](const char *name) {
            return QStringLiteral("WATCHLIST/%1/%2").arg(i).arg(QLatin1String(name));
        };
        // Numbered as in the file ("3\kind=..."), so that the line can be found.
        const auto problem = [&](const QString &why) {
            list.problems << QStringLiteral("watch item %1: %2; left out").arg(i).arg(why);
        };
        // A number with none of these keys is passed over silently. One that has a station,
        // contents or time was evidently meant as an item, so it is reported.
        if (!s.contains(key("kind"))) {
            if (s.contains(key("station")) || s.contains(key("contents")) || s.contains(key("time")))
                problem(QStringLiteral("no kind (entry, contents, position or route)"));
            continue;
        }
        WatchItem item;
        const QString kind = s.text(key("kind")).toLower();
        int k = 0;
        while (k < 4 && kind != QLatin1String(kKindNames[k]))
            ++k;
        // k is still 4 when no name matched; the cast to WatchKind below relies on this check.
        if (k == 4) {
            problem(QStringLiteral("\"%1\" is no kind of item (entry, contents, position or route)").arg(kind));
            continue;
        }
        item.kind = WatchKind(k);
        item.station = s.text(key("station"));
        item.contents = s.text(key("contents"));
        // Only what the kind uses, as it is saved.
        if (item.kind == WatchKind::Position) {
            item.position = s.text(key("position"));
            item.followsBoat = s.text(key("follow"), QStringLiteral("0")) == QLatin1String("1");
        }
        if (item.kind == WatchKind::Route) {
            item.routeFile = s.text(key("route"));
            // Without readRoutes the item's route stays unset, and watchPositions reads the file
            // when it is needed. A route that cannot be read does not drop the item or add to
            // list.problems.
            if (readRoutes)
                readWatchRoute(&item);
        }
        item.frequencyHz = s.bounded(key("frequency"), 0, 0, 1000000000);
        // Only "0" switches an item off, so one without this key is watched.
        item.enabled = s.text(key("enabled"), QStringLiteral("1")) != QLatin1String("0");
        if (item.kind == WatchKind::Entry) {
            const QString time = s.text(key("time"));
            // Both the text and the number are taken: the text tells a time left out from one that
            // is wrong, and is quoted in the message.
            const std::optional<int> t = s.number(key("time"));
            if (item.station.isEmpty()) {
                problem(QStringLiteral("an entry without a station"));
                continue;
            }
            if (!t || !timeOfDay(*t)) {
                problem(time.isEmpty() ? QStringLiteral("an entry of %1 without a time").arg(item.station)
                                       : QStringLiteral("the time \"%1\" of %2 is no time of day (HHMM, 0000 to 2359)")
                                             .arg(time, item.station));
                continue;
            }
            item.time = *t;
        }
        list.items << item;
    }
    return list;
}

// Returns true only when the file reads back equal to the list. An item the loader would refuse,
// such as an entry without a station, therefore makes the save fail even though the write went
// through. error may be null.
bool saveWatchList(const QString &iniPath, const WatchList &list, QString *error)
{
    {
        QSettings s(iniPath, QSettings::IniFormat);
        const WatchSettings &w = list.settings;
        s.setValue(QStringLiteral("WATCH/margin"), w.marginMinutes);
        s.setValue(QStringLiteral("WATCH/folder"), w.pictureDir);
        s.setValue(QStringLiteral("WATCH/keepdays"), w.keepDays);
        s.setValue(QStringLiteral("WATCH/keepmb"), w.keepMegabytes);
        if (!w.kapFolder.isEmpty())
            s.setValue(QStringLiteral("WATCH/kapfolder"), w.kapFolder);
        s.setValue(QStringLiteral("WATCH/listen"), w.listenAddress);
        s.setValue(QStringLiteral("WATCH/port"), w.listenPort);
        s.setValue(QStringLiteral("RIG/model"), w.rig.model);
        s.setValue(QStringLiteral("RIG/port"), w.rig.port);
        s.setValue(QStringLiteral("RIG/speed"), w.rig.speed);
        if (w.rig.sdr.isEmpty())
            s.remove(QStringLiteral("RIG/sdr"));
        else
            s.setValue(QStringLiteral("RIG/sdr"), w.rig.sdr);
        // The old list goes first, because some keys are written only when they apply. An item
        // that no longer follows the boat would otherwise keep its old follow=1 and read back as
        // following.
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
            if (item.kind == WatchKind::Position) {
                s.setValue(QStringLiteral("position"), item.position);
                if (item.followsBoat)
                    s.setValue(QStringLiteral("follow"), 1);
            }
            if (item.kind == WatchKind::Route)
                s.setValue(QStringLiteral("route"), item.routeFile);
            s.setValue(QStringLiteral("frequency"), item.frequencyHz);
            s.setValue(QStringLiteral("enabled"), item.enabled ? 1 : 0);
        }
        s.endArray();
        // Forces the write now, so that the status checked next covers it.
        s.sync();
        if (s.status() != QSettings::NoError) {
            if (error)
                *error = QStringLiteral("cannot write %1").arg(iniPath);
            return false;
        }
    }
    // QSettings can report a write cut short by a full disk as done: what counts is what the
    // file gives back.
    const WatchList back = loadWatchList(iniPath);
    // The sizes are compared first, since the loop indexes both lists by the same i.
    bool same = back.items.size() == list.items.size() && sameSettings(back.settings, list.settings);
    for (int i = 0; same && i < list.items.size(); ++i)
        same = sameItem(back.items[i], list.items[i]);
    if (!same && error)
        *error = QStringLiteral("%1 does not read back as written (a full disk?)").arg(iniPath);
    return same;
}

// Takes "MODEL" or "MODEL:PORT". On false, rig is left as it was; on true, speed and sdr are kept,
// but a text without a port clears the old one.
bool parseRigOption(const QString &text, RigSettings *rig)
{
    // Only the first colon divides, so a port may hold colons itself: "2:localhost:4532" gives
    // model 2 and port "localhost:4532".
    const int colon = text.indexOf(QLatin1Char(':'));
    bool ok = false;
    const int model = text.left(colon < 0 ? text.size() : colon).trimmed().toInt(&ok);
    if (!ok || model < 0)
        return false;
    rig->model = model;
    rig->port = colon < 0 ? QString() : text.mid(colon + 1).trimmed();
    return true;
}

// Returns whether any item was changed. Items switched off are moved as well.
bool followBoat(WatchList *list, const Position &boat, double minMiles)
{
    bool moved = false;
    for (WatchItem &item : list->items) {
        if (item.kind != WatchKind::Position || !item.followsBoat)
            continue;
        const auto at = parsePosition(item.position);
        // The distance is from the position last stored, so slow progress adds up: with minMiles
        // 10, a boat 4 and then 8 miles off changes nothing, and at 12 the item moves. A position
        // that cannot be parsed is replaced at once.
        if (at && distanceMiles(*at, boat) < minMiles)
            continue;
        item.position = formatPosition(boat);
        moved = true;
    }
    return moved;
}

// Size and modification time, as in "120@1700000000000". A missing file gives "none", so its
// appearing later also changes the stamp.
QString fileStamp(const QString &path)
{
    const QFileInfo f(path);
    return f.exists() ? QStringLiteral("%1@%2").arg(f.size()).arg(f.lastModified().toMSecsSinceEpoch())
                      : QStringLiteral("none");
}

// Sets item->route on every path, with either positions or a problem, never both; watchPositions
// depends on that.
void readWatchRoute(WatchItem *item)
{
    WatchRoute route;
    route.stamp = fileStamp(item->routeFile); // before the read: a change while reading shows next time
    // A route is a short text file; anything past 1 MB is not one.
    const RegularFileRead read = readRegularFile(item->routeFile, 1 << 20);
    if (read.missing || !read.problem.isEmpty()) {
        route.problem =
            QStringLiteral("cannot read the route %1: %2")
                .arg(item->routeFile, read.missing ? QStringLiteral("No such file or directory") : read.problem);
        item->route = route;
        return;
    }
    const QList<QByteArray> lines = read.bytes.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        // Trimming also takes off the carriage return of files with Windows line ends.
        const QString line = QString::fromUtf8(lines[i].left(4096)).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const auto p = parsePosition(line);
        if (!p) {
            // One bad line voids the whole route, so that part of it is not taken for all of it.
            route.positions.clear();
            route.problem =
                QStringLiteral("%1 line %2: not a position: \"%3\"").arg(item->routeFile).arg(i + 1).arg(line);
            item->route = route;
            return;
        }
        route.positions << *p;
    }
    // Reached by a file that is empty or holds only blank lines and # comments.
    if (route.positions.isEmpty())
        route.problem = QStringLiteral("the route %1 holds no position").arg(item->routeFile);
    item->route = route;
}

// Any kind but Position is treated as a route. On false, positions is empty and error is set;
// unlike in saveWatchList, error must not be null.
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
    // Works on a copy because item is const. A route read here is not kept, so an item without one
    // has its file read again at each call, while one already read is used as it stands.
    WatchItem read = item;
    if (!read.route)
        readWatchRoute(&read);
    if (!read.route->problem.isEmpty()) {
        *error = read.route->problem;
        return false;
    }
    *positions = read.route->positions;
    return true;
}

} // namespace orvane
