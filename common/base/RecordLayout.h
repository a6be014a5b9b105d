// The field table of a record type: names, offsets and kinds, so that tools can read, write
// and check every field of a record without knowing its class.
#pragma once

#include <vector>

namespace orvane {

enum class FieldKind {
    Int32,      // signed 32-bit little-endian
    UInt16,     // unsigned 16-bit little-endian
    UInt8,      // one unsigned byte
    Char,       // one byte holding a letter, 0 for none
    Text,       // zero-terminated Windows-1252 text in `width` bytes
    Int32Array, // width / 4 signed 32-bit values
};

struct FieldSpec {
    const char *name;
    int offset;
    int width;
    FieldKind kind;
};

struct RecordLayout {
    const char *name;
    int size;
    std::vector<FieldSpec> fields;

    const FieldSpec *field(const char *fieldName) const;
    // True when the fields follow one another without gap or overlap and fill the record.
    bool coversRecord() const;
};

} // namespace orvane
