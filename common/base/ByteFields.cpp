#include "ByteFields.h"

#include <cstring>

namespace orvane {

QByteArray readText(const std::uint8_t *field, int width)
{
    const void *zero = std::memchr(field, 0, static_cast<size_t>(width));
    const int length = zero ? int(static_cast<const std::uint8_t *>(zero) - field) : width;
    return QByteArray(reinterpret_cast<const char *>(field), length);
}

bool textTerminated(const std::uint8_t *field, int width)
{
    return std::memchr(field, 0, static_cast<size_t>(width)) != nullptr;
}

void writeText(std::uint8_t *field, int width, const QByteArray &text)
{
    std::memset(field, 0, static_cast<size_t>(width));
    const int length = qMin<int>(text.size(), width - 1);
    if (length > 0)
        std::memcpy(field, text.constData(), static_cast<size_t>(length));
}

} // namespace orvane
