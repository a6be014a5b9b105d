// List models of the schedule form: the current station's frequencies and schedule entries.
#pragma once

#include "FrameRecord.h"
#include "FrqRecord.h"
#include "ListRecord.h"

#include <QAbstractTableModel>
#include <vector>

namespace orvane {

// One row per frequency number of the station, in its order; a number outside the table shows
// an all-zero record.
class FrqListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    int fill(const FrameRecord &station, const FrqSet &frequencies);

private:
    std::vector<FrqRecord> m_rows;
};

// Row r shows schedule record firstEntry + r; the rows are read from the table when painted.
class EntryListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // More rows than this are never shown: a damaged station record must not freeze the list.
    static constexpr int MaxRows = 4096;

    explicit EntryListModel(const ListSet &entries, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    int fill(const FrameRecord &station);
    // The rows on the air `secondOfDay` seconds after midnight UTC (a broadcast runs until the
    // station's next, at most 20 minutes) are highlighted; -1 highlights none. Repaints only the
    // rows that change.
    void setOnAirAt(int secondOfDay);
    bool onAir(int row) const { return row >= 0 && row < int(m_onAir.size()) && m_onAir[std::size_t(row)]; }
    // The schedule record number shown at `row` (firstEntry + row), as a 64-bit sum.
    qint64 recordNumber(int row) const { return m_firstEntry + row; }
    ListRecord record(int row) const;

private:
    const ListSet &m_entries;
    qint64 m_firstEntry = 0;
    int m_rows = 0;
    int m_secondOfDay = -1;
    std::vector<bool> m_onAir;
};

} // namespace orvane
