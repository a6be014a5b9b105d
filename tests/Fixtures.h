// Small helpers the tests share: write a fixture file, build records by raw offsets.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>

namespace fixture {

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline void putI32(QByteArray &bytes, int offset, std::int32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = char((std::uint32_t(v) >> (8 * i)) & 0xFF);
}

inline void putText(QByteArray &bytes, int offset, const QByteArray &text)
{
    for (int i = 0; i < text.size(); ++i)
        bytes[offset + i] = text[i];
}

} // namespace fixture
