#include "ReceivedCharts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

namespace orvane {

QString defaultPictureFolder()
{
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty())
        pictures = QDir::homePath() + QStringLiteral("/Pictures");
    return pictures + QStringLiteral("/Radiofax");
}

bool chartFromFileName(const QString &fileName, ReceivedChart *chart)
{
    // 20261215T0233Z_BOSTON-MASSACHUSETTS_PRELIMINARY-SURFACE-ANALYSIS_2.png
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{8}T\\d{4})Z(?:_([^_]*))?(?:_([^_]*?))?(?:_\\d+)?\\.png$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(fileName);
    if (!m.hasMatch())
        return false;
    QDateTime time = QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMdd'T'HHmm"));
    if (!time.isValid())
        return false;
    time.setTimeSpec(Qt::UTC);
    chart->startUtc = time;
    chart->station = m.captured(2).replace(QLatin1Char('-'), QLatin1Char(' '));
    chart->contents = m.captured(3).replace(QLatin1Char('-'), QLatin1Char(' '));
    return true;
}

QList<ReceivedChart> listReceivedCharts(const QString &folder, const ChartTagReader &readTags)
{
    QList<ReceivedChart> charts;
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.png"), QStringLiteral("*.PNG")},
                                                          QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo &file : files) {
        ReceivedChart chart;
        chart.path = file.absoluteFilePath();
        ReceivedChart fromName;
        const bool named = chartFromFileName(file.fileName(), &fromName);
        chart.tagged = readTags && readTags(chart.path, &chart);
        if (!chart.tagged && named) {
            chart.station = fromName.station;
            chart.contents = fromName.contents;
        }
        if (!chart.startUtc.isValid())
            chart.startUtc = named ? fromName.startUtc : file.lastModified().toUTC();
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
