// The charts on the map as a table: shown or not (the user's choice, else the rule), station,
// contents, when received, when valid, the opacity of each (blank: that of all) and how it
// is placed. Reads and changes the map's chart layer; `changed` says when the map must be
// drawn again.
#pragma once

#include "MapChartLayer.h"

#include <QAbstractTableModel>
#include <QHash>

#include <functional>

namespace orvane {

class ChartListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        Shown,
        Station,
        Contents,
        Received,
        Valid,
        Opacity,
        PlacedBy,
        ColumnCount
    };
    enum Role {
        PathRole = Qt::UserRole + 1, // QString
        ByRuleRole,                  // bool: shown or hidden by the rule, not by the user
    };

    explicit ChartListModel(geo::MapChartLayer &layer, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // The layer's charts read again (after charts came or went, or the rule changed).
    void refresh();
    const geo::MapChartLayer::Chart *chartAt(int row) const;
    // Valid times by picture file, as the schedule gives them.
    void setValidTimes(const QHash<QString, QString> &valid);

    // The map must be drawn again.
    std::function<void()> changed;

private:
    geo::MapChartLayer &m_layer;
    QList<geo::MapChartLayer::Chart> m_charts;
    QHash<QString, QString> m_valid;
};

} // namespace orvane
