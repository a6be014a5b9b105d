#include "ScheduleModels.h"

#include "Cp1252.h"
#include "ScheduleColumns.h"

namespace orvane {
namespace {

QVariant alignmentOf(const ListColumn &column)
{
    switch (column.align) {
    case ColumnAlign::Right: return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    case ColumnAlign::Centre: return QVariant::fromValue(Qt::Alignment(Qt::AlignHCenter | Qt::AlignVCenter));
    case ColumnAlign::Left: break;
    }
    return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
}

} // namespace

int FrqListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int FrqListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kFrqColumnCount;
}

QVariant FrqListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    if (role == Qt::DisplayRole)
        return fromCp1252(frqCellText(m_rows[size_t(index.row())], index.column()));
    if (role == Qt::TextAlignmentRole)
        return alignmentOf(frqColumn(index.column()));
    return QVariant();
}

QVariant FrqListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(frqColumn(section).title);
    if (role == Qt::TextAlignmentRole)
        return alignmentOf(frqColumn(section));
    return QVariant();
}

int FrqListModel::fill(const FrameRecord &station, const FrqSet &frequencies)
{
    beginResetModel();
    m_rows.clear();
    for (int i = 0; i < station.usableFrqCount(); ++i) { // never beyond the 16 slots
        FrqRecord record;
        frequencies.Fetch(record, station.frqRecord(i));
        m_rows.push_back(record);
    }
    endResetModel();
    return rowCount();
}

EntryListModel::EntryListModel(const ListSet &entries, QObject *parent)
    : QAbstractTableModel(parent)
    , m_entries(entries)
{
}

int EntryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int EntryListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kEntryColumnCount;
}

ListRecord EntryListModel::record(int row) const
{
    ListRecord r;
    const qint64 n = recordNumber(row);
    if (row >= 0 && n >= 0 && n < m_entries.Count())
        m_entries.Fetch(r, int(n));
    return r;
}

QVariant EntryListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows)
        return QVariant();
    if (role == Qt::DisplayRole)
        return fromCp1252(entryCellText(record(index.row()), index.column()));
    if (role == Qt::TextAlignmentRole)
        return alignmentOf(entryColumn(index.column()));
    return QVariant();
}

QVariant EntryListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(entryColumn(section).title);
    if (role == Qt::TextAlignmentRole)
        return alignmentOf(entryColumn(section));
    return QVariant();
}

int EntryListModel::fill(const FrameRecord &station)
{
    beginResetModel();
    m_firstEntry = station.firstEntry();
    const qint64 last = station.lastEntry();
    m_rows = m_firstEntry > last ? 0 : int(qMin<qint64>(last - m_firstEntry + 1, MaxRows));
    endResetModel();
    return m_rows;
}

} // namespace orvane
