// The schedule entry list: the current station's broadcasts. Selecting a row makes it the
// selected entry of the shared state, whose chart area the map then draws.
#pragma once

#include "ListRecord.h"
#include "ReportList.h"
#include "ScheduleModels.h"

namespace orvane {

class EntryListCtrl : public ReportList {
    Q_OBJECT

public:
    explicit EntryListCtrl(QWidget *parent = nullptr);
    ~EntryListCtrl() override; // writes its settings

    void Setup(); // loads the schedule file, columns, first fill
    // From g_currentStation; returns the rows. A fill selects nothing and reports nothing.
    int Fill();

    int rows() const { return m_rows; }
    const ListSet &entries() const { return m_entries; }
    EntryListModel *model() const { return m_model; }

private:
    void rowChanged(int row);

    ListSet m_entries;
    EntryListModel *m_model;
    int m_rows = 0;
    bool m_setUp = false;
};

} // namespace orvane
