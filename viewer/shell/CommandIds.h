// Command numbers of the viewer's menus and accelerators.
#pragma once

namespace orvane {

enum CommandId : int {
    CmdSortByRegionItem = 32776,   // "SORT for Region": sorts by station name
    CmdSortByCountryItem = 32781,  // "SORT for Country"
    CmdSortByStationsItem = 32778, // "SORT for Stations": sorts by region
    CmdZoomIn12 = 32791,
    CmdZoomOut12 = 32792,
    CmdScrollLeft = 40038,
    CmdScrollRight = 40039,
    CmdScrollHalfLeft = 40040,
    CmdScrollHalfRight = 40041,
    CmdScrollUp = 40043,
    CmdScrollDown = 40044,
    CmdScrollHalfUp = 40045,
    CmdScrollHalfDown = 40046,
    CmdZoomIn2 = 40047,
    CmdZoomOut2 = 40048,
    CmdWholeWorld = 40049,
    CmdGoToStation = 40060,   // the map to the chosen station
    CmdGoToChartArea = 40061, // the map to the selected entry's chart area
    CmdAbout = 57664,
};

} // namespace orvane
