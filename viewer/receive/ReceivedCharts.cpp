#include "ReceivedCharts.h"

#include "PictureName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace orvane {

QList<ReceivedChart> listReceivedCharts(const QString &folder, const ChartTagReader &readTags)
{
    QList<ReceivedChart> charts;
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.png"), QStringLiteral("*.PNG")},
                                                          QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo &file : files) {
        ReceivedChart chart;
        chart.path = file.absoluteFilePath();
        const std::optional<PictureName> name = parsePictureName(file.fileName());
        const bool named = name.has_value();
        chart.tagged = readTags && readTags(chart.path, &chart);
        if (!chart.tagged && named) {
            chart.station = QString(name->station).replace(QLatin1Char('-'), QLatin1Char(' '));
            chart.contents = QString(name->contents).replace(QLatin1Char('-'), QLatin1Char(' '));
        }
        if (!chart.startUtc.isValid())
            chart.startUtc = named ? name->startUtc : file.lastModified().toUTC();
        if (chart.contents.isEmpty() && !named)
            chart.contents = file.completeBaseName();
        charts << chart;
    }
    std::stable_sort(charts.begin(), charts.end(), [](const ReceivedChart &a, const ReceivedChart &b) {
        return a.startUtc > b.startUtc;
    });
    return charts;
}

bool moveChartToTrash(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.exists()) {
        *error = QStringLiteral("%1 no longer exists").arg(QDir::toNativeSeparators(path));
        return false;
    }
    if (!file.moveToTrash()) {
        *error = QStringLiteral("cannot move %1 to the trash: %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    return true;
}

} // namespace orvane
