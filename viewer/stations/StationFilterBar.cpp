/*
 * Builds the controls over the station list and reads them back as a StationFilter. Each edit
 * emits changed without any values, so a listener calls filter() for the new state; setShown then
 * takes the resulting counts for the label.
 */
#include "StationFilterBar.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace orvane {

StationFilterBar::StationFilterBar(QWidget *parent)
    : QWidget(parent)
    , m_text(new QLineEdit(this))
    , m_onAir(new QCheckBox(tr("On the &air now"), this))
    , m_ceased(new QCheckBox(tr("&Hide ceased"), this))
    , m_distance(new QSpinBox(this))
    , m_count(new QLabel(this))
{
    m_text->setPlaceholderText(tr("Find a station: name, country or region"));
    m_text->setClearButtonEnabled(true);
    m_distance->setRange(0, 12000);
    m_distance->setSingleStep(100);
    m_distance->setSuffix(tr(" nm of me"));
    m_distance->setPrefix(tr("within "));
    // Shown at the minimum, 0, which stationPasses takes as no distance limit.
    m_distance->setSpecialValueText(tr("any distance"));
    auto *find = new QLabel(tr("&Find"), this);
    // Lets the label's Alt+F shortcut move the focus to the text box.
    find->setBuddy(m_text);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->addWidget(find, 0, 0);
    grid->addWidget(m_text, 0, 1, 1, 3);
    grid->addWidget(m_onAir, 1, 0, 1, 2);
    grid->addWidget(m_ceased, 1, 2);
    grid->addWidget(m_distance, 1, 3);
    grid->addWidget(m_count, 2, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    for (QCheckBox *box : {m_onAir, m_ceased})
        connect(box, &QCheckBox::toggled, this, &StationFilterBar::changed);
    connect(m_text, &QLineEdit::textChanged, this, &StationFilterBar::changed);
    connect(m_distance, &QSpinBox::valueChanged, this, &StationFilterBar::changed);
}

// With onAirOnly set and onAir still empty, stationPasses rejects every station, so the names must
// be filled in before the filter is used.
StationFilter StationFilterBar::filter() const
{
    StationFilter f;
    f.text = m_text->text();
    f.onAirOnly = m_onAir->isChecked();
    f.hideCeased = m_ceased->isChecked();
    f.withinMiles = m_distance->value();
    return f;
}

void StationFilterBar::setShown(int shown, int total, bool distanceWithoutPosition)
{
    // Equal counts take the short form: 57 of 57 gives "57 stations" and 0 of 0 "0 stations",
    // while 0 of 1 gives "0 of 1 stations".
    QString text = shown == total ? (total == 1 ? tr("1 station") : tr("%1 stations").arg(total))
                                  : tr("%1 of %2 stations").arg(shown).arg(total);
    if (distanceWithoutPosition)
        text += tr("; no position for the distance (View > My position)");
    m_count->setText(text);
}

} // namespace orvane
