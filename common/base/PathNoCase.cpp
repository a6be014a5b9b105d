#include "PathNoCase.h"

#include <QDir>
#include <QFileInfo>

namespace orvane {

QString resolveNoCase(const QString &base, const QString &relative)
{
    QString path = base;
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        QString next = path.endsWith(QLatin1Char('/')) ? path + part : path + QLatin1Char('/') + part;
        if (!QFileInfo::exists(next) && part != QLatin1String(".") && part != QLatin1String("..")) {
            const QStringList entries =
                QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
            for (const QString &entry : entries) {
                if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                    next = path.endsWith(QLatin1Char('/')) ? path + entry : path + QLatin1Char('/') + entry;
                    break;
                }
            }
        }
        path = next;
    }
    return path;
}

} // namespace orvane
