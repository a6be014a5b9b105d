#include "RowStyle.h"

namespace orvane {

RowStyle rowStyle(bool evenRow, bool inside, bool highlighted, const SystemColours &system)
{
    if (highlighted)
        return {inside ? Rgb{192, 30, 0} : system.highlight, system.highlightText};
    if (inside)
        return {evenRow ? Rgb{236, 232, 240} : Rgb{252, 248, 255}, Rgb{255, 0, 0}};
    return {evenRow ? Rgb{224, 232, 240} : Rgb{240, 248, 255}, system.windowText};
}

} // namespace orvane
