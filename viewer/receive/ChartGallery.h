// Received charts: the pictures of the folder as thumbnails with station, contents and time,
// from the folder's catalogue; filtered by station, date, placed or not and complete or not,
// sorted by time or station; one or several selected to open, show in the folder, delete to
// the trash, or hand to the buttons other features add (show on the map, export). Nothing is
// read on the interface thread; closed, the window goes with everything it held.
#pragma once

#include "GalleryModel.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class QListView;
class QPushButton;

namespace orvane {

class ChartGallery : public QDialog {
    Q_OBJECT

public:
    // Which selections a button acts on.
    enum class Acts {
        OnOne,     // exactly one chart selected
        OnSeveral, // one or more
    };

    // The folder shown (the picture folder when empty).
    explicit ChartGallery(QWidget *parent = nullptr, const QString &folder = QString());
    ~ChartGallery() override;

    // Reads the catalogue again, the folder looked at first.
    void refresh();
    GalleryModel *model() const { return m_model; }
    QListView *view() const { return m_view; }

    // The picture files selected, in the order shown.
    QStringList selectedPaths() const;
    // Selects the rows of these files (others unselected); false when none of them is shown.
    bool selectPaths(const QStringList &paths);

    // Moves the selected charts to the trash; `ask` puts the question first.
    bool deleteSelected(bool ask = true);
    void openSelected();
    void showSelectedInFolder();
    // One more button acting on the selected charts' files (placing on the map, exporting).
    QPushButton *addChartButton(const QString &text, Acts acts, std::function<void(const QStringList &paths)> act);

    // The filter's and the order's controls, for those who set them from outside.
    QComboBox *stationChoice() const { return m_station; }
    QComboBox *placedChoice() const { return m_placed; }
    QComboBox *completeChoice() const { return m_complete; }
    QComboBox *sortChoice() const { return m_sort; }
    QDateEdit *fromDate() const { return m_from; }
    QDateEdit *toDate() const { return m_to; }

signals:
    // Pictures this window moved to the trash.
    void chartsDeleted(const QStringList &paths);

private:
    void applyFilter();
    void rowsLoaded(bool final);
    void updateButtons();
    void updateStatus();

    GalleryModel *m_model;
    QLabel *m_folder;
    QLabel *m_status;
    QComboBox *m_station;
    QDateEdit *m_from;
    QDateEdit *m_to;
    QComboBox *m_placed;
    QComboBox *m_complete;
    QComboBox *m_sort;
    QListView *m_view;
    QPushButton *m_open;
    QPushButton *m_show;
    QPushButton *m_delete;
    QHBoxLayout *m_buttons;
    QList<QPair<QPushButton *, Acts>> m_chartButtons;
    QString m_progress;
};

} // namespace orvane
