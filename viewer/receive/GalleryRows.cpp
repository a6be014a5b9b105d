/*
 * Filters, orders and captions catalogue entries through free functions that keep no state.
 * galleryRows tests each entry with galleryMatches and sorts the indexes that pass, not the
 * entries, so its result holds only while the list it was given stays unchanged. galleryStations
 * supplies names that can go straight into the filter, since both compare stations without regard
 * to case.
 */
#include "GalleryRows.h"

#include <algorithm>

namespace orvane {

bool galleryMatches(const CatalogueEntry &e, const GalleryFilter &f)
{
    if (!f.station.isEmpty() && e.station.compare(f.station, Qt::CaseInsensitive) != 0)
        return false;
    // The day is taken in UTC because the limits are UTC dates; the same day as both limits keeps
    // that whole day.
    const QDate day = e.startUtc.toUTC().date();
    if ((f.from.isValid() && day < f.from) || (f.to.isValid() && day > f.to))
        return false;
    if (f.placed != GalleryFilter::Placed::Any && isPlaced(e.placement) != (f.placed == GalleryFilter::Placed::Yes))
        return false;
    if (f.completeness != GalleryFilter::Completeness::Any
        && e.incomplete != (f.completeness == GalleryFilter::Completeness::Incomplete))
        return false;
    return true;
}

QList<int> galleryRows(const QList<CatalogueEntry> &all, const GalleryFilter &filter, GallerySort sort)
{
    QList<int> rows;
    rows.reserve(all.size());
    for (int i = 0; i < all.size(); ++i)
        if (galleryMatches(all[i], filter))
            rows << i;
    // Ties by name, so that the order is the same at every look.
    const auto newer = [&all](int a, int b) {
        const CatalogueEntry &x = all[a], &y = all[b];
        return x.startUtc != y.startUtc ? x.startUtc > y.startUtc : x.name > y.name;
    };
    switch (sort) {
    case GallerySort::NewestFirst:
        std::sort(rows.begin(), rows.end(), newer);
        break;
    case GallerySort::OldestFirst:
        // Swapping the arguments reverses the tie-break too, so equal times run by ascending name
        // here.
        std::sort(rows.begin(), rows.end(), [&](int a, int b) { return newer(b, a); });
        break;
    case GallerySort::ByStation:
        std::sort(rows.begin(), rows.end(), [&](int a, int b) {
            // Spellings that differ only in case form one group, newest first; an empty station
            // sorts before the rest.
            const int c = all[a].station.compare(all[b].station, Qt::CaseInsensitive);
            return c != 0 ? c < 0 : newer(a, b);
        });
        break;
    }
    return rows;
}

QStringList galleryStations(const QList<CatalogueEntry> &all)
{
    QStringList stations;
    // The first spelling met is the one kept: "Alpha" then "ALPHA" gives "Alpha".
    for (const CatalogueEntry &e : all)
        if (!e.station.isEmpty() && !stations.contains(e.station, Qt::CaseInsensitive))
            stations << e.station;
    std::sort(stations.begin(), stations.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return stations;
}

QString galleryCaption(const CatalogueEntry &e)
{
    QStringList lines;
    lines << (e.station.isEmpty() ? QStringLiteral("(no station)") : e.station);
    if (!e.contents.isEmpty())
        lines << e.contents;
    if (e.startUtc.isValid())
        lines << e.startUtc.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"));
    if (e.incomplete)
        lines << QStringLiteral("(incomplete)");
    return lines.join(QLatin1Char('\n'));
}

} // namespace orvane
