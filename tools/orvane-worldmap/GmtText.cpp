#include "GmtText.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace orvane::mapgen {

bool readGmtSegments(const QString &path, std::vector<GeoChain> &segments, QString &error)
{
    segments.clear();
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path.toLocal8Bit().constData(), "r"),
                                                          &std::fclose);
    if (!file) {
        error = QStringLiteral("%1: cannot read").arg(path);
        return false;
    }
    GeoChain current;
    auto flush = [&] {
        if (current.size() >= 2)
            segments.push_back(std::move(current));
        current.clear();
    };
    char line[512];
    int lineNo = 0;
    while (std::fgets(line, sizeof line, file.get())) {
        ++lineNo;
        if (line[0] == '>') {
            flush();
            continue;
        }
        if (line[0] == '#' || line[0] == '\n' || line[0] == '\0')
            continue;
        char *end = nullptr;
        double lon = std::strtod(line, &end);
        char *afterLon = end;
        const double lat = std::strtod(afterLon, &end);
        if (end == afterLon || afterLon == line) {
            error = QStringLiteral("%1:%2: \"lon lat\" expected").arg(path).arg(lineNo);
            return false;
        }
        if (lon > 180.0)
            lon -= 360.0;
        current.push_back({lon, lat});
    }
    flush();
    return true;
}

} // namespace orvane::mapgen
