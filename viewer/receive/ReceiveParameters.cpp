/*
 * Turns the selected schedule entry into what a reception needs and words parts of it for display.
 * receiveParameters starts from the station's RPM and IOC, lets usable values of the entry
 * override them, falls back on the defaults, and then derives the picture length and the
 * frequencies on the air from the broadcast time. The text functions each work from one value or
 * record. Nothing here keeps state, so calls may come in any order.
 */
#include "ReceiveParameters.h"

#include "Cp1252.h"
#include "ScheduleColumns.h"
#include "ScheduleFiles.h"
#include "StationNotes.h"

#include <QLocale>
#include <QtGlobal>

namespace orvane {
namespace {

bool knownRpm(int rpm)
{
    return rpm == 60 || rpm == 90 || rpm == 100 || rpm == 120 || rpm == 180 || rpm == 240;
}

bool knownIoc(int ioc)
{
    return ioc == 288 || ioc == 576;
}

// Clock digits to minutes: 338 gives 3 * 60 + 38 = 218. 2400 gives 1440, so callers bring their
// result back into the day with a modulo.
int minuteOfDay(int hhmm)
{
    return hhmm / 100 * 60 + hhmm % 100;
}

} // namespace

int expectedPictureLines(int rpm, int ioc, int gapMinutes)
{
    rpm = rpm > 0 ? rpm : kDefaultRpm;
    // A usual chart is about as tall as it is wide at IOC 576: 10 minutes at 120 RPM.
    const int usual = rpm * (ioc == 288 ? 5 : 10);
    // Such a gap says nothing of this chart's length, so the usual one stands: 1200 lines at 120
    // RPM and IOC 576, 600 at IOC 288.
    if (gapMinutes <= 0 || gapMinutes > 30)
        return usual;
    const int seconds = gapMinutes * 60 - 50;
    // Ten minutes at 120 RPM leave 550 s, so 1100 lines. One minute leaves 10 s or 20 lines,
    // raised to rpm, a minute's worth.
    return qMax(rpm, seconds * rpm / 60);
}

ReceiveParameters receiveParameters(const FrameRecord &station, const ListSet &entries, int entryNumber,
                                    const FrqSet &frequencies)
{
    ReceiveParameters p;
    p.station = fromCp1252(station.stationName()).trimmed();
    if (statusFromNotes(station.notes()) != StationStatus::OnAir)
        p.statusLine = statusLine(station.notes());
    int rpm = station.scheduleRpm();
    int ioc = station.scheduleIoc();
    int gap = 0;
    const bool inStation = entryNumber >= station.firstEntry() && entryNumber <= station.lastEntry();
    // The list's size is checked as well as the station's range, so that at() is not reached with
    // -1 or a number past the end.
    if (entryNumber >= 0 && inStation && entryNumber < entries.Count()) {
        const ListRecord &entry = *entries.at(entryNumber);
        p.fromEntry = true;
        p.contents = fromCp1252(entry.contents()).trimmed();
        p.area = receiveAreaText(entry);
        p.corners = entry.cornersTag();
        p.projection = entry.projectionLetter(); // also without corners: the placement needs it
        if (entry.time() >= 0 && entry.time() <= 2400 && entry.time() % 100 < 60)
            p.timeHhmm = entry.time();
        if (knownRpm(entry.rpm()))
            rpm = entry.rpm();
        if (knownIoc(entry.ioc()))
            ioc = entry.ioc();
        if (entryNumber + 1 <= station.lastEntry() && entryNumber + 1 < entries.Count() && p.timeHhmm >= 0) {
            const int next = entries.at(entryNumber + 1)->time();
            // The modulo carries the gap over midnight: 2355 to 0005 is 5 - 1435 + 1440 = 10
            // minutes. Equal times give 0, taken as unknown.
            if (next >= 0 && next <= 2400 && next % 100 < 60)
                gap = (minuteOfDay(next) - minuteOfDay(p.timeHhmm) + 1440) % 1440;
        }
    }
    p.rpmGiven = knownRpm(rpm);
    p.iocGiven = knownIoc(ioc);
    p.rpm = p.rpmGiven ? rpm : kDefaultRpm;
    p.ioc = p.iocGiven ? ioc : kDefaultIoc;
    p.expectedLines = expectedPictureLines(p.rpm, p.ioc, gap);
    if (p.timeHhmm >= 0) {
        for (const OnAirFrequency &f : onAirFrequencies(frequencies, station, minuteOfDay(p.timeHhmm) % 1440)) {
            ReceiveFrequency r;
            r.frequencyHz = f.frequencyHz;
            r.callSign = fromCp1252(f.callSign);
            r.dialHz = f.dialHz;
            r.dialAssumed = f.dialAssumed;
            r.hoursUnknown = f.hoursUnknown;
            p.frequencies << r;
        }
    }
    return p;
}

QString receiveAreaText(const ListRecord &entry)
{
    const QString cell = fromCp1252(areaCellText(entry)).trimmed();
    const int scale = entry.scale();
    if (scale <= 0 || scale >= 500000)
        return cell;
    // The list's "1:%2.1f Mil." prefix, replaced by the scale written out.
    const int mil = cell.indexOf(QStringLiteral(" Mil."));
    const QString rest = mil >= 0 ? cell.mid(mil + 5).trimmed() : cell;
    const QString written = QStringLiteral("1:") + QLocale(QLocale::English).toString(scale);
    return rest.isEmpty() ? written : written + QLatin1Char(' ') + rest;
}

QString kilohertzText(int hertz)
{
    return QString::number(hertz / 1000.0, 'f', 1) + QStringLiteral(" kHz");
}

QString frequencyLine(const ReceiveFrequency &f)
{
    QString text = kilohertzText(f.frequencyHz);
    if (!f.callSign.isEmpty())
        text += QLatin1Char(' ') + f.callSign;
    text += QStringLiteral(", USB dial ") + kilohertzText(f.dialHz);
    if (f.dialAssumed)
        text += QStringLiteral(" (assumed)");
    if (f.hoursUnknown)
        text += QStringLiteral(" (hours not known)");
    return text;
}

} // namespace orvane
