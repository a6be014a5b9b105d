// The receive window's state line: what the receiver is doing, in words.
#pragma once

#include <QString>

namespace orvane {

enum class ReceiveState {
    Idle,            // not started
    WaitingForStart, // listening for the start tone
    Phasing,
    Receiving,
    Stopped,
    NoSignal,
    DeviceLost, // the sound input went away; resumes when it returns
};

struct ReceiveProgress {
    ReceiveState state = ReceiveState::Idle;
    int line = 0;          // picture lines so far
    int expectedLines = 0; // 0: not known
    int rpm = 120;
    QString device;         // the input's name, for DeviceLost
    bool listening = false; // still on the sound input after a picture: the next may come
    int lastLines = 0;      // the last picture's length while waiting for the next (0: none yet)
    // Started without phasing: lines gathered so far to find where lines start, of how many
    // (searchOf 0: not searching).
    int searchLines = 0;
    int searchOf = 0;
    // Decoding a recording at full speed: how far through the file, 0..1 (-1: live). Its time
    // left is the decoder's, not the broadcast's.
    double fileFraction = -1;
};

// "Waiting for start tone", "Receiving: line 312 of about 1110, 6 min 39 s left", ...
QString receiveStateText(const ReceiveProgress &progress);

// How an input is named to the user: `Sound input "Built-in Audio"`, or for an SDR (its
// name "SDR " and its arguments) `SDR "driver=rtlsdr"`.
QString inputTitle(const QString &inputName);

// "6 min 39 s", "45 s".
QString durationText(int seconds);

} // namespace orvane
