// The station list pane: every station of the station file in seven columns, sortable by
// station name, country or region, the selected row being the current station.
#pragma once

#include "CommandTarget.h"
#include "FrameSet.h"
#include "OrvaneViewEx.h"
#include "StationFilter.h"
#include "ViewState.h"

namespace orvane {

class StationRowDelegate;

class OrvaneView : public OrvaneViewEx, public StationListPane, public CommandTarget {
    Q_OBJECT

public:
    explicit OrvaneView(QWidget *parent = nullptr);
    ~OrvaneView() override; // writes the settings

    // First update: registers the pane, sets up the columns from the settings, loads and sorts
    // the stations, selects the stored row.
    void OnInitialUpdate();

    void ApplySort(int mode, int row);
    void SelectRow(int row);
    void ChooseStation(int row) override;

    const FrameSet &stations() const { return m_stations; }

    // Shows only the stations the filter lets through (the others hidden, their order kept);
    // the current station stays current while hidden. Returns how many are shown.
    int setFilter(const StationFilter &filter);
    const StationFilter &filter() const { return m_filter; }
    int shownCount() const { return m_shown; }
    // The stations (by trimmed name) with a broadcast on the air now, drawn in bold.
    void setOnAirStations(const QSet<QString> &names);

    // StationListPane
    void mapAreaChanged() override;

    // CommandTarget: the three sort commands.
    bool handlesCommand(int id) const override;
    void runCommand(int id) override;
    bool commandChecked(int id) const override;

    // The sort mode of each sort command, -1 for other commands.
    static int sortModeOf(int commandId);

protected:
    bool sortItemChecked(int id) const override { return commandChecked(id); }
    bool rowOnAir(int row) const override;

private:
    void sortCommand(int mode);
    void applyFilter();

    FrameSet m_stations;
    StationListModel *m_model = nullptr;
    StationRowDelegate *m_delegate = nullptr;
    StationFilter m_filter;
    int m_shown = 0;
    QSet<QString> m_onAir;
};

} // namespace orvane
