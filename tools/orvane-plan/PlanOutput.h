// The plan as text for the terminal, as CSV and as iCalendar events with an alarm.
#pragma once

#include "Planner.h"

#include <QByteArray>
#include <QString>

namespace orvane {

QString formatPlanText(const PlanData &data, const PlanRequest &request, const Plan &plan);
QByteArray formatPlanCsv(const PlanData &data, const PlanRequest &request, const Plan &plan);
// One event per broadcast covering the route, with a display alarm `alarmMinutes` before it.
QByteArray formatPlanIcs(const PlanData &data, const Plan &plan, int alarmMinutes);

// Pieces the formats share.
QString broadcastTitle(const PlanData &data, const Broadcast &b);  // "HAMBURG/PINNEBERG: SURFACE ANALYSIS"
QString frequencyList(const Broadcast &b);                         // "DDH3 3855.0 kHz, DDK3 7880.0 kHz (dial 7878.1)"
QString countdown(const QDateTime &from, const QDateTime &when);   // "in 2h05m"

} // namespace orvane
