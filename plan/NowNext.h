// What is on the air now and what comes next: how long a broadcast runs, whether it is on the
// air at a moment, and the coming broadcasts of one station, of all, or of those covering a
// position, with the countdown to each. What the viewer's clock panel, its lists' highlight and
// the capture plan all go by.
#pragma once

#include "Position.h"
#include "Schedule.h"

#include <QDateTime>
#include <QList>

#include <optional>

namespace orvane {

// No chart is expected to run longer: a broadcast runs until the station's next, at most this.
inline constexpr int kLongestBroadcastSeconds = 20 * 60;

// Seconds a broadcast starting at `minute` of the day runs, from the station's broadcast times
// (HHMM; times that are no time of day are passed over): until the next one, at most
// kLongestBroadcastSeconds.
int broadcastSeconds(const QList<int> &stationTimesHhmm, int minute);
int broadcastSeconds(const Schedule &schedule, const ScheduleStation &station, int minute);

// Whether the broadcast at `startHhmm` is on the air `secondOfDay` seconds after midnight UTC
// (across midnight too).
bool broadcastOnAir(const QList<int> &stationTimesHhmm, int startHhmm, int secondOfDay);

enum class NextScope {
    Station,  // the chosen station's
    All,      // every station's (ceased stations left out)
    Covering, // charts whose area covers a position
};

struct NextBroadcast {
    QDateTime when;     // start, UTC
    int station = 0;    // index into Schedule::stations
    int entry = 0;      // index into Schedule::entries
    int seconds = 0;    // how long it runs (broadcastSeconds)
    bool onAir = false; // started and not yet over at the moment asked
};

// The broadcasts on the air at `now` and those of the next 24 hours, by time, at most `limit`.
// `station` is the chosen station's index (Station), `position` the place (Covering: none
// gives nothing).
QList<NextBroadcast> nextBroadcasts(const Schedule &schedule, const QDateTime &now, NextScope scope, int station,
                                    const std::optional<Position> &position, int limit);

// "in 2h05m" / "in 4m10s" / "now"
QString countdownText(const QDateTime &now, const QDateTime &when);

} // namespace orvane
