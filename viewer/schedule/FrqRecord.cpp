#include "FrqRecord.h"

namespace orvane {

const RecordLayout &FrqRecord::layout()
{
    static const RecordLayout l{
        "frequency",
        Size,
        {
            {"number", NumberAt, 4, FieldKind::Int32},
            {"station", StationAt, 4, FieldKind::Int32},
            {"frequency", FrequencyAt, 4, FieldKind::Int32},
            {"emission", EmissionAt, 4, FieldKind::Int32},
            {"power", PowerAt, 4, FieldKind::Int32},
            {"callSign", CallSignAt, CallSignWidth, FieldKind::Text},
            {"timeFrom", TimeFromAt, 4, FieldKind::Int32},
            {"timeTo", TimeToAt, 4, FieldKind::Int32},
            {"remark", RemarkAt, RemarkWidth, FieldKind::Text},
            {"reserved", ReservedAt, 2, FieldKind::UInt16},
        },
    };
    return l;
}

} // namespace orvane
