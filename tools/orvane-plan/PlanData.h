// The three data files as the planner reads them, with each station's status and dial rule
// taken from its notes.
#pragma once

#include "FrameSet.h"
#include "FrqRecord.h"
#include "ListRecord.h"

#include <QString>

namespace orvane {

enum class StationStatus {
    OnAir,     // on air, probably on air, reported on air
    Uncertain, // uncertain, doubtful, unknown, probably ceased: listed, marked
    Ceased,    // never listed
};

// From the first line of a station's notes ("CEASED 1 JUL 2023", "STATUS UNCERTAIN - ...").
StationStatus statusFromNotes(const QByteArray &notes);
QString statusLine(const QByteArray &notes);

// Hertz to subtract from a listed frequency to get the upper-sideband dial, or -1 when the
// notes say nothing about it. Stations listing assigned (centre) frequencies say the dial (the
// carrier) is 1.9 kHz lower; stations listing carriers say the listed value is the dial.
int usbDialOffsetHz(const QByteArray &notes);

struct PlanData {
    FrameSet stations;
    FrqSet frequencies;
    ListSet entries;

    // Reads the three files below `dataDir` (names matched without regard to case). False with
    // a message when the station or schedule file is missing, unreadable or empty.
    bool load(const QString &dataDir, QString *error);
};

} // namespace orvane
