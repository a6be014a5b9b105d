// Which chart broadcasts cover a position or a route in a time window, and on which of the
// station's frequencies they go out.
#pragma once

#include "Position.h"
#include "Schedule.h"

#include <QDateTime>
#include <QList>

namespace orvane {

struct OnAirFrequency {
    int frequencyHz = 0;
    QByteArray callSign;
    int dialHz = 0;            // upper-sideband dial (usbDial)
    bool dialAssumed = false;  // the notes give no rule: 1.9 kHz below assumed
    bool hoursUnknown = false; // the record gives no daily hours
};

struct Broadcast {
    QDateTime when;  // UTC
    int station = 0; // index into Schedule::stations (the record number in the station file)
    int entry = 0;   // index into Schedule::entries
    StationStatus status = StationStatus::OnAir;
    QList<int> coveredPoints; // indexes into the route; empty for an area not given as corners
    QList<OnAirFrequency> frequencies;
};

struct PlanRequest {
    QList<Position> route; // one position, or the points of a route
    QDateTime from;        // UTC
    int hours = 24;
};

struct Plan {
    QList<Broadcast> covering; // charts whose area contains a point, by time
    // Charts whose area is not given as corners (a name the planner cannot place, or nothing),
    // from stations within kNearbyMiles of a point: the navigator has to judge them.
    QList<Broadcast> notGivenAsCorners;
};

// How far from the route a station's charts without a placeable area are still worth naming.
inline constexpr double kNearbyMiles = 3000;

// Great-circle distance in nautical miles between two positions.
double distanceMiles(const Position &a, const Position &b);

// A day's time HHMM as minutes since midnight; 2400 is the end of the day.
int minutesOfDay(int hhmm);
// 0000..2400 with minutes below 60.
bool validClock(int hhmm);

// Whether a frequency with daily hours from..to (HHMM) is on the air at `minute` of the day.
// 0000-2400 is round the clock; from > to runs across midnight; from == to gives no hours.
bool onAirAt(int fromHhmm, int toHhmm, int minute);

// The station's frequencies on the air at `minute` of the day (those without daily hours
// included, marked), in the station's order, with their dial (usbDial).
QList<OnAirFrequency> onAirFrequencies(const Schedule &schedule, const ScheduleStation &station, int minute);

Plan makePlan(const Schedule &schedule, const PlanRequest &request);

} // namespace orvane
