// Received charts: the saved pictures as thumbnails with station, contents and time; open,
// show in the folder, delete to the trash.
#pragma once

#include "ReceivedCharts.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

namespace orvane {

class ChartGallery : public QDialog {
    Q_OBJECT

public:
    explicit ChartGallery(QWidget *parent = nullptr);

    // Lists the picture folder again.
    void refresh();
    const QList<ReceivedChart> &charts() const { return m_charts; }
    QListWidget *list() const { return m_list; }
    // The chart of a row, nullptr for none.
    const ReceivedChart *chartAt(int row) const;

    // Moves the selected chart to the trash; `ask` puts the question first.
    bool deleteSelected(bool ask = true);
    void openSelected();
    void showSelectedInFolder();

    // The text under a thumbnail: station, contents, time.
    static QString caption(const ReceivedChart &chart);
    // Reads a picture's tags for the listing.
    static bool readTags(const QString &path, ReceivedChart *chart);

private:
    void updateButtons();

    QList<ReceivedChart> m_charts;
    QLabel *m_folder;
    QListWidget *m_list;
    QPushButton *m_open;
    QPushButton *m_show;
    QPushButton *m_delete;
};

} // namespace orvane
