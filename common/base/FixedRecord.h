// A fixed-size record kept byte for byte as in its file, with typed access to its fields.
#pragma once

#include "ByteFields.h"

#include <array>
#include <cstdint>

namespace orvane {

template <int N> struct FixedRecord {
    static constexpr int Size = N;

    std::array<std::uint8_t, N> bytes{};

    std::int32_t i32(int offset) const { return readI32(bytes.data() + offset); }
    std::uint16_t u16(int offset) const { return readU16(bytes.data() + offset); }
    std::uint8_t u8(int offset) const { return bytes[offset]; }
    QByteArray text(int offset, int width) const { return readText(bytes.data() + offset, width); }
    bool terminated(int offset, int width) const { return textTerminated(bytes.data() + offset, width); }

    void setI32(int offset, std::int32_t value) { writeI32(bytes.data() + offset, value); }
    void setU16(int offset, std::uint16_t value) { writeU16(bytes.data() + offset, value); }
    void setU8(int offset, std::uint8_t value) { bytes[offset] = value; }
    void setText(int offset, int width, const QByteArray &value) { writeText(bytes.data() + offset, width, value); }

    bool isZero() const
    {
        for (std::uint8_t b : bytes)
            if (b)
                return false;
        return true;
    }
    friend bool operator==(const FixedRecord &a, const FixedRecord &b) { return a.bytes == b.bytes; }
    friend bool operator!=(const FixedRecord &a, const FixedRecord &b) { return a.bytes != b.bytes; }
};

} // namespace orvane

// Accessor pairs for the named fields of a record class derived from FixedRecord.
#define ORVANE_I32_FIELD(getter, setter, offset)                                                                       \
    std::int32_t getter() const                                                                                        \
    {                                                                                                                  \
        return i32(offset);                                                                                            \
    }                                                                                                                  \
    void setter(std::int32_t v)                                                                                        \
    {                                                                                                                  \
        setI32(offset, v);                                                                                             \
    }

#define ORVANE_TEXT_FIELD(getter, setter, offset, width)                                                               \
    QByteArray getter() const                                                                                          \
    {                                                                                                                  \
        return text(offset, width);                                                                                    \
    }                                                                                                                  \
    void setter(const QByteArray &v)                                                                                   \
    {                                                                                                                  \
        setText(offset, width, v);                                                                                     \
    }
