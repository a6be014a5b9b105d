// Where the schedule form puts its four controls: stacked at the full width, each list exactly
// as tall as its rows, and a vertical scroll range in every case.
#pragma once

#include <QRect>
#include <QSize>

namespace orvane {

struct FormLayoutInput {
    int width = 0;  // client width W
    int height = 0; // client height H
    int headerHeight = 60;
    int frqRows = 0;
    int frqRowHeight = 0;
    bool frqHasHorizontalScroll = false; // its columns are wider than the list
    int entryRows = 0;
    int entryRowHeight = 0;
    bool hasNotes = false;
    int notesLineFeeds = 0; // in the station's notes
};

struct FormLayoutResult {
    QRect header;
    QRect frqList;
    QRect entryList;
    QRect notes;      // (-10, -10, 1, 1) when hidden
    QSize scrollSize; // total width W - 16 and the total height
};

inline constexpr int kListFrameAndHeader = 22;
inline constexpr int kHorizontalScrollAllowance = 16;

FormLayoutResult layoutScheduleForm(const FormLayoutInput &in);

} // namespace orvane
