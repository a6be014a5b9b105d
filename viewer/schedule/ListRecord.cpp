#include "ListRecord.h"

#include <QStringList>

namespace orvane {

const RecordLayout &ListRecord::layout()
{
    static const RecordLayout l{
        "schedule",
        Size,
        {
            {"number", NumberAt, 4, FieldKind::Int32},
            {"station", StationAt, 4, FieldKind::Int32},
            {"kind", KindAt, 1, FieldKind::UInt8},
            {"areaClass", AreaClassAt, 1, FieldKind::Char},
            {"reserved", ReservedAt, 2, FieldKind::UInt16},
            {"rpm", RpmAt, 4, FieldKind::Int32},
            {"ioc", IocAt, 4, FieldKind::Int32},
            {"valid", ValidAt, 4, FieldKind::Int32},
            {"time", TimeAt, 4, FieldKind::Int32},
            {"scale", ScaleAt, 4, FieldKind::Int32},
            {"lon1", Lon1At, 4, FieldKind::Int32},
            {"lat1", Lat1At, 4, FieldKind::Int32},
            {"lon2", Lon2At, 4, FieldKind::Int32},
            {"lat2", Lat2At, 4, FieldKind::Int32},
            {"lon3", Lon3At, 4, FieldKind::Int32},
            {"lat3", Lat3At, 4, FieldKind::Int32},
            {"lon4", Lon4At, 4, FieldKind::Int32},
            {"lat4", Lat4At, 4, FieldKind::Int32},
            {"areaText", AreaTextAt, AreaTextWidth, FieldKind::Text},
            {"contents", ContentsAt, ContentsWidth, FieldKind::Text},
        },
    };
    return l;
}

QString chartCornersTag(const int c[8])
{
    bool any = false;
    for (int i = 0; i < 8; ++i)
        any = any || c[i] != 0;
    if (!any)
        return QString();
    static const char *const names[] = {"NW", "NE", "SE", "SW"};
    QStringList parts;
    for (int k = 0; k < 4; ++k)
        parts << QStringLiteral("%1 %2,%3")
                     .arg(QLatin1String(names[k]))
                     .arg(-c[2 * k + 1] / 60.0, 0, 'f', 3)
                     .arg(c[2 * k] / 60.0, 0, 'f', 3);
    return parts.join(QLatin1Char(' '));
}

QString ListRecord::cornersTag() const
{
    int c[8];
    for (int k = 1; k <= 4; ++k) {
        c[2 * (k - 1)] = lon(k);
        c[2 * (k - 1) + 1] = lat(k);
    }
    return chartCornersTag(c);
}

} // namespace orvane
