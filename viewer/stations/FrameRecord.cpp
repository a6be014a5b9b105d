#include "FrameRecord.h"

namespace orvane {

const RecordLayout &FrameRecord::layout()
{
    static const RecordLayout l{
        "station",
        Size,
        {
            {"number", NumberAt, 4, FieldKind::Int32},
            {"region", RegionAt, 4, FieldKind::Int32},
            {"areaCode", AreaCodeAt, 4, FieldKind::Int32},
            {"wmoIndex", WmoIndexAt, 4, FieldKind::Int32},
            {"longitude", LongitudeAt, 4, FieldKind::Int32},
            {"latitude", LatitudeAt, 4, FieldKind::Int32},
            {"regionName", RegionNameAt, RegionNameWidth, FieldKind::Text},
            {"country", CountryAt, CountryWidth, FieldKind::Text},
            {"stationName", StationNameAt, StationNameWidth, FieldKind::Text},
            {"frqCount", FrqCountAt, 4, FieldKind::Int32},
            {"frqRecords", FrqRecordsAt, 4 * MaxFrequencies, FieldKind::Int32Array},
            {"firstEntry", FirstEntryAt, 4, FieldKind::Int32},
            {"lastEntry", LastEntryAt, 4, FieldKind::Int32},
            {"webSchedule", WebScheduleAt, WebScheduleWidth, FieldKind::Text},
            {"updateMonth", UpdateMonthAt, 4, FieldKind::Int32},
            {"updateYear", UpdateYearAt, 4, FieldKind::Int32},
            {"scheduleRpm", ScheduleRpmAt, 4, FieldKind::Int32},
            {"scheduleIoc", ScheduleIocAt, 4, FieldKind::Int32},
            {"scheduleTime1", ScheduleTime1At, 4, FieldKind::Int32},
            {"scheduleTime2", ScheduleTime2At, 4, FieldKind::Int32},
            {"scheduleText", ScheduleTextAt, ScheduleTextWidth, FieldKind::Text},
            {"notes", NotesAt, NotesWidth, FieldKind::Text},
        },
    };
    return l;
}

} // namespace orvane
