#include "ScheduleModels.h"

#include "Cp1252.h"
#include "DisplayPalette.h"
#include "NowNext.h"
#include "ScheduleColumns.h"

#include <QBrush>
#include <QFont>

namespace orvane {
namespace {

QVariant alignmentOf(const ListColumn &column)
{
    switch (column.align) {
    case ColumnAlign::Right:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    case ColumnAlign::Centre:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignHCenter | Qt::AlignVCenter));
    case ColumnAlign::Left:
        break;
    }
    return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
}

// The band of a broadcast on the air now: amber, apart from the list's blues and the selection.
QColor onAirBackground()
{
    return QColor(255, 226, 140);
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
    if (onAir(index.row())) {
        if (role == Qt::BackgroundRole)
            return QBrush(shadeUiColour(onAirBackground(), g_displayPalette));
        if (role == Qt::FontRole) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        if (role == Qt::ToolTipRole)
            return QStringLiteral("On the air now");
    }
    return QVariant();
}

void EntryListModel::setOnAirAt(int secondOfDay)
{
    m_secondOfDay = secondOfDay;
    QList<int> times;
    for (int r = 0; r < m_rows; ++r)
        times << record(r).time();
    std::vector<bool> now(std::size_t(m_rows), false);
    for (int r = 0; r < m_rows && secondOfDay >= 0; ++r)
        now[std::size_t(r)] = broadcastOnAir(times, times[r], secondOfDay);
    for (int r = 0; r < m_rows; ++r)
        if (r >= int(m_onAir.size()) || now[std::size_t(r)] != m_onAir[std::size_t(r)]) {
            m_onAir = now;
            Q_EMIT dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1), {Qt::BackgroundRole, Qt::FontRole});
            return;
        }
    m_onAir = now;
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
    m_onAir.clear();
    endResetModel();
    setOnAirAt(m_secondOfDay);
    return m_rows;
}

} // namespace orvane
