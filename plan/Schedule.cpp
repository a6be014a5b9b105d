#include "Schedule.h"

#include <algorithm>
#include <iterator>

namespace orvane {

Schedule::Range Schedule::entriesOf(const ScheduleStation &station) const
{
    Range r;
    r.first = std::max(station.firstEntry, 0);
    const qint64 last =
        std::min<qint64>({station.lastEntry, qint64(entries.size()) - 1, qint64(r.first) + kMaxEntriesPerStation - 1});
    r.last = int(last);
    return r;
}

const ScheduleFrequency *Schedule::frequency(int index) const
{
    return index >= 0 && index < frequencies.size() ? &frequencies[index] : nullptr;
}

bool knownRpm(int rpm)
{
    static const int known[] = {60, 90, 100, 120, 180, 240};
    return std::find(std::begin(known), std::end(known), rpm) != std::end(known);
}

bool knownIoc(int ioc)
{
    return ioc == 576 || ioc == 288;
}

int entryRpm(const ScheduleStation &station, const ScheduleEntry &entry)
{
    for (int v : {entry.rpm, station.scheduleRpm})
        if (knownRpm(v))
            return v;
    return 120;
}

int entryIoc(const ScheduleStation &station, const ScheduleEntry &entry)
{
    for (int v : {entry.ioc, station.scheduleIoc})
        if (knownIoc(v))
            return v;
    return 576;
}

} // namespace orvane
