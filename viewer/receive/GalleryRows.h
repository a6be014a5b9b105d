// What the received charts gallery shows of the folder's catalogue: which rows a filter lets
// through, in which order, and the text under each thumbnail. No widgets: the gallery's model
// only asks these.
#pragma once

#include "PictureCatalogue.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace orvane {

struct GalleryFilter {
    enum class Placed {
        Any,
        Yes, // the tags place it on the map
        No,
    };
    enum class Completeness {
        Any,
        Complete,
        Incomplete,
    };
    QString station; // the station as the catalogue has it (case-blind); empty: all
    QDate from;      // start dates in UTC, inclusive; invalid: no limit
    QDate to;
    Placed placed = Placed::Any;
    Completeness completeness = Completeness::Any;
};

enum class GallerySort {
    NewestFirst,
    OldestFirst,
    ByStation, // station, then newest first
};

bool galleryMatches(const CatalogueEntry &entry, const GalleryFilter &filter);
// The indexes of `all` that `filter` lets through, in `sort` order.
QList<int> galleryRows(const QList<CatalogueEntry> &all, const GalleryFilter &filter, GallerySort sort);
// The stations of `all`, each once (case-blind), in alphabetical order; pictures without one left out.
QStringList galleryStations(const QList<CatalogueEntry> &all);
// Station, contents, time and what is special about it, one per line.
QString galleryCaption(const CatalogueEntry &entry);

} // namespace orvane
