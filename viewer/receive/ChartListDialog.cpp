/*
 * Shows the map layer's charts in a table, with controls for the layer's switch, rule and opacity.
 * Each control writes to the layer at once and then calls tell(), which passes the news on through
 * the `changed` callback if one is set; edits in the table arrive there through the model's own
 * callback. Going to a chart and removing one are left to the goTo and removeChart callbacks.
 */
#include "ChartListDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

namespace orvane {

ChartListDialog::ChartListDialog(geo::MapChartLayer &layer, QWidget *parent)
    : QDialog(parent)
    , m_layer(layer)
    , m_model(new ChartListModel(layer, this))
    , m_view(new QTableView)
    , m_enabled(new QCheckBox(QStringLiteral("Show received charts on the map")))
    , m_newest(new QCheckBox(QStringLiteral("Only the newest of each chart")))
    , m_age(new QSpinBox)
    , m_opacity(new QSlider(Qt::Horizontal))
{
    setWindowTitle(QStringLiteral("Charts on the map"));
    // The controls take the layer's values before their signals are connected, so opening the
    // dialog neither writes to the layer nor reports a change.
    m_enabled->setChecked(layer.enabled());
    m_newest->setChecked(layer.rule().newestOfEachProduct);
    m_newest->setToolTip(QStringLiteral(
        "Of the charts of one station and contents, the last received; the others only when ticked below"));
    // Up to 8760 hours, a year of 365 days. The minimum, 0, is what shows as "no limit".
    m_age->setRange(0, 24 * 365);
    m_age->setSuffix(QStringLiteral(" hours"));
    m_age->setSpecialValueText(QStringLiteral("no limit"));
    m_age->setValue(layer.rule().maxAgeHours);
    m_opacity->setRange(0, 100);
    // Rounded, not cut: 0.29 * 100 comes to just under 29 in double arithmetic and would otherwise
    // show as 28.
    m_opacity->setValue(int(std::lround(layer.opacity() * 100)));

    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                            | QAbstractItemView::SelectedClicked);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->setAlternatingRowColors(true);
    m_view->setWordWrap(false);

    auto *options = new QHBoxLayout;
    options->addWidget(m_enabled);
    options->addWidget(m_newest);
    options->addWidget(new QLabel(QStringLiteral("hide those older than")));
    options->addWidget(m_age);
    options->addStretch();
    auto *opacityRow = new QHBoxLayout;
    opacityRow->addWidget(new QLabel(QStringLiteral("Opacity of all charts")));
    opacityRow->addWidget(m_opacity, 1);
    auto *percent = new QLabel;
    opacityRow->addWidget(percent);

    auto *goTo = new QPushButton(QStringLiteral("Go to"));
    auto *byRule = new QPushButton(QStringLiteral("As the rule says"));
    byRule->setToolTip(
        QStringLiteral("Forget your choice for the selected charts: the rule above shows or hides them"));
    auto *remove = new QPushButton(QStringLiteral("Remove from the map"));
    auto *close = new QPushButton(QStringLiteral("Close"));
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {goTo, byRule, remove})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(options);
    layout->addLayout(opacityRow);
    layout->addWidget(m_view, 1);
    layout->addLayout(buttons);

    // Gives paths, not indexes, so the loops below can change the layer and refresh the model
    // without holding on to rows that may move.
    const auto selectedPaths = [this] {
        QStringList paths;
        for (const QModelIndex &i : m_view->selectionModel()->selectedRows())
            paths << i.data(ChartListModel::PathRole).toString();
        return paths;
    };
    const auto updateButtons = [this, goTo, byRule, remove] {
        const int n = int(m_view->selectionModel()->selectedRows().size());
        goTo->setEnabled(n == 1);
        byRule->setEnabled(n >= 1);
        remove->setEnabled(n >= 1);
    };
    m_model->changed = [this] { tell(); };
    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) {
        m_layer.setEnabled(on);
        tell();
    });
    connect(m_newest, &QCheckBox::toggled, this, &ChartListDialog::ruleChanged);
    connect(m_age, &QSpinBox::valueChanged, this, &ChartListDialog::ruleChanged);
    connect(m_opacity, &QSlider::valueChanged, this, [this, percent](int value) {
        percent->setText(QStringLiteral("%1 %").arg(value));
        // The slider counts in percent, the layer from 0 to 1: 35 becomes 0.35. The model is
        // refreshed as well, so the table follows the new value.
        m_layer.setOpacity(value / 100.0);
        m_model->refresh();
        tell();
    });
    // The slider got its value before the connection above existed, so the first text is set by
    // hand.
    percent->setText(QStringLiteral("%1 %").arg(m_opacity->value()));
    connect(goTo, &QPushButton::clicked, this, &ChartListDialog::goToSelected);
    connect(m_view, &QTableView::doubleClicked, this, [this](const QModelIndex &i) {
        // A double click also opens an editor, so in the Opacity and Shown columns it is left to
        // the cell; elsewhere it goes to the chart.
        if (i.column() != ChartListModel::Opacity && i.column() != ChartListModel::Shown)
            goToSelected();
    });
    connect(byRule, &QPushButton::clicked, this, [this, selectedPaths] {
        // Auto takes back the user's own choice, and the rule decides again for this chart.
        for (const QString &path : selectedPaths())
            m_layer.setChoice(path, geo::MapChartLayer::Choice::Auto);
        m_model->refresh();
        tell();
    });
    connect(remove, &QPushButton::clicked, this, [this, selectedPaths] {
        for (const QString &path : selectedPaths())
            if (removeChart)
                removeChart(path);
        refresh();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, updateButtons);
    // A model reset empties the selection without selectionChanged, so without this the buttons
    // would stay enabled with nothing selected.
    connect(m_model, &QAbstractItemModel::modelReset, this, updateButtons);
    updateButtons();
    resize(900, 460);
    m_view->resizeColumnsToContents();
}

void ChartListDialog::refresh()
{
    // Column widths are fitted only when the table goes from empty to filled; later refreshes keep
    // the widths the user has set.
    const bool first = m_model->rowCount() == 0;
    m_model->refresh();
    if (first && m_model->rowCount() > 0)
        m_view->resizeColumnsToContents();
}

void ChartListDialog::ruleChanged()
{
    // Both values go in together, whichever control changed, because the layer takes the rule as a
    // whole.
    m_layer.setRule({m_newest->isChecked(), m_age->value()});
    m_model->refresh();
    tell();
}

void ChartListDialog::tell()
{
    if (changed)
        changed();
}

bool ChartListDialog::goToSelected()
{
    const QModelIndexList rows = m_view->selectionModel()->selectedRows();
    // The button is enabled for one row only, but a double click gets here without it, so the
    // number is checked again.
    if (rows.size() != 1)
        return false;
    const geo::MapChartLayer::Chart *c = m_layer.chart(rows.first().data(ChartListModel::PathRole).toString());
    // The layer may no longer have the chart. goTo is the callback here, not the constructor's
    // button of that name.
    if (!c || !goTo)
        return false;
    goTo(c->extent);
    return true;
}

} // namespace orvane
