#include "ReceivedCharts.h"

#include "PictureCatalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace orvane {

bool moveChartToTrash(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.exists()) {
        *error = QStringLiteral("%1 no longer exists").arg(QDir::toNativeSeparators(path));
        return false;
    }
    const qint64 stamp = PictureCatalogue::folderStamp(QFileInfo(path).absolutePath());
    if (!file.moveToTrash()) {
        *error =
            QStringLiteral("cannot move %1 to the trash: %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    catalogueNoteRemoved(path, stamp);
    return true;
}

} // namespace orvane
