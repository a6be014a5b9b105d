/*
 * Words a ReceiveProgress for the user. receiveStateText picks the sentence by state and, while
 * receiving, by what is known: the search for line starts first, then a recording's share of the
 * file, then the expected length. No state is kept between calls.
 */
#include "ReceiveStatus.h"

#include <QtGlobal>

namespace orvane {

QString durationText(int seconds)
{
    // A negative time reads "0 s"; 399 reads "6 min 39 s".
    seconds = qMax(0, seconds);
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
}

namespace {

// What the last picture came to, kept in view while the next is awaited.
QString lastPicture(const ReceiveProgress &p)
{
    return p.lastLines > 0 ? QStringLiteral(" (last picture: %1 lines)").arg(p.lastLines) : QString();
}

} // namespace

QString receiveStateText(const ReceiveProgress &p)
{
    switch (p.state) {
    case ReceiveState::Idle:
        return QStringLiteral("Ready: press Start");
    case ReceiveState::WaitingForStart:
        return QStringLiteral("Waiting for start tone") + lastPicture(p);
    case ReceiveState::Phasing:
        return QStringLiteral("Phasing");
    case ReceiveState::Receiving: {
        // No line comes before the decoder has found where lines start.
        if (p.line == 0 && p.searchOf > 0)
            return QStringLiteral("Finding where lines start: %1 of %2 lines").arg(p.searchLines).arg(p.searchOf);
        // The line being received is the next one: count from 1.
        const int line = p.line + 1;
        // Tested before the expected length, since a time left worked out from the RPM means
        // nothing for a file. The percentage is cut, not rounded: 0.999 reads 99.
        if (p.fileFraction >= 0)
            return QStringLiteral("Decoding the recording: line %1, %2 % of the file")
                .arg(line)
                .arg(int(p.fileFraction * 100));
        if (p.expectedLines <= 0)
            return QStringLiteral("Receiving: line %1").arg(line);
        if (line > p.expectedLines)
            return QStringLiteral("Receiving: line %1 (longer than the expected %2)").arg(line).arg(p.expectedLines);
        const int rpm = p.rpm > 0 ? p.rpm : 120;
        // A line takes 60 / rpm seconds. With 311 lines in, line is 312, and (1110 - 312) * 60 /
        // 120 = 399 s.
        const int left = (p.expectedLines - line) * 60 / rpm;
        return QStringLiteral("Receiving: line %1 of about %2, %3 left")
            .arg(line)
            .arg(p.expectedLines)
            .arg(durationText(left));
    }
    case ReceiveState::Stopped: {
        const QString text = p.line > 0 ? QStringLiteral("Stopped: %1 lines").arg(p.line) : QStringLiteral("Stopped");
        return p.listening ? text + QStringLiteral("; listening for the next start tone") : text;
    }
    case ReceiveState::NoSignal:
        return QStringLiteral("No signal") + lastPicture(p);
    case ReceiveState::DeviceLost:
        return inputTitle(p.device) + QStringLiteral(" lost: waiting for it to return");
    }
    return {};
}

QString inputTitle(const QString &inputName)
{
    // The space belongs to the prefix: four characters are cut, so "SDR driver=rtlsdr" is shown as
    // SDR "driver=rtlsdr".
    const QLatin1String sdr("SDR ");
    if (inputName.startsWith(sdr))
        return QStringLiteral("SDR \"%1\"").arg(inputName.mid(sdr.size()));
    return QStringLiteral("Sound input \"%1\"").arg(inputName);
}

} // namespace orvane
