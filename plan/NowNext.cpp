#include "NowNext.h"

#include "Planner.h"

#include <algorithm>

namespace orvane {

int broadcastSeconds(const QList<int> &times, int minute)
{
    int best = kLongestBroadcastSeconds;
    for (int t : times) {
        if (!validClock(t))
            continue;
        const int gap = (minutesOfDay(t) - minute + 1440) % 1440;
        if (gap > 0)
            best = std::min(best, gap * 60);
    }
    return best;
}

namespace {

QList<int> timesOf(const Schedule &schedule, const ScheduleStation &station)
{
    QList<int> times;
    const Schedule::Range range = schedule.entriesOf(station);
    for (int n = range.first; n <= range.last; ++n)
        times << schedule.entries[n].timeHhmm;
    return times;
}

} // namespace

int broadcastSeconds(const Schedule &schedule, const ScheduleStation &station, int minute)
{
    return broadcastSeconds(timesOf(schedule, station), minute);
}

bool broadcastOnAir(const QList<int> &times, int startHhmm, int secondOfDay)
{
    if (!validClock(startHhmm))
        return false;
    const int start = minutesOfDay(startHhmm) % 1440;
    const int since = ((secondOfDay - start * 60) % 86400 + 86400) % 86400;
    return since < broadcastSeconds(times, start);
}

QList<NextBroadcast> nextBroadcasts(const Schedule &schedule, const QDateTime &now, NextScope scope, int station,
                                    const std::optional<Position> &position, int limit)
{
    QList<NextBroadcast> list;
    const QDateTime from = now.toUTC().addSecs(-kLongestBroadcastSeconds);
    const auto add = [&](const QDateTime &when, int s, int n) {
        const ScheduleStation &st = schedule.stations[s];
        const int seconds = broadcastSeconds(schedule, st, minutesOfDay(schedule.entries[n].timeHhmm) % 1440);
        if (when.addSecs(seconds) <= now || when >= now.addSecs(24 * 3600))
            return; // over, or more than a day ahead
        list.append({when, s, n, seconds, when <= now});
    };
    if (scope == NextScope::Covering) {
        if (!position)
            return list;
        PlanRequest request;
        request.route = {*position};
        request.from = from;
        request.hours = 26;
        for (const Broadcast &b : makePlan(schedule, request).covering)
            add(b.when, b.station, b.entry);
    } else {
        for (int s = 0; s < schedule.stations.size(); ++s) {
            if ((scope == NextScope::Station && s != station) || schedule.stations[s].status == StationStatus::Ceased)
                continue;
            const Schedule::Range range = schedule.entriesOf(schedule.stations[s]);
            for (int n = range.first; n <= range.last; ++n) {
                const int hhmm = schedule.entries[n].timeHhmm;
                if (!validClock(hhmm))
                    continue;
                for (int d = 0; d <= 2; ++d) {
                    const QDateTime when = QDateTime(from.date().addDays(d), QTime(0, 0), Qt::UTC)
                                               .addSecs(qint64(minutesOfDay(hhmm)) * 60);
                    if (when >= from && when < from.addSecs(26 * 3600))
                        add(when, s, n);
                }
            }
        }
    }
    std::sort(list.begin(), list.end(), [](const NextBroadcast &a, const NextBroadcast &b) {
        return a.when != b.when ? a.when < b.when
                                : (a.station != b.station ? a.station < b.station : a.entry < b.entry);
    });
    if (list.size() > limit)
        list.resize(limit);
    return list;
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
