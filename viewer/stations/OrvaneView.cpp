#include "OrvaneView.h"

#include "CommandIds.h"
#include "Cp1252.h"
#include "DataFiles.h"
#include "Profile.h"
#include "StationColumns.h"
#include "StationRowDelegate.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScrollBar>

namespace orvane {
namespace {

const char *const kColumnSection = "SCHFRAMECOL";
const char *const kListSection = "SCHFRAMELIST";

QByteArray columnKey(int column)
{
    return QByteArray("C") + QByteArray::number(column).rightJustified(2, '0');
}

class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

} // namespace

OrvaneView::OrvaneView(QWidget *parent)
    : OrvaneViewEx(parent)
    , m_model(new StationListModel(m_stations, this))
    , m_delegate(new StationRowDelegate(this))
{
    // Set before the model arrives: left at its default, the header measures the widest glyph
    // of its font, which costs more than the whole list's first paint.
    header()->setMinimumSectionSize(0);
    setModel(m_model);
    setItemDelegate(m_delegate);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    header()->setSectionsClickable(true);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (column >= 0 && column <= 2) // name, country, region; the others do not sort
            sortCommand(column);
    });
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &index) { ChooseStation(index.row()); });
}

OrvaneView::~OrvaneView()
{
    if (g_stationList != static_cast<StationListPane *>(this))
        return; // never set up: nothing to save
    for (int column = 0; column < kStationColumnCount; ++column)
        writeProfileInt(kColumnSection, columnKey(column).constData(), header()->sectionSize(column));
    m_model->blockSignals(true);
    m_stations.Clear();
    writeProfileInt(kListSection, "schframesort", g_stationSort);
    writeProfileInt(kListSection, "schframesel", g_stationRow);
    g_stationList = nullptr; // the pane is gone; nothing may call it any more
}

void OrvaneView::OnInitialUpdate()
{
    g_stationList = this;
    header()->setFont(g_headerFont);
    for (int column = 0; column < kStationColumnCount; ++column) {
        const int width = profileInt(kColumnSection, columnKey(column).constData(), stationColumnDefaultWidth(column));
        // The header ignores a width beyond its limit and would keep its own 100 pixels.
        header()->resizeSection(column, width > header()->maximumSectionSize() ? stationColumnDefaultWidth(column)
                                                                               : qMax(0, width));
    }
    g_stationSort = profileInt(kListSection, "schframesort", 0);
    g_stationRow = profileInt(kListSection, "schframesel", 0);
    if (g_stationSort < 0 || g_stationSort > 3)
        g_stationSort = SortByRegion;

    m_stations.Load(dataFilePath(g_workDir, kStationFileName), SortByRegion);
    WaitCursor wait;
    if (g_stationSort != SortByRegion)
        m_stations.Sort(g_stationSort, -1);
    m_model->reload();
    m_model->setMapArea(g_mapArea);
    applyFilter();
    SelectRow(g_stationRow);
}

void OrvaneView::setOnAirStations(const QSet<QString> &names)
{
    if (names == m_onAir)
        return;
    m_onAir = names;
    viewport()->update();
}

bool OrvaneView::rowOnAir(int row) const
{
    const FrameRecord *record = m_stations.recordAtRow(row);
    return record && !m_onAir.isEmpty() && m_onAir.contains(fromCp1252(record->stationName()).trimmed());
}

int OrvaneView::setFilter(const StationFilter &filter)
{
    m_filter = filter;
    applyFilter();
    return m_shown;
}

void OrvaneView::applyFilter()
{
    // A reset of the rows (load, sort) shows them all again: hidden anew from the filter.
    m_shown = 0;
    for (int row = 0; row < m_stations.Count(); ++row) {
        const FrameRecord *record = m_stations.recordAtRow(row);
        const bool shown = !m_filter.active() || (record && stationPasses(*record, m_filter));
        setRowHidden(row, QModelIndex(), !shown);
        m_shown += shown ? 1 : 0;
    }
}

void OrvaneView::ApplySort(int mode, int row)
{
    WaitCursor wait;
    if (mode != g_stationSort)
        row = m_stations.Sort(mode, row);
    g_stationSort = mode;
    const int top = verticalScrollBar()->value(); // a reset must not move the page
    m_model->reload();
    applyFilter();
    verticalScrollBar()->setValue(top);
    SelectRow(row < 1 ? 0 : row);
}

void OrvaneView::SelectRow(int row)
{
    const int count = m_stations.Count();
    row = count > 0 ? qBound(0, row, count - 1) : 0;
    if (count == 0)
        return;

    // Show the new row at the distance from the top of the page the previous selection had.
    const int rowHeight = qMax(1, sizeHintForRow(0));
    const int page = qMax(1, viewport()->height() / rowHeight);
    const int top = qMax(0, verticalScrollBar()->value());
    const int mark = selectionMark();
    const int offset = qBound(0, mark - top, page - 1);
    const int target = qBound(0, page - offset + row - 1, count - 1);
    scrollToTop();
    scrollTo(m_model->index(target, 0), QAbstractItemView::EnsureVisible);

    selectionModel()->setCurrentIndex(m_model->index(row, 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_stations.Fetch(row, g_currentStation);
    g_stationRow = row;
}

void OrvaneView::ChooseStation(int row)
{
    if (m_stations.Count() == 0)
        return;
    FrameRecord record;
    m_stations.Fetch(row, record); // a row outside the list gives a record of zeros
    publishStation(row, record);
}

void OrvaneView::mapAreaChanged()
{
    m_model->setMapArea(g_mapArea);
    viewport()->update();
}

int OrvaneView::sortModeOf(int commandId)
{
    switch (commandId) {
    case CmdSortByRegionItem:
        return SortByName;
    case CmdSortByCountryItem:
        return SortByCountry;
    case CmdSortByStationsItem:
        return SortByRegion;
    default:
        return -1;
    }
}

bool OrvaneView::handlesCommand(int id) const
{
    return sortModeOf(id) >= 0;
}

void OrvaneView::runCommand(int id)
{
    sortCommand(sortModeOf(id));
}

bool OrvaneView::commandChecked(int id) const
{
    return handlesCommand(id) && g_stationSort == sortModeOf(id);
}

void OrvaneView::sortCommand(int mode)
{
    if (mode >= 0 && mode <= 3)
        ApplySort(mode, g_stationRow);
}

} // namespace orvane
