// "Charts on the map": the received charts the map holds, with the switch for all of them,
// which show when the user has not chosen (the newest of each product, none older than some
// hours), the opacity of all, and per chart shown or not, its opacity, its valid time and a
// "Go to" that moves the map to it.
#pragma once

#include "ChartListModel.h"

#include <QDialog>

class QCheckBox;
class QSlider;
class QSpinBox;
class QTableView;

namespace orvane {

class ChartListDialog : public QDialog {
    Q_OBJECT

public:
    ChartListDialog(geo::MapChartLayer &layer, QWidget *parent = nullptr);

    ChartListModel *model() const { return m_model; }
    QTableView *view() const { return m_view; }
    QCheckBox *enabledBox() const { return m_enabled; }
    QCheckBox *newestBox() const { return m_newest; }
    QSpinBox *ageBox() const { return m_age; }
    QSlider *opacitySlider() const { return m_opacity; }

    // The layer's charts read again.
    void refresh();
    // Goes to the selected chart; false when none is selected.
    bool goToSelected();

    // The layer changed in what it shows: draw the map again and keep the settings.
    std::function<void()> changed;
    // Move the map to the chart's area (degrees).
    std::function<void(const geo::GeoExtent &area)> goTo;
    // Remove the chart from the map (and from the list).
    std::function<void(const QString &path)> removeChart;

private:
    void ruleChanged();
    void tell();

    geo::MapChartLayer &m_layer;
    ChartListModel *m_model;
    QTableView *m_view;
    QCheckBox *m_enabled;
    QCheckBox *m_newest;
    QSpinBox *m_age;
    QSlider *m_opacity;
};

} // namespace orvane
