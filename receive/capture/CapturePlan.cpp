#include "CapturePlan.h"

#include "IqChannel.h"
#include "Planner.h"
#include "SdrBand.h"
#include "StationLookup.h"

#include <algorithm>

namespace orvane {
namespace {

// Seconds from this entry to the station's next one (across midnight), capped.
// Until the station's next broadcast, at most the longest a chart runs: the one rule.
int expectedSeconds(const Schedule &schedule, const ScheduleStation &station, int minute)
{
    return broadcastSeconds(schedule, station, minute);
}

PlannedCapture makeCapture(const Schedule &schedule, int s, int n, const QDateTime &when, int item, int wantedHz)
{
    const ScheduleStation &station = schedule.stations[s];
    const ScheduleEntry &entry = schedule.entries[n];
    const int minute = minutesOfDay(entry.timeHhmm) % 1440;
    PlannedCapture c;
    c.when = when;
    c.station = s;
    c.entry = n;
    c.watchItem = item;
    c.stationName = station.name;
    c.contents = entry.contents;
    c.rpm = entryRpm(station, entry);
    c.ioc = entryIoc(station, entry);
    c.expectedSeconds = expectedSeconds(schedule, station, minute);
    chooseFrequency(schedule, station, minute, wantedHz, &c);
    return c;
}

} // namespace

QString PlannedCapture::key() const
{
    return QStringLiteral("%1/%2/%3").arg(station).arg(entry).arg(when.toString(Qt::ISODate));
}

double PlannedCapture::channelHz() const
{
    return dialHz + kAssignedAudioHz;
}

QString PlannedCapture::title() const
{
    return QStringLiteral("%1 %2 %3").arg(stationName, when.toString(QStringLiteral("HHmm")), contents);
}

void chooseFrequency(const Schedule &schedule, const ScheduleStation &station, int minute, int wantedHz, PlannedCapture *c)
{
    const QList<OnAirFrequency> onAir = onAirFrequencies(schedule, station, minute);
    const OnAirFrequency *pick = nullptr;
    OnAirFrequency chosen;
    if (wantedHz > 0) {
        // The user's choice stands even outside its listed hours: they may know better.
        for (int i = 0; i < station.frequencies.size() && !pick; ++i)
            if (const ScheduleFrequency *f = schedule.frequency(station.frequencies[i]); f && f->frequencyHz == wantedHz) {
                chosen.frequencyHz = wantedHz;
                chosen.callSign = f->callSign;
                const UsbDial dial = usbDial(wantedHz, station.dialOffsetHz);
                chosen.dialHz = dial.hz;
                chosen.dialAssumed = dial.assumed;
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
            for (int index : station.frequencies)
                if (const ScheduleFrequency *r = schedule.frequency(index); r && r->frequencyHz == f->frequencyHz)
                    limited = !(minutesOfDay(r->fromHhmm) == 0 && minutesOfDay(r->toHhmm) == 1440);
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
    c->dialRuleKnown = !pick->dialAssumed;
    c->dialHz = pick->dialHz;
}

QList<PlannedCapture> planCaptures(const Schedule &schedule, const WatchList &list, const QDateTime &fromTime, int hours,
                                   QStringList *problems, double sdrRate)
{
    const QDateTime from = fromTime.toUTC();
    const QDateTime until = from.addSecs(qint64(hours) * 3600);
    QList<PlannedCapture> all;
    for (int i = 0; i < list.items.size(); ++i) {
        const WatchItem &item = list.items[i];
        if (!item.enabled)
            continue;
        const QList<int> named = stationsNamed(schedule, item.station);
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
            const Plan plan = makePlan(schedule, request);
            for (const Broadcast &b : plan.covering) {
                if (!named.contains(b.station))
                    continue;
                if (!item.contents.isEmpty() && !schedule.entries[b.entry].contents.contains(item.contents, Qt::CaseInsensitive))
                    continue;
                all << makeCapture(schedule, b.station, b.entry, b.when, i, item.frequencyHz);
            }
            continue;
        }
        for (int s : named) {
            const ScheduleStation &station = schedule.stations[s];
            if (station.status == StationStatus::Ceased)
                continue;
            const Schedule::Range range = schedule.entriesOf(station);
            for (int n = range.first; n <= range.last; ++n) {
                const ScheduleEntry &entry = schedule.entries[n];
                if (!validClock(entry.timeHhmm))
                    continue;
                if (item.kind == WatchKind::Entry
                        ? (entry.timeHhmm != item.time || entry.contents.compare(item.contents.simplified(), Qt::CaseInsensitive) != 0)
                        : (!item.contents.isEmpty() && !entry.contents.contains(item.contents, Qt::CaseInsensitive)))
                    continue;
                const int minute = minutesOfDay(entry.timeHhmm);
                for (QDate day = from.date().addDays(-1); day <= until.date(); day = day.addDays(1)) {
                    const QDateTime at = QDateTime(day, QTime(0, 0), Qt::UTC).addSecs(qint64(minute) * 60);
                    if (at >= from && at < until)
                        all << makeCapture(schedule, s, n, at, i, item.frequencyHz);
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
    // With an SDR: the group of captures running together, until the last of them ends.
    std::vector<double> groupChannels;
    QDateTime groupEnd;
    for (const PlannedCapture &c : all) {
        if (seen.contains(c.key()))
            continue;
        seen << c.key();
        out << c;
        const QDateTime end = c.when.addSecs(c.expectedSeconds);
        if (sdrRate > 0) {
            PlannedCapture &now = out.last();
            if (c.frequencyHz <= 0) {
                now.missed = true;
                now.missedReason = QStringLiteral("no frequency on the air listed to tune the SDR to");
                continue;
            }
            const int index = int(out.size()) - 1;
            if (busy >= 0 && c.when < groupEnd) {
                std::vector<double> together = groupChannels;
                together.push_back(c.channelHz());
                if (const std::optional<double> centre = chooseSdrCentre(together, sdrRate)) {
                    groupChannels = together;
                    groupEnd = std::max(groupEnd, end);
                    now.group = busy;
                    for (PlannedCapture &member : out)
                        if (member.group == busy)
                            member.sdrCentreHz = *centre;
                    continue;
                }
                now.missed = true;
                now.missedReason = QStringLiteral("overlaps %1, which starts first, and %2 kHz does not fit in the SDR's band with it "
                                                  "(%3 kHz wide)")
                                       .arg(out[busy].title())
                                       .arg(c.frequencyHz / 1000.0, 0, 'f', 1)
                                       .arg(0.8 * sdrRate / 1000, 0, 'f', 0);
                continue;
            }
            busy = index;
            now.group = index;
            groupChannels = {c.channelHz()};
            groupEnd = end;
            now.sdrCentreHz = chooseSdrCentre(groupChannels, sdrRate).value_or(0);
            continue;
        }
        if (busy >= 0 && c.when < out[busy].when.addSecs(out[busy].expectedSeconds)) {
            out.last().missed = true;
            out.last().missedReason = QStringLiteral("overlaps %1, which starts first").arg(out[busy].title());
            continue;
        }
        busy = int(out.size()) - 1;
    }
    return out;
}

QStringList watchItemProblems(const Schedule &schedule, const WatchList &list, const QDateTime &from)
{
    QStringList out;
    for (WatchItem item : list.items) {
        item.enabled = true;
        WatchList one;
        one.items << item;
        QStringList problems;
        const bool none = planCaptures(schedule, one, from, 24, &problems).isEmpty();
        const QString name = QLatin1Char('"') + item.describe() + QLatin1Char('"');
        for (const QString &p : problems)
            out << name + QStringLiteral(": ") + p;
        if (!problems.isEmpty() || !none)
            continue;
        if (!item.station.isEmpty() && stationsNamed(schedule, item.station).isEmpty())
            out << name + QStringLiteral(": no station is named \"%1\"").arg(item.station);
        else
            out << name + QStringLiteral(": matches no broadcast in the schedule");
    }
    return out;
}

} // namespace orvane
