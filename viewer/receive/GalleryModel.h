// The received charts as a list model over the folder's catalogue: one row per picture that
// the filter lets through, in the chosen order. Its data comes from memory only: the rows
// and the thumbnails are read by a GalleryLoader on its own thread, the thumbnails only for
// rows that are asked for (those on show), kept in a cache of bounded size.
#pragma once

#include "GalleryLoader.h"
#include "GalleryRows.h"

#include <QAbstractListModel>
#include <QCache>
#include <QHash>
#include <QImage>

#include <memory>

namespace orvane {

class GalleryModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        PathRole = Qt::UserRole + 1, // QString, the picture file
        NameRole,                    // QString, its file name
        ThumbnailRole,               // QImage; no value while it is read, a null image when it cannot be
        IncompleteRole,              // bool
        PlacedRole,                  // bool: the tags place it on the map
    };
    // Thumbnails kept at most, bytes.
    static constexpr int ThumbnailCacheBytes = 12 * 1024 * 1024;

    explicit GalleryModel(const QString &folder, QObject *parent = nullptr);
    ~GalleryModel() override;

    QString folder() const { return m_folder; }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void setFilter(const GalleryFilter &filter);
    void setSort(GallerySort sort);
    const GalleryFilter &filter() const { return m_filter; }
    GallerySort sort() const { return m_sort; }

    // The catalogue's row shown at `row`, nullptr for none.
    const CatalogueEntry *entryAt(int row) const;
    // The row of a picture by its file name, -1 when not shown.
    int rowOf(const QString &name) const;
    // Every picture the catalogue holds, shown or not.
    int total() const { return int(m_all.size()); }
    QStringList stations() const { return galleryStations(m_all); }
    // The rows read after the folder was looked at are in.
    bool loaded() const { return m_loaded; }
    // Thumbnails in the cache now, and their bytes.
    int cachedThumbnails() const { return m_thumbnails.count(); }
    int cachedThumbnailBytes() const { return m_thumbnails.totalCost(); }

    // Reads the catalogue again, the folder looked at first.
    void reload();
    // Drops the rows of pictures that are gone (deleted from here), without waiting for a reload.
    void forget(const QStringList &names);

signals:
    // New rows are in (a model reset came before); `final` as GalleryLoader says.
    void rowsLoaded(bool final);
    // Pictures read while the catalogue is made or brought in line with the folder.
    void progress(int done, int total);

private:
    void takeRows(const QList<CatalogueEntry> &rows, bool final);
    void takeThumbnail(const QString &name, const QImage &thumbnail);
    void arrange();
    static QString cacheKey(const CatalogueEntry &e);

    QString m_folder;
    QList<CatalogueEntry> m_all;
    QList<int> m_rows; // indexes into m_all
    QHash<QString, int> m_rowOfName;
    GalleryFilter m_filter;
    GallerySort m_sort = GallerySort::NewestFirst;
    bool m_loaded = false;
    QCache<QString, QImage> m_thumbnails{ThumbnailCacheBytes};
    std::unique_ptr<GalleryLoader> m_loader; // last: gone first, before what it reports to
};

} // namespace orvane
