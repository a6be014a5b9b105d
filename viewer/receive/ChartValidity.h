// When a received chart is valid, as its broadcast's schedule entry says: the entry of the
// chart's station at its time of day (the picture starts a little after the listed time).
#pragma once

#include "ScheduleFiles.h"

#include <QDateTime>
#include <QString>

namespace orvane {

// The entry's valid time as the schedule list shows it ("0000", "LATEST"); empty when the entry
// gives none or no entry of the station was broadcast up to ten minutes before `startUtc`.
QString scheduledValidTime(const ScheduleFiles &files, const QString &station, const QDateTime &startUtc);

} // namespace orvane
