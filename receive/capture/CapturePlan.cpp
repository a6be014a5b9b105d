#include "CapturePlan.h"

#include "FrequencyText.h"
#include "IqChannel.h"
#include "Planner.h"
#include "SdrBand.h"
#include "StationLookup.h"

#include <algorithm>

namespace orvane {
namespace {

PlannedCapture makeCapture(const Schedule &schedule, int s, int n, const QDateTime &when, int item, int wantedHz)
{
    const BroadcastLabels labels = broadcastLabels(schedule, s, n, wantedHz);
    PlannedCapture c;
    c.when = when;
    c.station = s;
    c.entry = n;
    c.watchItem = item;
    c.stationName = labels.stationName;
    c.contents = labels.contents;
    c.rpm = labels.rpm;
    c.ioc = labels.ioc;
    c.expectedSeconds = labels.expectedSeconds;
    c.frequencyHz = labels.frequency.frequencyHz;
    c.dialHz = labels.frequency.dialHz;
    c.dialRuleKnown = labels.frequency.frequencyHz > 0 && !labels.frequency.dialAssumed;
    c.callSign = labels.frequency.callSign;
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

QList<PlannedCapture> planCaptures(const Schedule &schedule, const WatchList &list, const QDateTime &fromTime,
                                   int hours, QStringList *problems, double sdrRate)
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
                if (!item.contents.isEmpty()
                    && !schedule.entries[b.entry].contents.contains(item.contents, Qt::CaseInsensitive))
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
                        ? (entry.timeHhmm != item.time
                           || entry.contents.compare(item.contents.simplified(), Qt::CaseInsensitive) != 0)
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
                now.missedReason =
                    QStringLiteral("overlaps %1, which starts first, and %2 kHz does not fit in the SDR's band with it "
                                   "(%3 kHz wide)")
                        .arg(out[busy].title(), kilohertz(c.frequencyHz))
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
