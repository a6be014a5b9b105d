#include "ScheduleColumns.h"

#include "Cp1252.h"

#include <QLocale>

#include <cstdio>
#include <cstdlib>

namespace orvane {
namespace {

const ListColumn kFrqColumns[kFrqColumnCount] = {
    {"CALL SIGN", 88, ColumnAlign::Right}, {"FREQENCIES", 102, ColumnAlign::Right}, {"TIMES", 668, ColumnAlign::Left},
    {"EMISSION", 81, ColumnAlign::Centre}, {"POWER", 65, ColumnAlign::Right},
};

const ListColumn kEntryColumns[kEntryColumnCount] = {
    {"UTC", 45, ColumnAlign::Right}, // the broadcast time, said to be UTC
    {"Contens", 523, ColumnAlign::Left}, {"RPM / IOC", 81, ColumnAlign::Centre},
    {"valit", 54, ColumnAlign::Centre},  {"Map Resolution / Area", 300, ColumnAlign::Left},
};

template <typename... Args> QByteArray format(const char *pattern, Args... args)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, pattern, args...);
    return QByteArray(buffer);
}

// One corner, latitude first: "%d°%c,%d°%c" with degrees truncated and N/S, W/E letters.
QByteArray corner(std::int32_t lon, std::int32_t lat)
{
    const long long latDeg = std::llabs(lat) / 60;
    const long long lonDeg = std::llabs(lon) / 60;
    return format("%lld\xB0%c,%lld\xB0%c", latDeg, lat < 0 ? 'N' : 'S', lonDeg, lon < 0 ? 'W' : 'E');
}

// "1:%d Mil. " for a whole number of millions, else "1:%2.1f Mil. " of the scale times a
// single-precision 0.000001 (so 1,750,000 prints 1.7).
QByteArray scalePrefix(std::int32_t scale)
{
    if (scale == 0)
        return QByteArray();
    if (scale % 1000000 == 0)
        return format("1:%d Mil. ", scale / 1000000);
    const float factor = 0.000001f;
    return format("1:%2.1f Mil. ", double(scale) * double(factor));
}

} // namespace

const ListColumn &frqColumn(int column)
{
    return kFrqColumns[qBound(0, column, kFrqColumnCount - 1)];
}

const ListColumn &entryColumn(int column)
{
    return kEntryColumns[qBound(0, column, kEntryColumnCount - 1)];
}

QByteArray frqCellText(const FrqRecord &r, int column)
{
    switch (column) {
    case 0:
        return r.callSign();
    case 1:
        return format("%7.3f KHz", r.frequency() * 0.001);
    case 2:
        if (r.timeFrom() == 0 && r.timeTo() == 2400)
            return QByteArray("CONTINUE");
        return format("%04d - %04d  ", r.timeFrom(), r.timeTo()) + r.remark();
    case 3:
        return r.emission() == 5    ? QByteArray("FAX-F3C")
               : r.emission() == 15 ? QByteArray("FAX-B9W")
                                    : QByteArray("FAX");
    case 4:
        return r.power() == 0 ? QByteArray() : format("% 4.1f KW", r.power() * 0.001);
    default:
        return QByteArray();
    }
}

QByteArray entryCellText(const ListRecord &r, int column)
{
    switch (column) {
    case 0:
        return format("%04d", r.time());
    case 1:
        return r.contents();
    case 2:
        return format("%03d / %03d", r.rpm(), r.ioc());
    case 3:
        if (r.valid() == ListRecord::ValidNone)
            return QByteArray();
        if (r.valid() == ListRecord::ValidLatest)
            return QByteArray("LATEST");
        return format("%04d", r.valid());
    case 4:
        return areaCellText(r);
    default:
        return QByteArray();
    }
}

QByteArray areaCellText(const ListRecord &r)
{
    if (r.hasCorners()) {
        QByteArray corners;
        for (int k = 1; k <= 4; ++k) {
            if (k > 1)
                corners += " / ";
            corners += corner(r.lon(k), r.lat(k));
        }
        return scalePrefix(r.scale()) + corners;
    }
    if (r.areaText().isEmpty())
        return QByteArray();
    return scalePrefix(r.scale()) + r.areaText();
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

} // namespace orvane
