// The seven columns of the station list: titles, default widths and cell texts.
#pragma once

#include "FrameRecord.h"

#include <QByteArray>

namespace orvane {

enum class StationColumn : int {
    StationName,
    Country,
    Region,
    Position,
    LastUpdate,
    SendSchedule,
    WebSchedule,
    Count
};

inline constexpr int kStationColumnCount = int(StationColumn::Count);

const char *stationColumnTitle(int column);
int stationColumnDefaultWidth(int column);

// The region's name as the list shows it ("I    AFRICA"), empty outside 1..7.
QByteArray regionText(std::int32_t region);

// The cell text in Windows-1252 (the position's degree sign is byte 0xB0).
QByteArray stationCellText(const FrameRecord &record, int column);

} // namespace orvane
