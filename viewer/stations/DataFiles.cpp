#include "DataFiles.h"

#include "PathNoCase.h"

namespace orvane {

QString dataFilePath(const QString &workDir, const char *fileName)
{
    return resolveNoCase(workDir, QStringLiteral("data/") + QLatin1String(fileName));
}

} // namespace orvane
