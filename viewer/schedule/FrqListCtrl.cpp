#include "FrqListCtrl.h"

#include "DataFiles.h"
#include "Maker.h"
#include "Profile.h"
#include "ScheduleColumns.h"
#include "ViewState.h"

#include <QMessageBox>
#include <QMouseEvent>

namespace orvane {

FrqListCtrl::FrqListCtrl(QWidget *parent)
    : ReportList(parent)
    , m_model(new FrqListModel(this))
{
    setObjectName(QStringLiteral("FrqListCtrl"));
    setModel(m_model);
}

FrqListCtrl::~FrqListCtrl()
{
    if (!m_setUp)
        return;
    m_frequencies.Clear();
    saveColumns();
    writeProfileInt("SCHFRQLIST", "schfrqsel", m_selection);
}

void FrqListCtrl::Setup()
{
    m_frequencies.Load(dataFilePath(g_workDir, kFrequencyFileName));
    setupColumns("SCHFRQCOL", &frqColumn, kFrqColumnCount);
    m_selection = profileInt("SCHFRQLIST", "schfrqsel", 0);
    m_setUp = true;
    Fill();
}

int FrqListCtrl::Fill()
{
    m_rows = m_model->fill(g_currentStation, m_frequencies);
    return m_rows;
}

void FrqListCtrl::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    QMessageBox::warning(this, QLatin1String(kApplicationName),
                         QStringLiteral("Frequency-Selection is possible only in the TARVIK Programmes"));
}

} // namespace orvane
