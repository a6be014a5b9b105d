#include "Profile.h"

#include "ViewState.h"

#include <QDir>
#include <QSettings>

#include <climits>
#include <memory>

namespace orvane {
namespace {

// One open settings file for the run: read once, written back once when the panes are gone.
std::unique_ptr<QSettings> &settingsFile()
{
    static std::unique_ptr<QSettings> settings;
    return settings;
}

QSettings *settings()
{
    if (g_settingsPath.isEmpty())
        return nullptr;
    std::unique_ptr<QSettings> &s = settingsFile();
    // QSettings reports its path cleaned ("//ORVANE.INI" when started from "/" becomes
    // "/ORVANE.INI"): compared raw, the file would be re-read on every call.
    if (!s || QDir::cleanPath(s->fileName()) != QDir::cleanPath(g_settingsPath))
        s = std::make_unique<QSettings>(g_settingsPath, QSettings::IniFormat);
    return s.get();
}

QString settingsKey(const char *section, const char *key)
{
    return QLatin1String(section) + QLatin1Char('/') + QLatin1String(key);
}

} // namespace

int profileInt(const char *section, const char *key, int defaultValue)
{
    QSettings *s = settings();
    if (!s)
        return defaultValue;
    const QVariant value = s->value(settingsKey(section, key));
    bool ok = false;
    // Garbage reads as the default; a number beyond the int range saturates, so that callers
    // still see it as out of their range.
    const qlonglong number = value.toString().trimmed().toLongLong(&ok);
    return ok ? int(qBound(qlonglong(INT_MIN), number, qlonglong(INT_MAX))) : defaultValue;
}

void writeProfileInt(const char *section, const char *key, int value)
{
    if (QSettings *s = settings())
        s->setValue(settingsKey(section, key), value);
}

QString profileString(const char *section, const char *key, const QString &defaultValue)
{
    QSettings *s = settings();
    return s ? s->value(settingsKey(section, key), defaultValue).toString() : defaultValue;
}

void writeProfileString(const char *section, const char *key, const QString &value)
{
    if (QSettings *s = settings())
        s->setValue(settingsKey(section, key), value);
}

void closeProfile()
{
    settingsFile().reset(); // writes what changed; a file that cannot be written loses it silently
}

} // namespace orvane
