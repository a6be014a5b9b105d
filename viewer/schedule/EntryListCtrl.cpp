#include "EntryListCtrl.h"

#include "DataFiles.h"
#include "ScheduleColumns.h"
#include "ViewState.h"

#include <QItemSelectionModel>

namespace orvane {

EntryListCtrl::EntryListCtrl(QWidget *parent)
    : ReportList(parent)
    , m_model(new EntryListModel(m_entries, this))
{
    setObjectName(QStringLiteral("EntryListCtrl"));
    setModel(m_model);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QModelIndexList selected = selectionModel()->selectedRows();
        rowChanged(selected.isEmpty() ? -1 : selected.first().row());
    });
}

EntryListCtrl::~EntryListCtrl()
{
    if (!m_setUp)
        return;
    m_entries.Clear();
    saveColumns();
}

void EntryListCtrl::Setup()
{
    m_entries.Load(dataFilePath(g_workDir, kScheduleFileName));
    setupColumns("SCHEDULECOL", &entryColumn, kEntryColumnCount);
    m_setUp = true;
    Fill();
}

int EntryListCtrl::Fill()
{
    // A model reset clears the selection without reporting it: the station change has already
    // set the selected entry to none.
    m_rows = m_model->fill(g_currentStation);
    return m_rows;
}

void EntryListCtrl::rowChanged(int row)
{
    // Nothing selected means no entry: the map then draws no chart area.
    publishEntry(row, row >= 0 ? m_model->record(row) : ListRecord());
    viewport()->update();
}

} // namespace orvane
