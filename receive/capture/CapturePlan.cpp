#include "CapturePlan.h"

#include "Cp1252.h"
#include "Planner.h"

#include <algorithm>

namespace orvane {
namespace {

bool validClock(int hhmm)
{
    return hhmm >= 0 && hhmm <= 2400 && hhmm % 100 < 60;
}

bool stationMatches(const FrameRecord &station, const QString &wanted)
{
    if (wanted.isEmpty())
        return true;
    const QString name = fromCp1252(station.stationName()).trimmed();
    // "BOSTON" names "BOSTON, MASSACHUSETTS"; a whole name names only itself.
    return name.compare(wanted, Qt::CaseInsensitive) == 0
        || (name.startsWith(wanted, Qt::CaseInsensitive) && !name.at(wanted.size()).isLetterOrNumber());
}

QString contentsOf(const ListRecord &entry)
{
    return fromCp1252(entry.contents()).simplified();
}

// Seconds from this entry to the station's next one (across midnight), capped.
int expectedSeconds(const PlanData &data, const FrameRecord &station, int minute)
{
    int best = kMaxChartSeconds;
    const qint64 first = std::max<qint64>(station.firstEntry(), 0);
    const qint64 last = std::min<qint64>({station.lastEntry(), data.entries.Count() - 1, first + 4095});
    for (qint64 n = first; n <= last; ++n) {
        const ListRecord &e = *data.entries.at(int(n));
        if (!validClock(e.time()))
            continue;
        int gap = (minutesOfDay(e.time()) - minute + 1440) % 1440;
        if (gap > 0)
            best = std::min(best, gap * 60);
    }
    return best;
}

PlannedCapture makeCapture(const PlanData &data, int s, int n, const QDateTime &when, int item, int wantedHz)
{
    const FrameRecord &station = *data.stations.at(s);
    const ListRecord &entry = *data.entries.at(n);
    const int minute = minutesOfDay(entry.time()) % 1440;
    PlannedCapture c;
    c.when = when;
    c.station = s;
    c.entry = n;
    c.watchItem = item;
    c.stationName = fromCp1252(station.stationName()).trimmed();
    c.contents = contentsOf(entry);
    c.rpm = entryRpm(station, entry);
    c.ioc = entryIoc(station, entry);
    c.expectedSeconds = expectedSeconds(data, station, minute);
    chooseFrequency(data, station, minute, wantedHz, &c);
    return c;
}

} // namespace

QString PlannedCapture::key() const
{
    return QStringLiteral("%1/%2/%3").arg(station).arg(entry).arg(when.toString(Qt::ISODate));
}

QString PlannedCapture::title() const
{
    return QStringLiteral("%1 %2 %3").arg(stationName, when.toString(QStringLiteral("HHmm")), contents);
}

int entryRpm(const FrameRecord &station, const ListRecord &entry)
{
    static const int known[] = {60, 90, 100, 120, 180, 240};
    for (int v : {entry.rpm(), station.scheduleRpm()})
        if (std::find(std::begin(known), std::end(known), v) != std::end(known))
            return v;
    return 120;
}

int entryIoc(const FrameRecord &station, const ListRecord &entry)
{
    for (int v : {entry.ioc(), station.scheduleIoc()})
        if (v == 576 || v == 288)
            return v;
    return 576;
}

void chooseFrequency(const PlanData &data, const FrameRecord &station, int minute, int wantedHz, PlannedCapture *c)
{
    const QList<OnAirFrequency> onAir = onAirFrequencies(data, station, minute);
    const OnAirFrequency *pick = nullptr;
    OnAirFrequency chosen;
    if (wantedHz > 0) {
        // The user's choice stands even outside its listed hours: they may know better.
        for (int i = 0; i < station.usableFrqCount() && !pick; ++i)
            if (const FrqRecord *f = data.frequencies.at(station.frqRecord(i)); f && f->frequency() == wantedHz) {
                chosen.frequencyHz = wantedHz;
                chosen.callSign = f->callSign().trimmed();
                const int offset = usbDialOffsetHz(station.notes());
                chosen.dialHz = offset >= 0 ? wantedHz - offset : -1;
                pick = &chosen;
            }
    }
    if (!pick) {
        // Best on the air: a frequency kept on only for some hours was put there for the
        // propagation of those hours, so it goes before the round-the-clock ones; frequencies
        // without listed hours come last. Ties keep the station's order.
        auto rank = [](const OnAirFrequency &f) { return f.hoursUnknown ? 2 : 1; };
        std::vector<const OnAirFrequency *> order;
        for (const OnAirFrequency &f : onAir)
            order.push_back(&f);
        std::stable_sort(order.begin(), order.end(), [&](const OnAirFrequency *a, const OnAirFrequency *b) { return rank(*a) < rank(*b); });
        for (const OnAirFrequency *f : order) {
            if (f->hoursUnknown)
                break;
            bool limited = false;
            for (int i = 0; i < station.usableFrqCount(); ++i)
                if (const FrqRecord *r = data.frequencies.at(station.frqRecord(i)); r && r->frequency() == f->frequencyHz)
                    limited = !(minutesOfDay(r->timeFrom()) == 0 && minutesOfDay(r->timeTo()) == 1440);
            if (limited) {
                pick = f;
                break;
            }
        }
        if (!pick && !order.empty())
            pick = order.front();
    }
    if (!pick) {
        c->frequencyHz = 0;
        c->dialHz = 0;
        c->dialRuleKnown = false;
        c->callSign.clear();
        return;
    }
    c->frequencyHz = pick->frequencyHz;
    c->callSign = pick->callSign;
    c->dialRuleKnown = pick->dialHz >= 0;
    c->dialHz = c->dialRuleKnown ? pick->dialHz : pick->frequencyHz - kDefaultDialOffsetHz;
}

QList<PlannedCapture> planCaptures(const PlanData &data, const WatchList &list, const QDateTime &fromTime, int hours,
                                   QStringList *problems)
{
    const QDateTime from = fromTime.toUTC();
    const QDateTime until = from.addSecs(qint64(hours) * 3600);
    QList<PlannedCapture> all;
    for (int i = 0; i < list.items.size(); ++i) {
        const WatchItem &item = list.items[i];
        if (!item.enabled)
            continue;
        if (item.kind == WatchKind::Position || item.kind == WatchKind::Route) {
            PlanRequest request;
            QString error;
            if (!watchPositions(item, &request.route, &error)) {
                if (problems)
                    *problems << error;
                continue;
            }
            request.from = from;
            request.hours = hours;
            const Plan plan = makePlan(data, request);
            for (const Broadcast &b : plan.covering) {
                const FrameRecord &station = *data.stations.at(b.station);
                if (!stationMatches(station, item.station))
                    continue;
                if (!item.contents.isEmpty() && !contentsOf(*data.entries.at(b.entry)).contains(item.contents, Qt::CaseInsensitive))
                    continue;
                all << makeCapture(data, b.station, b.entry, b.when, i, item.frequencyHz);
            }
            continue;
        }
        for (int s = 0; s < data.stations.Count(); ++s) {
            const FrameRecord &station = *data.stations.at(s);
            if (!stationMatches(station, item.station) || statusFromNotes(station.notes()) == StationStatus::Ceased)
                continue;
            const qint64 first = std::max<qint64>(station.firstEntry(), 0);
            const qint64 last = std::min<qint64>({station.lastEntry(), data.entries.Count() - 1, first + 4095});
            for (qint64 n = first; n <= last; ++n) {
                const ListRecord &entry = *data.entries.at(int(n));
                if (!validClock(entry.time()))
                    continue;
                const QString contents = contentsOf(entry);
                if (item.kind == WatchKind::Entry
                        ? (entry.time() != item.time || contents.compare(item.contents.simplified(), Qt::CaseInsensitive) != 0)
                        : (!item.contents.isEmpty() && !contents.contains(item.contents, Qt::CaseInsensitive)))
                    continue;
                const int minute = minutesOfDay(entry.time());
                for (QDate day = from.date().addDays(-1); day <= until.date(); day = day.addDays(1)) {
                    const QDateTime at = QDateTime(day, QTime(0, 0), Qt::UTC).addSecs(qint64(minute) * 60);
                    if (at >= from && at < until)
                        all << makeCapture(data, s, int(n), at, i, item.frequencyHz);
                }
            }
        }
    }

    std::stable_sort(all.begin(), all.end(), [](const PlannedCapture &a, const PlannedCapture &b) {
        return a.when != b.when ? a.when < b.when : a.watchItem < b.watchItem;
    });
    // One broadcast asked for by two items is one capture; then the earlier broadcast wins.
    QList<PlannedCapture> out;
    QStringList seen;
    int busy = -1; // the last capture that won
    for (const PlannedCapture &c : all) {
        if (seen.contains(c.key()))
            continue;
        seen << c.key();
        out << c;
        if (busy >= 0 && c.when < out[busy].when.addSecs(out[busy].expectedSeconds)) {
            out.last().missed = true;
            out.last().missedReason = QStringLiteral("overlaps %1, which starts first").arg(out[busy].title());
            continue;
        }
        busy = int(out.size()) - 1;
    }
    return out;
}

QString countdownText(const QDateTime &now, const QDateTime &when)
{
    const qint64 s = now.secsTo(when);
    if (s <= 0)
        return QStringLiteral("now");
    if (s < 3600)
        return QStringLiteral("in %1m%2s").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("in %1h%2m").arg(s / 3600).arg(s / 60 % 60, 2, 10, QLatin1Char('0'));
}

} // namespace orvane
