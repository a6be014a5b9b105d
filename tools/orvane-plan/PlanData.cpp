#include "PlanData.h"

#include "Cp1252.h"
#include "DataFiles.h"
#include "PathNoCase.h"

#include <QFileInfo>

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

bool PlanData::load(const QString &dataDir, QString *error)
{
    if (!QFileInfo(dataDir).isDir()) {
        *error = QStringLiteral("no data folder at %1").arg(dataDir);
        return false;
    }
    const QString stationPath = resolveNoCase(dataDir, QLatin1String(kStationFileName));
    const QString frequencyPath = resolveNoCase(dataDir, QLatin1String(kFrequencyFileName));
    const QString schedulePath = resolveNoCase(dataDir, QLatin1String(kScheduleFileName));
    stations.Load(stationPath, SortIdentity);
    frequencies.Load(frequencyPath);
    entries.Load(schedulePath);
    if (stations.Count() == 0) {
        *error = QStringLiteral("cannot read any station from %1").arg(stationPath);
        return false;
    }
    if (entries.Count() == 0) {
        *error = QStringLiteral("cannot read any schedule entry from %1").arg(schedulePath);
        return false;
    }
    return true;
}

} // namespace orvane
