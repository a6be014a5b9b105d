#include "PlanOutput.h"

#include "Cp1252.h"
#include "FrequencyText.h"
#include "ScheduleColumns.h"

#include <libical/ical.h>

#include <QStringList>

namespace orvane {
namespace {

const ListRecord &entryOf(const ScheduleFiles &data, const Broadcast &b)
{
    return *data.entries.at(b.entry);
}

const FrameRecord &stationOf(const ScheduleFiles &data, const Broadcast &b)
{
    return *data.stations.at(b.station);
}

QString validText(const ListRecord &e)
{
    const QString v = QString::fromLatin1(entryCellText(e, 3));
    return v.isEmpty() ? QStringLiteral("-") : v;
}

QString stationName(const ScheduleFiles &data, const Broadcast &b)
{
    QString name = fromCp1252(stationOf(data, b).stationName());
    if (b.status == StationStatus::Uncertain)
        name += QStringLiteral(" (status uncertain)");
    return name;
}

QString pointsText(const Broadcast &b, int routeSize)
{
    if (routeSize <= 1)
        return QString();
    QStringList points;
    for (int p : b.coveredPoints)
        points << QString::number(p + 1);
    return points.join(QLatin1Char(' '));
}

QString csvField(QString s)
{
    if (s.contains(QLatin1Char(',')) || s.contains(QLatin1Char('"')) || s.contains(QLatin1Char('\n')))
        s = QLatin1Char('"') + s.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
    return s;
}

} // namespace

QString countdown(const QDateTime &from, const QDateTime &when)
{
    const qint64 minutes = from.secsTo(when) / 60;
    return QStringLiteral("in %1h%2m").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString broadcastTitle(const ScheduleFiles &data, const Broadcast &b)
{
    return stationName(data, b) + QStringLiteral(": ") + fromCp1252(entryOf(data, b).contents());
}

QString frequencyList(const Broadcast &b)
{
    QStringList parts;
    for (const OnAirFrequency &f : b.frequencies)
        parts << frequencyLine(f);
    return parts.isEmpty() ? QStringLiteral("none on the air at this time") : parts.join(QStringLiteral(", "));
}

QString formatPlanText(const ScheduleFiles &data, const PlanRequest &request, const Plan &plan)
{
    QString out;
    const QString where = request.route.size() == 1 ? formatPosition(request.route.first())
                                                    : QStringLiteral("a route of %1 points").arg(request.route.size());
    out +=
        QStringLiteral("Charts covering %1, %2 to %3 UTC (%4 h)\n")
            .arg(
                where, request.from.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                request.from.toUTC().addSecs(qint64(request.hours) * 3600).toString(QStringLiteral("yyyy-MM-dd HH:mm")))
            .arg(request.hours);
    for (const Broadcast &b : plan.covering) {
        const ListRecord &e = entryOf(data, b);
        out += QStringLiteral("\n%1Z  %2  %3\n")
                   .arg(b.when.toString(QStringLiteral("yyyy-MM-dd HH:mm")), countdown(request.from, b.when),
                        broadcastTitle(data, b));
        QString details = QStringLiteral("valid %1").arg(validText(e));
        const QString area = fromCp1252(areaCellText(e));
        if (!area.isEmpty())
            details += QStringLiteral(", ") + area;
        details += QStringLiteral(", RPM/IOC %1/%2").arg(e.rpm()).arg(e.ioc());
        out += QStringLiteral("    %1\n    %2\n").arg(details, frequencyList(b));
        const QString points = pointsText(b, int(request.route.size()));
        if (!points.isEmpty())
            out += QStringLiteral("    covers route points %1\n").arg(points);
    }
    if (!plan.notGivenAsCorners.isEmpty()) {
        out += QStringLiteral("\nArea not given as corners (stations within %1 nm; judge the chart yourself):\n")
                   .arg(kNearbyMiles);
        for (const Broadcast &b : plan.notGivenAsCorners) {
            const QString area = fromCp1252(entryOf(data, b).areaText());
            out += QStringLiteral("%1Z  %2  %3  [%4]\n")
                       .arg(b.when.toString(QStringLiteral("yyyy-MM-dd HH:mm")), countdown(request.from, b.when),
                            broadcastTitle(data, b), area.isEmpty() ? QStringLiteral("no area given") : area);
        }
    }
    return out;
}

QByteArray formatPlanCsv(const ScheduleFiles &data, const PlanRequest &request, const Plan &plan)
{
    QStringList lines;
    lines << QStringLiteral(
        "utc,minutes_from_start,station,status,contents,valid,scale_area,rpm,ioc,frequencies,route_points,area_given");
    auto add = [&](const Broadcast &b, bool placed) {
        const ListRecord &e = entryOf(data, b);
        QStringList f;
        f << b.when.toString(QStringLiteral("yyyy-MM-ddTHH:mmZ")) << QString::number(request.from.secsTo(b.when) / 60)
          << csvField(fromCp1252(stationOf(data, b).stationName()))
          << (b.status == StationStatus::Uncertain ? QStringLiteral("uncertain") : QStringLiteral("on air"))
          << csvField(fromCp1252(e.contents())) << validText(e) << csvField(fromCp1252(areaCellText(e)))
          << QString::number(e.rpm()) << QString::number(e.ioc()) << csvField(frequencyList(b))
          << csvField(pointsText(b, int(request.route.size())))
          << (placed ? QStringLiteral("yes") : QStringLiteral("no"));
        lines << f.join(QLatin1Char(','));
    };
    for (const Broadcast &b : plan.covering)
        add(b, true);
    for (const Broadcast &b : plan.notGivenAsCorners)
        add(b, false);
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

QByteArray formatPlanIcs(const ScheduleFiles &data, const Plan &plan, int alarmMinutes)
{
    icalcomponent *calendar = icalcomponent_new_vcalendar();
    icalcomponent_add_property(calendar, icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar, icalproperty_new_prodid("-//Tarvik//Orvane watch planner//EN"));
    const icaltimetype now =
        icaltime_from_timet_with_zone(QDateTime::currentSecsSinceEpoch(), 0, icaltimezone_get_utc_timezone());
    for (const Broadcast &b : plan.covering) {
        const ListRecord &e = entryOf(data, b);
        icalcomponent *event = icalcomponent_new_vevent();
        const QByteArray uid = QStringLiteral("%1-%2-%3@orvane.tarvik.example")
                                   .arg(b.when.toString(QStringLiteral("yyyyMMddTHHmmZ")))
                                   .arg(b.station)
                                   .arg(b.entry)
                                   .toUtf8();
        icalcomponent_add_property(event, icalproperty_new_uid(uid.constData()));
        icalcomponent_add_property(event, icalproperty_new_dtstamp(now));
        const icaltimetype start =
            icaltime_from_timet_with_zone(b.when.toSecsSinceEpoch(), 0, icaltimezone_get_utc_timezone());
        icalcomponent_add_property(event, icalproperty_new_dtstart(start));
        icalcomponent_add_property(event, icalproperty_new_duration(icaldurationtype_from_int(15 * 60)));
        const QByteArray summary = broadcastTitle(data, b).toUtf8();
        icalcomponent_add_property(event, icalproperty_new_summary(summary.constData()));
        const QByteArray description = (QStringLiteral("Valid %1. %2. RPM/IOC %3/%4. Frequencies: %5.")
                                            .arg(validText(e), fromCp1252(areaCellText(e)))
                                            .arg(e.rpm())
                                            .arg(e.ioc())
                                            .arg(frequencyList(b)))
                                           .toUtf8();
        icalcomponent_add_property(event, icalproperty_new_description(description.constData()));

        icalcomponent *alarm = icalcomponent_new_valarm();
        icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
        icaltriggertype trigger;
        trigger.time = icaltime_null_time();
        trigger.duration = icaldurationtype_from_int(-60 * alarmMinutes);
        icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
        icalcomponent_add_property(alarm, icalproperty_new_description(summary.constData()));
        icalcomponent_add_component(event, alarm);
        icalcomponent_add_component(calendar, event);
    }
    char *text = icalcomponent_as_ical_string_r(calendar);
    const QByteArray ics(text);
    icalmemory_free_buffer(text);
    icalcomponent_free(calendar);
    return ics;
}

} // namespace orvane
