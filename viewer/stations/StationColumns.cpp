#include "StationColumns.h"

#include <cstdio>
#include <cstdlib>

namespace orvane {
namespace {

struct ColumnDef {
    const char *title;
    int width;
};

const ColumnDef kColumns[kStationColumnCount] = {
    {"StationName", 203}, {"Country", 140},       {"Region", 125},       {"Position", 74},
    {"LastUpdate", 58},   {"Send Schedule", 389}, {"Web Schedule", 315},
};

const char *const kRegions[7] = {
    "I    AFRICA",
    "II   ASIA",
    "III  SOUTH AMERICA",
    "IV  NORTH / CENTRAL AMERICA",
    "V   OCEAN BASIN / PACIFIC SOUTH-WEST",
    "VI  EUROPE",
    "VII ANTARCTICA",
};

// Degrees truncated toward zero with the hemisphere letter: "%d°%c".
QByteArray degrees(std::int32_t minutes, char positive, char negative)
{
    const std::int32_t q = minutes / 60;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d\xB0%c", q >= 0 ? q : -q, q >= 0 ? positive : negative);
    return QByteArray(buffer);
}

QByteArray format(const char *pattern, int a, int b = 0)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, a, b);
    return QByteArray(buffer);
}

} // namespace

const char *stationColumnTitle(int column)
{
    return column >= 0 && column < kStationColumnCount ? kColumns[column].title : "";
}

int stationColumnDefaultWidth(int column)
{
    return column >= 0 && column < kStationColumnCount ? kColumns[column].width : 0;
}

QByteArray regionText(std::int32_t region)
{
    return region >= 1 && region <= 7 ? QByteArray(kRegions[region - 1]) : QByteArray();
}

QByteArray stationCellText(const FrameRecord &r, int column)
{
    switch (StationColumn(column)) {
    case StationColumn::StationName:
        return r.stationName();
    case StationColumn::Country:
        return r.country();
    case StationColumn::Region:
        return regionText(r.region());
    case StationColumn::Position:
        // Latitude first; south is positive, so a quotient of 0 or more is 'S'.
        return degrees(r.latitude(), 'S', 'N') + " / " + degrees(r.longitude(), 'E', 'W');
    case StationColumn::LastUpdate:
        return format("%02d / %04d", r.updateMonth(), r.updateYear());
    case StationColumn::SendSchedule:
        if (r.scheduleTime1() == 0)
            return QByteArray(" ");
        if (r.scheduleTime2() != 0)
            return format("at  %04d  and  %04d  ", r.scheduleTime1(), r.scheduleTime2()) + r.scheduleText();
        return format("at  %04d  ", r.scheduleTime1()) + r.scheduleText();
    case StationColumn::WebSchedule:
        return r.webSchedule();
    case StationColumn::Count:
        break;
    }
    return QByteArray();
}

} // namespace orvane
