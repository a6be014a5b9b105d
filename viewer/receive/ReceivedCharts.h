// The folder of received pictures as the gallery shows it (any PNG, ours or not), and removal
// to the desktop's trash.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

namespace orvane {

struct ReceivedChart {
    QString path;
    QString station;
    QString contents;
    QDateTime startUtc; // invalid when neither the tags nor the name give it
    QString frequency;
    int rpm = 0;
    int ioc = 0;
    bool incomplete = false;
    bool tagged = false; // the picture's own tags were read
};

// Fills a chart from a picture's tags; false when the file holds no readable picture tags.
using ChartTagReader = std::function<bool(const QString &path, ReceivedChart *chart)>;

// The PNG pictures of `folder`, newest first. Station, contents and time come from the tags
// when `readTags` reads them, else from the picture's name (PictureName.h).
QList<ReceivedChart> listReceivedCharts(const QString &folder, const ChartTagReader &readTags);

// Moves the picture to the trash; false with *error when it cannot (nothing is deleted then).
bool moveChartToTrash(const QString &path, QString *error);

} // namespace orvane
