// Integer settings in the viewer's settings file, by section and key. A missing file, section
// or key gives the default; a file that cannot be written loses the write silently.
#pragma once

namespace orvane {

int profileInt(const char *section, const char *key, int defaultValue);
void writeProfileInt(const char *section, const char *key, int value);

} // namespace orvane
