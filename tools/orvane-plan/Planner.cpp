/*
 * Picks the scheduled chart broadcasts that fall in a time window and matter to a route. makePlan
 * walks the stations, their schedule entries and the days of the window, and files each hit either
 * under charts that cover a route point or under charts it cannot place whose station is near the
 * route. onAirFrequencies adds the frequencies in use at that minute, with onAirAt judging their
 * hours. Clock times arrive as HHMM numbers and are compared as minutes of a UTC day.
 */
#include "Planner.h"

#include "ChartArea.h"
#include "NamedArea.h"

#include <algorithm>
#include <cmath>

namespace orvane {
namespace {

// More entries than this for one station come from a damaged file, not from a schedule.
constexpr qint64 kMaxEntriesPerStation = 4096;

// 2400 passes as the end of a day; 1260 fails on its minutes, 2401 on the upper bound.
bool validClock(int hhmm)
{
    return hhmm >= 0 && hhmm <= 2400 && hhmm % 100 < 60;
}

} // namespace

QList<OnAirFrequency> onAirFrequencies(const PlanData &data, const FrameRecord &station, int minute)
{
    return onAirFrequencies(data.frequencies, station, minute);
}

QList<OnAirFrequency> onAirFrequencies(const FrqSet &frequencies, const FrameRecord &station, int minute)
{
    QList<OnAirFrequency> list;
    const int dialOffset = usbDialOffsetHz(station.notes());
    for (int i = 0; i < station.usableFrqCount(); ++i) {
        const FrqRecord *f = frequencies.at(station.frqRecord(i));
        if (!f || f->frequency() <= 0)
            continue;
        // Equal times count as unknown hours, so the frequency is kept and flagged. This must be
        // settled before onAirAt, which returns false for equal times.
        const bool unknown = f->timeFrom() == f->timeTo();
        if (!unknown && !onAirAt(f->timeFrom(), f->timeTo(), minute))
            continue;
        OnAirFrequency on;
        on.frequencyHz = f->frequency();
        on.callSign = f->callSign().trimmed();
        on.dialHz = dialOffset >= 0 ? f->frequency() - dialOffset : -1;
        on.hoursUnknown = unknown;
        list << on;
    }
    return list;
}

double distanceMiles(const Position &a, const Position &b)
{
    // One minute of arc in radians; two points a degree of latitude apart come out as 60.
    const double rad = M_PI / (180 * 60);
    const double lat1 = -a.latMinutes * rad, lat2 = -b.latMinutes * rad;
    const double dLat = lat2 - lat1, dLon = (b.lonMinutes - a.lonMinutes) * rad;
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2) + std::cos(lat1) * std::cos(lat2) * std::sin(dLon / 2) * std::sin(dLon / 2);
    // Rounding can push the root just above 1 for opposite points of the globe, and asin would
    // then give NaN.
    return 2 * std::asin(std::min(1.0, std::sqrt(h))) / rad; // minutes of arc: nautical miles
}

// 1330 gives 810 and 2400 gives 1440. The number is not checked here; callers run validClock
// first.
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
    // The end is exclusive. An end before the start runs over midnight: 2200 to 0200 becomes 1320
    // and 120, so minutes 1380 and 60 are inside and 120 is not.
    return a < b ? (minute >= a && minute < b) : (minute >= a || minute < b);
}

Plan makePlan(const PlanData &data, const PlanRequest &request)
{
    Plan plan;
    const QDateTime from = request.from.toUTC();
    const QDateTime until = from.addSecs(qint64(request.hours) * 3600);
    // Starts a day early because an entry at 2400 falls on the following midnight. For 30 hours
    // the loop tries 30 / 24 + 3 = 4 days, enough even when the window opens at 23:59.
    const QDate firstDay = from.date().addDays(-1);
    const int days = request.hours / 24 + 3;

    for (int s = 0; s < data.stations.Count(); ++s) {
        const FrameRecord &station = *data.stations.at(s);
        const StationStatus status = statusFromNotes(station.notes());
        if (status == StationStatus::Ceased)
            continue;
        const Position stationAt{double(station.longitude()), double(station.latitude())};
        const bool nearby = std::any_of(request.route.begin(), request.route.end(),
                                        [&](const Position &p) { return distanceMiles(p, stationAt) <= kNearbyMiles; });
        const qint64 first = std::max<qint64>(station.firstEntry(), 0);
        // Keeps the range inside the entry list; when last ends up below first, the station adds
        // nothing.
        const qint64 last = std::min<qint64>({station.lastEntry(), data.entries.Count() - 1, first + kMaxEntriesPerStation - 1});
        for (qint64 n = first; n <= last; ++n) {
            const ListRecord &entry = *data.entries.at(int(n));
            if (!validClock(entry.time()))
                continue;

            // Which points the chart covers; once per entry, whatever the number of broadcasts.
            QList<int> covered;
            bool placeable = true;
            if (entry.hasCorners()) {
                const ChartRegion region(entry);
                for (int p = 0; p < request.route.size(); ++p)
                    if (region.contains(request.route[p].lonMinutes, request.route[p].latMinutes))
                        covered << p;
            } else if (const auto area = parseNamedArea(entry.areaText())) {
                for (int p = 0; p < request.route.size(); ++p)
                    if (area->contains(request.route[p].lonMinutes, request.route[p].latMinutes))
                        covered << p;
            } else {
                placeable = false; // a name the planner cannot place, or no area at all
            }
            // A chart with a known area must cover a route point; without one, the distance to the
            // station decides.
            if (placeable ? covered.isEmpty() : !nearby)
                continue;

            const int minute = minutesOfDay(entry.time());
            for (int d = 0; d < days; ++d) {
                const QDateTime when(firstDay.addDays(d), QTime(0, 0), Qt::UTC);
                const QDateTime at = when.addSecs(qint64(minute) * 60);
                if (at < from || at >= until)
                    continue;
                Broadcast b;
                b.when = at;
                b.station = s;
                b.entry = int(n);
                b.status = status;
                b.coveredPoints = covered;
                // Minute 1440 wraps to 0, since that broadcast goes out at the start of the next
                // day.
                b.frequencies = onAirFrequencies(data, station, minute % 1440);
                (placeable ? plan.covering : plan.notGivenAsCorners) << b;
            }
        }
    }
    auto byTime = [](const Broadcast &a, const Broadcast &b) {
        // Station and entry break ties, so equal times still come out in a fixed order.
        return a.when != b.when ? a.when < b.when : (a.station != b.station ? a.station < b.station : a.entry < b.entry);
    };
    std::sort(plan.covering.begin(), plan.covering.end(), byTime);
    std::sort(plan.notGivenAsCorners.begin(), plan.notGivenAsCorners.end(), byTime);
    return plan;
}

} // namespace orvane
