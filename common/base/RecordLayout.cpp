#include "RecordLayout.h"

#include <cstring>

namespace orvane {

const FieldSpec *RecordLayout::field(const char *fieldName) const
{
    for (const FieldSpec &f : fields)
        if (std::strcmp(f.name, fieldName) == 0)
            return &f;
    return nullptr;
}

bool RecordLayout::coversRecord() const
{
    int next = 0;
    for (const FieldSpec &f : fields) {
        if (f.offset != next || f.width <= 0)
            return false;
        next += f.width;
    }
    return next == size;
}

} // namespace orvane
