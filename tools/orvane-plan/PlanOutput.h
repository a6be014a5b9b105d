// The plan as text for the terminal, as CSV and as iCalendar events with an alarm.
#pragma once

#include "Planner.h"
#include "ScheduleFiles.h"

#include <QByteArray>
#include <QString>

namespace orvane {

QString formatPlanText(const ScheduleFiles &data, const PlanRequest &request, const Plan &plan);
QByteArray formatPlanCsv(const ScheduleFiles &data, const PlanRequest &request, const Plan &plan);
// One event per broadcast covering the route, with a display alarm `alarmMinutes` before it.
QByteArray formatPlanIcs(const ScheduleFiles &data, const Plan &plan, int alarmMinutes);

// Pieces the formats share.
QString broadcastTitle(const ScheduleFiles &data, const Broadcast &b); // "HAMBURG/PINNEBERG: SURFACE ANALYSIS"
QString frequencyList(const Broadcast &b); // "DDK3 7880.0 kHz (USB dial 7878.1)", ", assumed" without a rule
QString countdown(const QDateTime &from, const QDateTime &when); // "in 2h05m"

} // namespace orvane
