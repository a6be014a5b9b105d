// What a received page is before any search: a map, a page of text, or a picture (a test chart, a
// photograph). Text and pictures are declined at once, so that a bulletin or a test chart costs
// no search and is never placed on the map.
#pragma once

#include "GeoExport.h"

#include <QString>

#include <vector>

namespace orvane::geo {

struct PageKind {
    enum class Kind {
        Map,
        Text,    // nearly all ink in letter-sized marks, no long line anywhere
        Picture, // large areas of grey: a photograph, grey wedges
    };
    Kind kind = Kind::Map;
    double greyShare = 0;  // pixels neither dark nor light
    double darkShare = 0;  // dark pixels
    double glyphShare = 0; // line ink in marks no bigger than a letter
    double longShare = 0;  // line ink in marks longer than a twelfth of the page
    QString why() const;   // for the user, when not a map

    // A page of several maps: the rules that part it (a line across the middle of the page, or
    // down it) give its parts, top to bottom and left to right; empty for a page of one map.
    struct Part {
        int x = 0, y = 0, width = 0, height = 0;
    };
    std::vector<Part> parts;
};

PageKind pageKind(const GreyPicture &picture);

} // namespace orvane::geo
