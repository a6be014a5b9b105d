#include "Profile.h"

#include "ViewState.h"

#include <QSettings>

#include <climits>

namespace orvane {
namespace {

QString settingsKey(const char *section, const char *key)
{
    return QLatin1String(section) + QLatin1Char('/') + QLatin1String(key);
}

} // namespace

int profileInt(const char *section, const char *key, int defaultValue)
{
    if (g_settingsPath.isEmpty())
        return defaultValue;
    QSettings settings(g_settingsPath, QSettings::IniFormat);
    const QVariant value = settings.value(settingsKey(section, key));
    bool ok = false;
    // Garbage reads as the default; a number beyond the int range saturates, so that callers
    // still see it as out of their range.
    const qlonglong number = value.toString().trimmed().toLongLong(&ok);
    return ok ? int(qBound(qlonglong(INT_MIN), number, qlonglong(INT_MAX))) : defaultValue;
}

void writeProfileInt(const char *section, const char *key, int value)
{
    if (g_settingsPath.isEmpty())
        return;
    QSettings settings(g_settingsPath, QSettings::IniFormat);
    settings.setValue(settingsKey(section, key), value);
}

} // namespace orvane
