#include "MakeFolders.h"

#include "PathNoCase.h"

#include <QDir>
#include <QFileInfo>

namespace orvane {

QString MakeFolders(const QString &path)
{
    const bool absolute = path.startsWith(QLatin1Char('/'));
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = absolute ? QStringLiteral("/") : QStringLiteral(".");
    for (const QString &part : parts) {
        current = resolveNoCase(current, part);
        if (!QFileInfo(current).isDir())
            QDir().mkdir(current);
    }
    if (!absolute)
        current = current.size() > 2 ? current.mid(2) : QString();
    return current;
}

} // namespace orvane
