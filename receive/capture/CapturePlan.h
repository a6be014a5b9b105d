// The coming captures: the watch list matched against the schedule for a time window, each
// with its frequency and dial, its expected length, and the overlaps settled (the earlier
// broadcast wins, the other is kept as missed with the reason).
#pragma once

#include "BroadcastLabels.h"
#include "NowNext.h"
#include "Schedule.h"
#include "WatchList.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

namespace orvane {

struct PlannedCapture {
    QDateTime when;  // broadcast start, UTC
    int station = 0; // index into Schedule::stations (the record number in the station file)
    int entry = 0;   // index into Schedule::entries
    int watchItem = 0;
    QString stationName;
    QString contents;
    int rpm = 120;
    int ioc = 576;
    int frequencyHz = 0;        // 0 = the station has no frequency on the air at that time
    int dialHz = 0;             // the upper-sideband dial to set
    bool dialRuleKnown = false; // the notes gave the dial rule
    QByteArray callSign;
    int expectedSeconds = kMaxChartSeconds; // until the station's next entry, at most kMaxChartSeconds
    bool missed = false;
    QString missedReason;
    // With an SDR: captures that overlap and fit in its band together share a group (the
    // first one's index in the plan), received at once around `sdrCentreHz`.
    int group = -1;
    double sdrCentreHz = 0;

    QString key() const;   // station, entry and time: one broadcast
    QString title() const; // "BOSTON, MASSACHUSETTS 0233 PRELIMINARY SURFACE ANALYSIS"
    // Where the fax band's middle lies: the dial + 1.9 kHz (the assigned frequency).
    double channelHz() const;
};

// Captures whose broadcast starts in [from, from + hours), by time. An item's station text
// names stations by the one rule of StationLookup.h. Items that cannot be resolved (a route
// file missing, a position that is none) add a line to `problems`. One receiver: of two that
// overlap the earlier wins. An SDR streaming `sdrRate` samples a second: those that overlap
// are received together while their frequencies fit in its band, the others missed with why.
QList<PlannedCapture> planCaptures(const Schedule &schedule, const WatchList &list, const QDateTime &from, int hours,
                                   QStringList *problems = nullptr, double sdrRate = 0);

// One line for each item of `list` that captures nothing: a station text that names no station,
// an entry or a rule no broadcast matches, a position no chart covers, a route file that cannot
// be read. Items switched off are checked as if on. Items are named by describe(); the
// schedule repeats daily, so the day from `from` shows all.
QStringList watchItemProblems(const Schedule &schedule, const WatchList &list, const QDateTime &from);

} // namespace orvane
