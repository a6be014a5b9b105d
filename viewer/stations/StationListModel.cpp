#include "StationListModel.h"

#include "Cp1252.h"
#include "StationColumns.h"

namespace orvane {

StationListModel::StationListModel(const FrameSet &stations, QObject *parent)
    : QAbstractTableModel(parent)
    , m_stations(stations)
{
}

int StationListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_stations.Count();
}

int StationListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kStationColumnCount;
}

QVariant StationListModel::data(const QModelIndex &index, int role) const
{
    const FrameRecord *record = m_stations.recordAtRow(index.row());
    if (!record)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return fromCp1252(stationCellText(*record, index.column()));
    case InsideAreaRole:
        return m_mapArea.contains(record->longitude(), record->latitude());
    default:
        return QVariant();
    }
}

QVariant StationListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(stationColumnTitle(section));
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return QVariant();
}

void StationListModel::setMapArea(const MapArea &area)
{
    m_mapArea = area;
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {InsideAreaRole});
}

bool StationListModel::insideMapArea(int row) const
{
    const FrameRecord *record = m_stations.recordAtRow(row);
    return record && m_mapArea.contains(record->longitude(), record->latitude());
}

void StationListModel::reload()
{
    beginResetModel();
    endResetModel();
}

} // namespace orvane
