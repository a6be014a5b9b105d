// Little-endian integers and zero-terminated texts inside fixed-size byte records.
// Every read is byte-wise, so fields at unaligned offsets need no care.
#pragma once

#include <QByteArray>

#include <cstdint>

namespace orvane {

inline std::int32_t readI32(const std::uint8_t *p)
{
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16
                                     | std::uint32_t(p[3]) << 24);
}

inline std::uint32_t readU32(const std::uint8_t *p)
{
    return static_cast<std::uint32_t>(readI32(p));
}

inline std::uint16_t readU16(const std::uint8_t *p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline std::int16_t readI16(const std::uint8_t *p)
{
    return static_cast<std::int16_t>(readU16(p));
}

inline void writeI32(std::uint8_t *p, std::int32_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

inline void writeU16(std::uint8_t *p, std::uint16_t value)
{
    p[0] = std::uint8_t(value);
    p[1] = std::uint8_t(value >> 8);
}

// The text of a field of `width` bytes: up to its first zero byte, or the whole field when it
// holds none (a damaged record must not make us read past the field).
QByteArray readText(const std::uint8_t *field, int width);

// True when the field holds its terminating zero byte.
bool textTerminated(const std::uint8_t *field, int width);

// Writes `text` zero-filled into the field; a text of `width` bytes or more is cut to width - 1
// so that the field keeps its terminator.
void writeText(std::uint8_t *field, int width, const QByteArray &text);

} // namespace orvane
