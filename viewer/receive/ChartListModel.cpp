/*
 * Answers a table view from a snapshot of the layer's charts, which fixes the chart each row
 * stands for, while data() looks the chart up in the layer again by its path. refresh() takes the
 * snapshot anew and has to be called when charts come or go, since nothing here watches the layer.
 * Edits pass through setData() straight to the layer and leave the snapshot as it was. The layer
 * is held by reference and must outlive the model.
 */
#include "ChartListModel.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace orvane {

ChartListModel::ChartListModel(geo::MapChartLayer &layer, QObject *parent)
    : QAbstractTableModel(parent)
    , m_layer(layer)
{
    refresh();
}

void ChartListModel::refresh()
{
    // A full reset, because rows may come, go or move: indexes held from before are invalid
    // afterwards, and a view loses its selection.
    beginResetModel();
    m_charts = m_layer.charts();
    endResetModel();
}

void ChartListModel::setValidTimes(const QHash<QString, QString> &valid)
{
    m_valid = valid;
    // With no rows there is no last index to name; the times are kept and used once rows arrive.
    if (!m_charts.isEmpty())
        emit dataChanged(index(0, Valid), index(int(m_charts.size()) - 1, Valid), {Qt::DisplayRole});
}

int ChartListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_charts.size());
}

int ChartListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

const geo::MapChartLayer::Chart *ChartListModel::chartAt(int row) const
{
    // The pointer leads into m_charts, so it holds only until the next refresh().
    return row >= 0 && row < m_charts.size() ? &m_charts[row] : nullptr;
}

QVariant ChartListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char *const titles[ColumnCount] = {"Show",  "Station",   "Contents", "Received (UTC)",
                                                    "Valid", "Opacity %", "Placed by"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(titles[section]) : QString();
}

Qt::ItemFlags ChartListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.column() == Shown)
        f |= Qt::ItemIsUserCheckable;
    if (index.column() == Opacity)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant ChartListModel::data(const QModelIndex &index, int role) const
{
    const geo::MapChartLayer::Chart *c = index.isValid() ? chartAt(index.row()) : nullptr;
    if (!c)
        return {};
    // The list shows the layer's state now, not the copy's.
    const geo::MapChartLayer::Chart *now = m_layer.chart(c->path);
    // A chart the layer has dropped since the last refresh() is answered from the copy, so its row
    // stays readable until the rows are read again.
    const geo::MapChartLayer::Chart &chart = now ? *now : *c;
    if (role == PathRole)
        return chart.path;
    if (role == ByRuleRole)
        return chart.choice == geo::MapChartLayer::Choice::Auto;
    if (role == Qt::CheckStateRole && index.column() == Shown)
        return m_layer.isShown(chart) ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::ToolTipRole)
        return QDir::toNativeSeparators(chart.path) + QLatin1Char('\n') + chart.placement.note;
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (index.column()) {
    case Shown:
        return chart.choice == geo::MapChartLayer::Choice::Auto ? QStringLiteral("by the rule")
                                                                : QStringLiteral("chosen");
    case Station:
        return chart.station.isEmpty() ? QFileInfo(chart.path).completeBaseName() : chart.station;
    case Contents:
        return chart.contents;
    case Received:
        return chart.startUtc.isValid() ? chart.startUtc.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                                        : QString();
    case Valid:
        return m_valid.value(chart.path);
    case Opacity:
        // The editor gets a number from opacityOf() even where the cell is blank because the
        // chart's own opacity is below 0. Rounding matters: 0.29 * 100 comes out just under 29 and
        // would be cut to 28.
        if (role == Qt::EditRole)
            return int(std::lround(m_layer.opacityOf(chart) * 100));
        return chart.opacity < 0 ? QString() : QString::number(std::lround(chart.opacity * 100));
    case PlacedBy:
        // Manual placement is tested first, so it wins when both flags are set.
        return chart.placement.manual      ? QStringLiteral("grid points")
               : chart.placement.automatic ? QStringLiteral("coastlines")
                                           : QStringLiteral("corners");
    default:
        return {};
    }
}

bool ChartListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const geo::MapChartLayer::Chart *c = index.isValid() ? chartAt(index.row()) : nullptr;
    if (!c)
        return false;
    bool done = false;
    // A blank opacity becomes -1, the value below 0 that data() shows as blank again; "40" becomes
    // 0.4.
    if (index.column() == Shown && role == Qt::CheckStateRole)
        done = m_layer.setShown(c->path, value.toInt() == Qt::Checked);
    else if (index.column() == Opacity && role == Qt::EditRole)
        done = m_layer.setChartOpacity(c->path, value.toString().trimmed().isEmpty() ? -1.0 : value.toDouble() / 100.0);
    if (!done)
        return false;
    // Choosing one chart may change which others of its product the rule shows.
    emit dataChanged(this->index(0, 0), this->index(rowCount() - 1, ColumnCount - 1));
    // Called after the views were told, and only when the layer accepted the edit.
    if (changed)
        changed();
    return true;
}

} // namespace orvane
