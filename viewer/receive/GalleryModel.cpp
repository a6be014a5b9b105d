/*
 * Keeps two levels: m_all holds the catalogue rows as delivered, m_rows the indexes of those that
 * pass the filter, in display order. arrange() rebuilds m_rows and the name lookup, and must run
 * inside a model reset whenever m_all, the filter or the sort changes. The loader's callbacks run
 * on its thread and pass copies on through queued calls, so rows and cache are touched on the
 * model's thread alone.
 */
#include "GalleryModel.h"

#include <QDir>
#include <QPointer>

namespace orvane {

GalleryModel::GalleryModel(const QString &folder, QObject *parent)
    : QAbstractListModel(parent)
    , m_folder(folder)
{
    // Queued to this model: a result that comes after it is gone is dropped with it.
    GalleryLoader::Callbacks callbacks;
    callbacks.rows = [this](const QList<CatalogueEntry> &rows, bool final) {
        QMetaObject::invokeMethod(
            this, [this, rows, final] { takeRows(rows, final); }, Qt::QueuedConnection);
    };
    callbacks.progress = [this](int done, int total) {
        QMetaObject::invokeMethod(
            this, [this, done, total] { emit progress(done, total); }, Qt::QueuedConnection);
    };
    callbacks.thumbnail = [this](const QString &name, const QImage &thumbnail) {
        QMetaObject::invokeMethod(
            this, [this, name, thumbnail] { takeThumbnail(name, thumbnail); }, Qt::QueuedConnection);
    };
    // The worker starts at once and may report before this constructor returns; the queued calls
    // wait for the event loop.
    m_loader = std::make_unique<GalleryLoader>(folder, std::move(callbacks));
}

GalleryModel::~GalleryModel()
{
    m_loader.reset(); // before the rows and the cache: nothing reports to them any more
}

int GalleryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

const CatalogueEntry *GalleryModel::entryAt(int row) const
{
    // With m_rows holding 4, 0, row 1 is m_all[0]. The pointer holds until m_all next changes.
    return row >= 0 && row < m_rows.size() ? &m_all[m_rows[row]] : nullptr;
}

int GalleryModel::rowOf(const QString &name) const
{
    return m_rowOfName.value(name, -1);
}

QString GalleryModel::cacheKey(const CatalogueEntry &e)
{
    // With the time in the key, a picture that was rewritten misses its old thumbnail and is read
    // anew; the old one ages out of the cache.
    return e.name + QLatin1Char('@') + QString::number(e.modifiedNs);
}

QVariant GalleryModel::data(const QModelIndex &index, int role) const
{
    const CatalogueEntry *e = index.isValid() ? entryAt(index.row()) : nullptr;
    if (!e)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return galleryCaption(*e);
    case Qt::ToolTipRole:
        return QDir::toNativeSeparators(QDir(m_folder).filePath(e->name))
               + (e->frequency.isEmpty() ? QString() : QStringLiteral("\n") + e->frequency);
    case PathRole:
        return QDir(m_folder).filePath(e->name);
    case NameRole:
        return e->name;
    case IncompleteRole:
        return e->incomplete;
    case PlacedRole:
        return isPlaced(e->placement);
    case ThumbnailRole:
        // A cached null image counts as an answer here, so an unreadable picture is not asked for
        // again while it stays cached.
        if (const QImage *thumb = m_thumbnails.object(cacheKey(*e)))
            return *thumb;
        // Asked for by what is on show: read it now, before the rows asked earlier.
        m_loader->want(e->name, e->modifiedNs);
        return {};
    default:
        return {};
    }
}

void GalleryModel::takeRows(const QList<CatalogueEntry> &rows, bool final)
{
    beginResetModel();
    m_all = rows;
    // Stays true once set, though a later reload delivers early rows with `final` false again.
    m_loaded = m_loaded || final;
    arrange();
    endResetModel();
    emit rowsLoaded(final);
}

void GalleryModel::arrange()
{
    m_rows = galleryRows(m_all, m_filter, m_sort);
    m_rowOfName.clear();
    m_rowOfName.reserve(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i)
        m_rowOfName.insert(m_all[m_rows[i]].name, i);
}

void GalleryModel::takeThumbnail(const QString &name, const QImage &thumbnail)
{
    const int row = rowOf(name);
    // The picture was filtered out or forgotten while being read; data() asks again if it is shown
    // later.
    if (row < 0)
        return;
    const CatalogueEntry &e = *entryAt(row);
    // The cache owns the image. A null image has 0 bytes, so the floor of 64 gives it a cost and
    // keeps the number of such entries bounded.
    m_thumbnails.insert(cacheKey(e), new QImage(thumbnail), std::max<qsizetype>(64, thumbnail.sizeInBytes()));
    const QModelIndex at = index(row);
    emit dataChanged(at, at, {ThumbnailRole});
}

void GalleryModel::setFilter(const GalleryFilter &filter)
{
    beginResetModel();
    m_filter = filter;
    arrange();
    endResetModel();
}

void GalleryModel::setSort(GallerySort sort)
{
    beginResetModel();
    m_sort = sort;
    arrange();
    endResetModel();
}

void GalleryModel::reload()
{
    m_loader->reload();
}

void GalleryModel::forget(const QStringList &names)
{
    beginResetModel();
    // Removal shifts the later entries of m_all, so the indexes in m_rows are wrong until
    // arrange() has run.
    m_all.removeIf([&names](const CatalogueEntry &e) { return names.contains(e.name); });
    arrange();
    endResetModel();
}

} // namespace orvane
