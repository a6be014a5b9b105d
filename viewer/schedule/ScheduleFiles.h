// The three data files read into their record tables, and the schedule facts made from them for
// the planner and the receive side (which never see the records).
#pragma once

#include "FrameSet.h"
#include "FrqRecord.h"
#include "ListRecord.h"
#include "Planner.h"
#include "Schedule.h"

#include <QString>

namespace orvane {

// The facts of one record each.
ScheduleStation stationFacts(const FrameRecord &station);
ScheduleEntry entryFacts(const ListRecord &entry);
ScheduleFrequency frequencyFacts(const FrqRecord &frequency);

// The facts of whole tables, index for index.
Schedule scheduleFromTables(const FrameSet &stations, const FrqSet &frequencies, const ListSet &entries);

struct ScheduleFiles {
    FrameSet stations; // in file order
    FrqSet frequencies;
    ListSet entries;
    Schedule schedule; // the facts of the three tables, as load() or makeSchedule() left them

    // Reads the three files below `dataDir` (names matched without regard to case) and makes the
    // facts. False with a message when the station or schedule file is missing, unreadable or empty.
    bool load(const QString &dataDir, QString *error);
    // The facts again, after the tables were built or changed in memory.
    void makeSchedule();
};

// The station's frequencies on the air at `minute` of the day from its record and a frequency
// table (the viewer's selection), by the planner's rule.
QList<OnAirFrequency> onAirFrequencies(const FrqSet &frequencies, const FrameRecord &station, int minute);

} // namespace orvane
