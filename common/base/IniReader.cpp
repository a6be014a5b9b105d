#include "IniReader.h"

#include <QFile>

namespace orvane {

IniReader::IniReader(const QString &path)
    : m_settings(path, QSettings::IniFormat)
    , m_path(path)
{
}

QString IniReader::rawValue(const QString &section, const QString &key)
{
    if (!m_read) {
        m_read = true;
        QFile file(m_path);
        // A settings file is small; anything past 16 MB is not one.
        if (file.open(QIODevice::ReadOnly) && file.size() < (16 << 20))
            m_lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    }
    QString current;
    for (const QString &line : m_lines) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            current = t.mid(1, t.size() - 2);
            continue;
        }
        const qsizetype eq = t.indexOf(QLatin1Char('='));
        if (current == section && eq > 0 && QStringView(t).left(eq).trimmed() == key)
            return t.mid(eq + 1);
    }
    return QString();
}

QString IniReader::text(const QString &key, const QString &defaultValue)
{
    const QVariant v = m_settings.value(key, defaultValue);
    if (v.typeId() != QMetaType::QStringList)
        return v.toString().trimmed();
    const qsizetype slash = key.indexOf(QLatin1Char('/'));
    const QString raw = rawValue(key.left(slash), key.mid(slash + 1).replace(QLatin1Char('/'), QLatin1Char('\\')));
    // Quotes, escapes or a comment in it: QSettings' own reading, joined back.
    if (raw.isNull() || raw.contains(QLatin1Char('"')) || raw.contains(QLatin1Char('\\'))
        || raw.contains(QLatin1Char(';')))
        return v.toStringList().join(QStringLiteral(", ")).trimmed();
    return raw.trimmed();
}

std::optional<int> IniReader::number(const QString &key)
{
    bool ok = false;
    const int v = text(key).toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

int IniReader::bounded(const QString &key, int defaultValue, int low, int high)
{
    const std::optional<int> v = number(key);
    return v && *v >= low && *v <= high ? *v : defaultValue;
}

} // namespace orvane
