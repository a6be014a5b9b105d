#include "StationNotes.h"

#include "Cp1252.h"

namespace orvane {

QString statusLine(const QByteArray &notes)
{
    return fromCp1252(notes.left(notes.indexOf('\n') < 0 ? notes.size() : notes.indexOf('\n'))).trimmed();
}

StationStatus statusFromNotes(const QByteArray &notes)
{
    const QString line = statusLine(notes).toUpper();
    if (line.startsWith(QLatin1String("CEASED")))
        return StationStatus::Ceased;
    if (line.startsWith(QLatin1String("ON AIR")) || line.startsWith(QLatin1String("PROBABLY ON AIR"))
        || line.startsWith(QLatin1String("REPORTED ON AIR")))
        return StationStatus::OnAir;
    return StationStatus::Uncertain;
}

int usbDialOffsetHz(const QByteArray &notes)
{
    const QString text = fromCp1252(notes).toUpper().simplified();
    if (text.contains(QLatin1String("USB DIAL (THE CARRIER) 1.9 KHZ LOWER")))
        return 1900;
    if (text.contains(QLatin1String("LISTED VALUES ARE CARRIERS (THE USB DIAL)")))
        return 0;
    return -1;
}

UsbDial usbDial(int frequencyHz, int dialOffsetHz)
{
    if (dialOffsetHz < 0)
        return {frequencyHz - kAssumedDialOffsetHz, true};
    return {frequencyHz - dialOffsetHz, false};
}

} // namespace orvane
