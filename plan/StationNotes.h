// What a station's notes say about it: whether it is on the air, and how its listed
// frequencies relate to the radio's upper-sideband dial.
#pragma once

#include <QByteArray>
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

// Where the notes are silent the listed value is taken as the assigned frequency, as most
// lists give it: the dial 1.9 kHz lower, marked as assumed.
inline constexpr int kAssumedDialOffsetHz = 1900;

struct UsbDial {
    int hz = 0;           // the upper-sideband dial to set
    bool assumed = false; // the notes give no rule: kAssumedDialOffsetHz was taken
};

// The one dial rule: `frequencyHz` less the notes' offset (usbDialOffsetHz), or less
// kAssumedDialOffsetHz, marked assumed, when that is -1.
UsbDial usbDial(int frequencyHz, int dialOffsetHz);

} // namespace orvane
