// The box over the station list: find a station by name, country or region, show only those on
// the air now or within a distance of my position, hide the ceased ones.
#pragma once

#include "StationFilter.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace orvane {

class StationFilterBar : public QWidget {
    Q_OBJECT

public:
    explicit StationFilterBar(QWidget *parent = nullptr);

    // The filter as the controls set it (without the on-air names and the position, the main
    // window's to fill in).
    StationFilter filter() const;
    // "12 of 57 stations", or why a distance does nothing.
    void setShown(int shown, int total, bool distanceWithoutPosition);

    QLineEdit *textBox() const { return m_text; }
    QCheckBox *onAirBox() const { return m_onAir; }
    QCheckBox *ceasedBox() const { return m_ceased; }
    QSpinBox *distanceBox() const { return m_distance; }
    QLabel *countLabel() const { return m_count; }

signals:
    void changed();

private:
    QLineEdit *m_text;
    QCheckBox *m_onAir;
    QCheckBox *m_ceased;
    QSpinBox *m_distance;
    QLabel *m_count;
};

} // namespace orvane
