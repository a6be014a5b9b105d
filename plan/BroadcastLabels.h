// What one broadcast of the schedule tells a reception of it: the labels every program puts on
// the pictures it receives (station, contents, frequency and dial, corners and projection), the
// speeds to receive at and how long the chart is expected to run. The one function the tool,
// the receive window, the watch list and the service take them from.
#pragma once

#include "NowNext.h"
#include "Planner.h"
#include "Schedule.h"

#include <QList>
#include <QString>

namespace orvane {

// A chart longer than this is not expected from the schedule alone (how long a broadcast runs
// is NowNext's rule).
inline constexpr int kMaxChartSeconds = kLongestBroadcastSeconds;
// Of a chart's broadcast, the start tone, the phasing and the stop take about this long.
inline constexpr int kChartOverheadSeconds = 50;

struct BroadcastLabels {
    int station = -1;    // index into Schedule::stations; -1: none
    int entry = -1;      // index into Schedule::entries; -1: no entry of that station
    QString stationName; // "BOSTON, MASSACHUSETTS", runs of spaces as one
    QString contents;
    int timeHhmm = -1; // the broadcast time, -1 when the entry gives none
    int rpm = 120;     // entryRpm / entryIoc: the entry's, else the station's, else the default
    int ioc = 576;
    bool rpmGiven = false; // false: neither the entry nor the station gives it, the default is used
    bool iocGiven = false;
    // Until the station's next broadcast, at most kMaxChartSeconds: how long a capture waits.
    int expectedSeconds = kMaxChartSeconds;
    // The picture lines that fit before the next broadcast, when it comes within
    // kMaxChartSeconds; 0 when nothing bounds the chart.
    int expectedLines = 0;
    QString corners;             // the Corners tag (chartCornersTag), empty when the area is no corners
    QString projection;          // the Projection tag (projectionTagText), also without corners
    QList<OnAirFrequency> onAir; // the station's frequencies on the air at that time, in its order
    OnAirFrequency frequency;    // the one received on (chosenFrequency); frequencyHz 0: none
    QString frequencyTag;        // the Frequency tag: frequencyText(frequency), empty when none
};

// The labels of entry `entry` of station `station` (indexes into the schedule). `wantedHz`: the
// frequency the user chose, 0 for the best on the air at that time. An entry that is not the
// station's gives the station's name and speeds alone; a station outside the schedule nothing.
BroadcastLabels broadcastLabels(const Schedule &schedule, int station, int entry, int wantedHz = 0);

// The frequency to receive a broadcast on at `minute` of the day: `wantedHz` when the station
// has it (even outside its listed hours: the user may know better), else the best on the air.
// A frequency kept on only for some hours was put there for the propagation of those hours, so
// it goes before the round-the-clock ones; frequencies without listed hours come last; ties keep
// the station's order. frequencyHz 0 when the station has none on the air.
OnAirFrequency chosenFrequency(const Schedule &schedule, const ScheduleStation &station, int minute, int wantedHz);

} // namespace orvane
