// One station of the station file: 4608 bytes, little-endian, several fields unaligned.
// Positions are whole minutes of arc, longitude east positive, latitude SOUTH positive.
#pragma once

#include "FixedRecord.h"
#include "RecordLayout.h"

namespace orvane {

class FrameRecord : public FixedRecord<4608> {
public:
    enum Offset : int {
        NumberAt = 0,
        RegionAt = 4,
        AreaCodeAt = 8,
        WmoIndexAt = 12,
        LongitudeAt = 16,
        LatitudeAt = 20,
        RegionNameAt = 24,
        CountryAt = 76,
        StationNameAt = 128,
        FrqCountAt = 180,
        FrqRecordsAt = 184,
        FirstEntryAt = 248,
        LastEntryAt = 252,
        WebScheduleAt = 256,
        UpdateMonthAt = 386,
        UpdateYearAt = 390,
        ScheduleRpmAt = 394,
        ScheduleIocAt = 398,
        ScheduleTime1At = 402,
        ScheduleTime2At = 406,
        ScheduleTextAt = 410,
        NotesAt = 508,
    };
    enum Width : int {
        RegionNameWidth = 52,
        CountryWidth = 52,
        StationNameWidth = 52,
        WebScheduleWidth = 130,
        ScheduleTextWidth = 98,
        NotesWidth = 4100,
    };
    static constexpr int MaxFrequencies = 16;

    ORVANE_I32_FIELD(number, setNumber, NumberAt)
    ORVANE_I32_FIELD(region, setRegion, RegionAt)
    ORVANE_I32_FIELD(areaCode, setAreaCode, AreaCodeAt)
    ORVANE_I32_FIELD(wmoIndex, setWmoIndex, WmoIndexAt)
    ORVANE_I32_FIELD(longitude, setLongitude, LongitudeAt)
    ORVANE_I32_FIELD(latitude, setLatitude, LatitudeAt)
    ORVANE_TEXT_FIELD(regionName, setRegionName, RegionNameAt, RegionNameWidth)
    ORVANE_TEXT_FIELD(country, setCountry, CountryAt, CountryWidth)
    ORVANE_TEXT_FIELD(stationName, setStationName, StationNameAt, StationNameWidth)
    ORVANE_I32_FIELD(frqCount, setFrqCount, FrqCountAt)
    ORVANE_I32_FIELD(firstEntry, setFirstEntry, FirstEntryAt)
    ORVANE_I32_FIELD(lastEntry, setLastEntry, LastEntryAt)
    ORVANE_TEXT_FIELD(webSchedule, setWebSchedule, WebScheduleAt, WebScheduleWidth)
    ORVANE_I32_FIELD(updateMonth, setUpdateMonth, UpdateMonthAt)
    ORVANE_I32_FIELD(updateYear, setUpdateYear, UpdateYearAt)
    ORVANE_I32_FIELD(scheduleRpm, setScheduleRpm, ScheduleRpmAt)
    ORVANE_I32_FIELD(scheduleIoc, setScheduleIoc, ScheduleIocAt)
    ORVANE_I32_FIELD(scheduleTime1, setScheduleTime1, ScheduleTime1At)
    ORVANE_I32_FIELD(scheduleTime2, setScheduleTime2, ScheduleTime2At)
    ORVANE_TEXT_FIELD(scheduleText, setScheduleText, ScheduleTextAt, ScheduleTextWidth)
    ORVANE_TEXT_FIELD(notes, setNotes, NotesAt, NotesWidth)

    // Slot i of frqRecords, 0 <= i < 16; any other slot reads 0 and is never written.
    std::int32_t frqRecord(int i) const { return i >= 0 && i < MaxFrequencies ? i32(FrqRecordsAt + 4 * i) : 0; }
    void setFrqRecord(int i, std::int32_t v)
    {
        if (i >= 0 && i < MaxFrequencies)
            setI32(FrqRecordsAt + 4 * i, v);
    }
    // frqCount cut into 0..16, the number of slots that may be read.
    int usableFrqCount() const { return qBound(0, frqCount(), int(MaxFrequencies)); }

    static const RecordLayout &layout();
};

} // namespace orvane
