// The broadcast schedule as plain facts: stations, their schedule entries and frequencies, as
// values decoded from the data files (names and contents as text, the notes read for status and
// dial). What the planner and the receive side work on; the files themselves are read above.
#pragma once

#include "AreaCorners.h"
#include "Position.h"
#include "StationNotes.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace orvane {

struct ScheduleFrequency {
    int frequencyHz = 0; // 0 or less: none listed
    QByteArray callSign; // trimmed
    int fromHhmm = 0;    // daily hours, HHMM; from == to: no hours given
    int toHhmm = 0;      // 2400 = end of the day
};

struct ScheduleStation {
    QString name; // "BOSTON, MASSACHUSETTS", trimmed
    StationStatus status = StationStatus::OnAir;
    QString statusLine;    // the notes' first line when they doubt it is on the air ("PROBABLY CEASED"), else empty
    int dialOffsetHz = -1; // usbDialOffsetHz of the notes; -1: they are silent
    Position position;     // the transmitter
    int scheduleRpm = 0;   // the station's usual RPM and IOC, 0 when not given
    int scheduleIoc = 0;
    QList<int> frequencies; // indexes into Schedule::frequencies, in the station's order
    int firstEntry = 0;     // its entries: indexes firstEntry..lastEntry of Schedule::entries
    int lastEntry = -1;
};

struct ScheduleEntry {
    int timeHhmm = -1; // broadcast time HHMM, 2400 = midnight
    QString contents;  // "SURFACE ANALYSIS", spaces simplified
    int rpm = 0;       // as listed, 0 when not given (see entryRpm)
    int ioc = 0;
    AreaCorners corners; // with the area class
    QByteArray areaText; // the area as the schedule names it, Windows-1252
};

struct Schedule {
    QList<ScheduleStation> stations; // in file order: the index is the record number
    QList<ScheduleEntry> entries;
    QList<ScheduleFrequency> frequencies;

    // The station's entries that exist, as an index range [first, last] (last < first: none).
    // A range longer than a schedule can be comes from damaged data and is cut.
    struct Range {
        int first = 0;
        int last = -1;
    };
    Range entriesOf(const ScheduleStation &station) const;
    // The frequency at `index`, or nullptr outside the table.
    const ScheduleFrequency *frequency(int index) const;
};

// More entries than this for one station come from a damaged file, not from a schedule.
inline constexpr int kMaxEntriesPerStation = 4096;

// The values a radiofax station uses: RPM 60, 90, 100, 120, 180, 240; IOC 576, 288.
bool knownRpm(int rpm);
bool knownIoc(int ioc);

// RPM and IOC of an entry: its own values, else the station's, else 120 / 576. Only the known
// values count.
int entryRpm(const ScheduleStation &station, const ScheduleEntry &entry);
int entryIoc(const ScheduleStation &station, const ScheduleEntry &entry);

} // namespace orvane
