/*
 * Finds a chart's schedule entry by stepping back from its start, minute by minute, and gives cell
 * 3 of the first match.
 */
#include "ChartValidity.h"

#include "ScheduleColumns.h"
#include "StationLookup.h"

namespace orvane {

QString scheduledValidTime(const ScheduleFiles &files, const QString &station, const QDateTime &startUtc)
{
    if (station.trimmed().isEmpty() || !startUtc.isValid())
        return QString();
    const QTime start = startUtc.toUTC().time();
    // A start at 00:02 tries 2, 1, 0, then 2359, since addSecs() wraps at midnight.
    for (int back = 0; back <= 10; ++back) {
        const QTime t = start.addSecs(-60 * back);
        const EntryMatch m = findEntry(files.schedule, station, t.hour() * 100 + t.minute());
        if (!m.found())
            continue;
        ListRecord entry;
        files.entries.Fetch(entry, m.entry);
        return QString::fromLatin1(entryCellText(entry, 3));
    }
    return QString();
}

} // namespace orvane
