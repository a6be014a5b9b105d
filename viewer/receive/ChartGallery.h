// Received charts: the saved pictures as thumbnails with station, contents and time; open,
// show in the folder, delete to the trash.
#pragma once

#include "ReceivedCharts.h"

#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QHBoxLayout;
class QPushButton;

namespace orvane {

class ChartGallery : public QDialog {
    Q_OBJECT

public:
    explicit ChartGallery(QWidget *parent = nullptr);
    ~ChartGallery() override;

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
    // One more button acting on the selected chart's file (placing it on the map, exporting it),
    // enabled while a chart is selected.
    QPushButton *addChartButton(const QString &text, std::function<void(const QString &path)> act);

    // Every thumbnail of the last refresh is in its row.
    bool thumbnailsReady() const { return m_thumbnailsPending == 0; }

    // The text under a thumbnail: station, contents, time.
    static QString caption(const ReceivedChart &chart);
    // Reads a picture's tags for the listing.
    static bool readTags(const QString &path, ReceivedChart *chart);

signals:
    void thumbnailsLoaded();

private:
    struct ThumbnailWork {
        std::atomic<bool> cancelled{false};
    };
    void updateButtons();
    void loadThumbnails(const QStringList &paths);

    QList<ReceivedChart> m_charts;
    QLabel *m_folder;
    QListWidget *m_list;
    QPushButton *m_open;
    QPushButton *m_show;
    QPushButton *m_delete;
    QHBoxLayout *m_buttons;
    QList<QPushButton *> m_chartButtons;
    std::shared_ptr<ThumbnailWork> m_thumbnails;
    int m_thumbnailsPending = 0;
};

} // namespace orvane
