#include "FrequencyText.h"

#include "Cp1252.h"

namespace orvane {

QString kilohertz(int hertz)
{
    return QString::number(hertz / 1000.0, 'f', hertz % 100 ? 2 : 1);
}

QString frequencyText(int frequencyHz, int dialHz, bool dialAssumed)
{
    return QStringLiteral("%1 kHz (USB dial %2%3)")
        .arg(kilohertz(frequencyHz), kilohertz(dialHz), dialAssumed ? QStringLiteral(", assumed") : QString());
}

QString frequencyText(const OnAirFrequency &f)
{
    return frequencyText(f.frequencyHz, f.dialHz, f.dialAssumed);
}

QString frequencyLine(const OnAirFrequency &f)
{
    const QString call = fromCp1252(f.callSign).trimmed();
    return (call.isEmpty() ? QString() : call + QLatin1Char(' ')) + frequencyText(f)
           + (f.hoursUnknown ? QStringLiteral(" (hours not given)") : QString());
}

} // namespace orvane
