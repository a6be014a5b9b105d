// The one rule for naming a station by text, and the one look-up of a schedule entry by station
// and time: what `orvane-fax --station/--time` and the watch list's items both use.
//
// Case-blind, runs of spaces counted as one. A text names the stations whose whole name it is;
// when there are none, those in whose name it stands as whole words: "BOSTON" names "BOSTON,
// MASSACHUSETTS", "PINNEBERG" names "HAMBURG/PINNEBERG", "BOST" names nothing.
#pragma once

#include "Schedule.h"

#include <QList>
#include <QString>

namespace orvane {

// Whether `wanted` stands in `stationName` as whole words (or is all of it).
bool nameHasWords(const QString &stationName, const QString &wanted);

// The indexes of the stations `wanted` names, in file order; an empty text names every station.
QList<int> stationsNamed(const Schedule &schedule, const QString &wanted);

struct EntryMatch {
    int station = -1; // index into Schedule::stations, -1 when not found
    int entry = -1;   // index into Schedule::entries
    QString error;    // why not found
    bool found() const { return entry >= 0; }
};

// The entry at `hhmm` of the station `name` names. Several named stations with an entry at that
// time are an error that lists them, not a silent pick.
EntryMatch findEntry(const Schedule &schedule, const QString &name, int hhmm);

} // namespace orvane
