// The frequency list: the current station's transmitter frequencies. It owns the frequency
// table; a double-click only explains where frequencies can be selected.
#pragma once

#include "FrqRecord.h"
#include "ReportList.h"
#include "ScheduleModels.h"

namespace orvane {

class FrqListCtrl : public ReportList {
    Q_OBJECT

public:
    explicit FrqListCtrl(QWidget *parent = nullptr);
    ~FrqListCtrl() override; // writes its settings

    void Setup(); // loads the frequency file, columns, settings, first fill
    int Fill();   // from g_currentStation; returns the rows

    int rows() const { return m_rows; }
    const FrqSet &frequencies() const { return m_frequencies; }

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    FrqSet m_frequencies;
    FrqListModel *m_model;
    int m_rows = 0;
    int m_selection = 0; // kept for the settings file only
    bool m_setUp = false;
};

} // namespace orvane
