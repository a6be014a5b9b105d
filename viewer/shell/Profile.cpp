#include "Profile.h"

#include "ViewState.h"

#include <QSettings>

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
    const int number = value.toString().trimmed().toInt(&ok); // garbage reads as the default
    return ok ? number : defaultValue;
}

void writeProfileInt(const char *section, const char *key, int value)
{
    if (g_settingsPath.isEmpty())
        return;
    QSettings settings(g_settingsPath, QSettings::IniFormat);
    settings.setValue(settingsKey(section, key), value);
}

} // namespace orvane
