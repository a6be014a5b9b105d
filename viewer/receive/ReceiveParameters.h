// What a reception needs to know from the selected schedule entry: RPM/IOC, station, contents,
// chart area, and the station's frequencies on the air at the broadcast time with their dials.
#pragma once

#include "FrameRecord.h"
#include "FrqRecord.h"
#include "ListRecord.h"

#include <QList>
#include <QString>

namespace orvane {

inline constexpr int kDefaultRpm = 120;
inline constexpr int kDefaultIoc = 576;

struct ReceiveFrequency {
    int frequencyHz = 0;
    QString callSign;
    int dialHz = 0;           // upper-sideband dial
    bool dialAssumed = false; // the notes give no rule: 1.9 kHz below the listed value assumed
    bool hoursUnknown = false; // the frequency record gives no daily hours
};

struct ReceiveParameters {
    bool fromEntry = false; // false: nothing selected, defaults only
    QString station;        // "BOSTON, MASSACHUSETTS"
    QString statusLine;     // the notes' first line when they doubt the station is on the air ("PROBABLY CEASED")
    QString contents;
    QString area;           // scale and area as the schedule list shows it
    QString corners;        // "NW lat,lon NE lat,lon SE lat,lon SW lat,lon" in degrees, or empty
    QString projection;     // the chart's projection letter (M, P, L), or empty
    int timeHhmm = -1;      // broadcast time, -1 when none
    int rpm = kDefaultRpm;
    int ioc = kDefaultIoc;
    bool rpmGiven = false;  // false: 000 in the entry and the station, the default is used
    bool iocGiven = false;
    int expectedLines = 0;  // picture lines to expect at `rpm`
    QList<ReceiveFrequency> frequencies; // on the air at timeHhmm
};

// From the station record and schedule entry number `entryNumber` of `entries` (-1: none
// selected). RPM/IOC come from the entry, else from the station's schedule line, else the
// defaults. The expected length runs to the station's next broadcast when that is near.
ReceiveParameters receiveParameters(const FrameRecord &station, const ListSet &entries, int entryNumber,
                                    const FrqSet &frequencies);

// Picture lines to expect at `rpm` when the next broadcast follows `gapMinutes` later (0 or
// less: unknown). Start tone, phasing and stop take about 50 s of the gap.
int expectedPictureLines(int rpm, int ioc, int gapMinutes);

// The chart's scale and area for the receive window: "1:25 Mil." from 500,000 up, "1:40,000" below
// (where the list's one decimal of millions would read "1:0.0 Mil."), then the area.
QString receiveAreaText(const ListRecord &entry);

// "9110.0 kHz".
QString kilohertzText(int hertz);
// "9110.0 kHz NMF, USB dial 9108.1 kHz"; without a dial rule in the notes "..., USB dial
// 9108.1 kHz (assumed)".
QString frequencyLine(const ReceiveFrequency &frequency);

} // namespace orvane
