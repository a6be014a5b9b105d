// One transmitter frequency of a station: 94 bytes, packed, the two times unaligned.
#pragma once

#include "FixedRecord.h"
#include "RecordLayout.h"
#include "RecordTable.h"

namespace orvane {

class FrqRecord : public FixedRecord<94> {
public:
    enum Offset : int {
        NumberAt = 0,
        StationAt = 4,
        FrequencyAt = 8,
        EmissionAt = 12,
        PowerAt = 16,
        CallSignAt = 20,
        TimeFromAt = 30,
        TimeToAt = 34,
        RemarkAt = 38,
        ReservedAt = 92,
    };
    enum Width : int {
        CallSignWidth = 10,
        RemarkWidth = 54,
    };

    ORVANE_I32_FIELD(number, setNumber, NumberAt)
    ORVANE_I32_FIELD(station, setStation, StationAt)
    ORVANE_I32_FIELD(frequency, setFrequency, FrequencyAt) // hertz
    ORVANE_I32_FIELD(emission, setEmission, EmissionAt)
    ORVANE_I32_FIELD(power, setPower, PowerAt) // watts, 0 = not given
    ORVANE_TEXT_FIELD(callSign, setCallSign, CallSignAt, CallSignWidth)
    ORVANE_I32_FIELD(timeFrom, setTimeFrom, TimeFromAt) // HHMM
    ORVANE_I32_FIELD(timeTo, setTimeTo, TimeToAt)       // HHMM, 2400 = end of day
    ORVANE_TEXT_FIELD(remark, setRemark, RemarkAt, RemarkWidth)

    static const RecordLayout &layout();
};

using FrqSet = RecordTable<FrqRecord>;

} // namespace orvane
