// The station table as a list model: one row per station in the table's row order. The model
// holds no texts; every cell is made from the record when asked.
#pragma once

#include "FrameSet.h"
#include "MapArea.h"

#include <QAbstractTableModel>

namespace orvane {

class StationListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Role {
        InsideAreaRole = Qt::UserRole + 1, // bool: the station lies inside the map area
    };

    explicit StationListModel(const FrameSet &stations, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void setMapArea(const MapArea &area); // emits dataChanged for InsideAreaRole
    bool insideMapArea(int row) const;
    void reload(); // after a load or a sort

private:
    const FrameSet &m_stations;
    MapArea m_mapArea;
};

} // namespace orvane
