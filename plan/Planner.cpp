#include "Planner.h"

#include "AreaCorners.h"
#include "GreatCircle.h"
#include "NamedArea.h"

#include <algorithm>
#include <cmath>

namespace orvane {

QList<OnAirFrequency> onAirFrequencies(const Schedule &schedule, const ScheduleStation &station, int minute)
{
    QList<OnAirFrequency> list;
    for (int index : station.frequencies) {
        const ScheduleFrequency *f = schedule.frequency(index);
        if (!f || f->frequencyHz <= 0)
            continue;
        const bool unknown = f->fromHhmm == f->toHhmm;
        if (!unknown && !onAirAt(f->fromHhmm, f->toHhmm, minute))
            continue;
        OnAirFrequency on;
        on.frequencyHz = f->frequencyHz;
        on.callSign = f->callSign;
        const UsbDial dial = usbDial(f->frequencyHz, station.dialOffsetHz);
        on.dialHz = dial.hz;
        on.dialAssumed = dial.assumed;
        on.hoursUnknown = unknown;
        list << on;
    }
    return list;
}

double distanceMiles(const Position &a, const Position &b)
{
    const double radians =
        greatCircleRadians(a.lonMinutes / 60, a.latMinutes / 60, b.lonMinutes / 60, b.latMinutes / 60);
    return radians * (180 * 60) / M_PI; // minutes of arc: nautical miles
}

bool validClock(int hhmm)
{
    return hhmm >= 0 && hhmm <= 2400 && hhmm % 100 < 60;
}

int minutesOfDay(int hhmm)
{
    return hhmm / 100 * 60 + hhmm % 100;
}

bool onAirAt(int from, int to, int minute)
{
    if (!validClock(from) || !validClock(to) || from == to)
        return false;
    const int a = minutesOfDay(from);
    const int b = minutesOfDay(to);
    return a < b ? (minute >= a && minute < b) : (minute >= a || minute < b);
}

Plan makePlan(const Schedule &schedule, const PlanRequest &request)
{
    Plan plan;
    const QDateTime from = request.from.toUTC();
    const QDateTime until = from.addSecs(qint64(request.hours) * 3600);
    const QDate firstDay = from.date().addDays(-1);
    const int days = request.hours / 24 + 3;

    for (int s = 0; s < schedule.stations.size(); ++s) {
        const ScheduleStation &station = schedule.stations[s];
        if (station.status == StationStatus::Ceased)
            continue;
        const bool nearby = std::any_of(request.route.begin(), request.route.end(), [&](const Position &p) {
            return distanceMiles(p, station.position) <= kNearbyMiles;
        });
        const Schedule::Range range = schedule.entriesOf(station);
        for (int n = range.first; n <= range.last; ++n) {
            const ScheduleEntry &entry = schedule.entries[n];
            if (!validClock(entry.timeHhmm))
                continue;

            // Which points the chart covers; once per entry, whatever the number of broadcasts.
            QList<int> covered;
            bool placeable = true;
            if (entry.corners.given()) {
                const ChartRegion region(entry.corners);
                for (int p = 0; p < request.route.size(); ++p)
                    if (region.contains(request.route[p].lonMinutes, request.route[p].latMinutes))
                        covered << p;
            } else if (const auto area = parseNamedArea(entry.areaText)) {
                for (int p = 0; p < request.route.size(); ++p)
                    if (area->contains(request.route[p].lonMinutes, request.route[p].latMinutes))
                        covered << p;
            } else {
                placeable = false; // a name the planner cannot place, or no area at all
            }
            if (placeable ? covered.isEmpty() : !nearby)
                continue;

            const int minute = minutesOfDay(entry.timeHhmm);
            for (int d = 0; d < days; ++d) {
                const QDateTime when(firstDay.addDays(d), QTime(0, 0), Qt::UTC);
                const QDateTime at = when.addSecs(qint64(minute) * 60);
                if (at < from || at >= until)
                    continue;
                Broadcast b;
                b.when = at;
                b.station = s;
                b.entry = n;
                b.status = station.status;
                b.coveredPoints = covered;
                b.frequencies = onAirFrequencies(schedule, station, minute % 1440);
                (placeable ? plan.covering : plan.notGivenAsCorners) << b;
            }
        }
    }
    auto byTime = [](const Broadcast &a, const Broadcast &b) {
        return a.when != b.when ? a.when < b.when
                                : (a.station != b.station ? a.station < b.station : a.entry < b.entry);
    };
    std::sort(plan.covering.begin(), plan.covering.end(), byTime);
    std::sort(plan.notGivenAsCorners.begin(), plan.notGivenAsCorners.end(), byTime);
    return plan;
}

} // namespace orvane
