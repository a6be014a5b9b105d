// Integer settings in the viewer's settings file, by section and key. A missing file, section
// or key gives the default; a file that cannot be written loses the write silently.
#pragma once

#include <QString>

namespace orvane {

int profileInt(const char *section, const char *key, int defaultValue);
void writeProfileInt(const char *section, const char *key, int value);

// Text settings (folders, device names) in the same file.
QString profileString(const char *section, const char *key, const QString &defaultValue);
void writeProfileString(const char *section, const char *key, const QString &value);

// Writes pending values to the file and closes it; the next call opens it afresh.
void closeProfile();

} // namespace orvane
