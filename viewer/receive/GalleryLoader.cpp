/*
 * Runs one worker thread that sleeps until it is told to quit, to reload or to read a thumbnail,
 * in that order of precedence. The callers' side only sets flags and queues wishes under m_lock;
 * the catalogue belongs to the worker alone. Callbacks and file reads happen with the lock
 * released, so want() and reload() do not wait for them.
 */
#include "GalleryLoader.h"

#include "PictureThumbnail.h"

#include <QDir>

#include <algorithm>

namespace orvane {
namespace {

// Wishes kept: a screenful or two. Older ones belong to rows scrolled past.
constexpr std::size_t kWishes = 48;

} // namespace

GalleryLoader::GalleryLoader(const QString &folder, Callbacks callbacks)
    : m_folder(folder)
    , m_callbacks(std::move(callbacks))
{
    // m_reload starts out true, so the first pass reads the rows without a call to reload().
    m_thread = std::thread([this] { run(); });
}

GalleryLoader::~GalleryLoader()
{
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_quit = true;
    }
    m_wake.notify_all();
    // Waits for a callback still running, so a callback must not itself wait for the thread that
    // destroys the loader.
    m_thread.join();
}

void GalleryLoader::reload()
{
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_reload = true;
    }
    m_wake.notify_all();
}

void GalleryLoader::want(const QString &name, qint64 modifiedNs)
{
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        // A repeated wish moves to the front with its new time: with A, B, C queued, asking for B
        // gives B, A, C.
        const auto same =
            std::find_if(m_wishes.begin(), m_wishes.end(), [&name](const Wish &w) { return w.name == name; });
        if (same != m_wishes.end())
            m_wishes.erase(same);
        m_wishes.push_front({name, modifiedNs});
        if (m_wishes.size() > kWishes)
            m_wishes.pop_back();
    }
    m_wake.notify_all();
}

void GalleryLoader::run()
{
    PictureCatalogue catalogue(m_folder);
    const auto quitting = [this] {
        const std::lock_guard<std::mutex> guard(m_lock);
        return m_quit;
    };
    for (;;) {
        bool reload = false;
        Wish wish;
        {
            std::unique_lock<std::mutex> guard(m_lock);
            m_wake.wait(guard, [this] { return m_quit || m_reload || !m_wishes.empty(); });
            if (m_quit)
                return;
            // Cleared before the work starts, so a reload() during the sync leads to another pass,
            // while several before it count as one. Wishes stay queued meanwhile.
            reload = std::exchange(m_reload, false);
            if (!reload) {
                wish = m_wishes.front();
                m_wishes.pop_front();
            }
        }
        if (reload) {
            // What the catalogue holds at once, then the folder looked at (every picture's
            // file facts, read again where they changed) and the rows again.
            if (m_callbacks.rows)
                m_callbacks.rows(catalogue.entries(), false);
            const CatalogueSync synced = catalogue.sync(quitting, m_callbacks.progress);
            if (synced.stopped)
                return;
            if (m_callbacks.rows)
                m_callbacks.rows(catalogue.entries(), true);
            continue;
        }
        QImage thumb;
        const QByteArray png = catalogue.thumbnail(wish.name);
        if (!png.isEmpty())
            thumb = QImage::fromData(png, "PNG");
        // Covers both a thumbnail not yet stored and stored bytes that do not decode. A null
        // result is reported but not stored, so a later wish tries the file again.
        if (thumb.isNull()) {
            thumb = thumbnailOfFile(QDir(m_folder).filePath(wish.name));
            if (!thumb.isNull())
                catalogue.storeThumbnail(wish.name, wish.modifiedNs, thumbnailPng(thumb));
        }
        if (m_callbacks.thumbnail)
            m_callbacks.thumbnail(wish.name, thumb);
    }
}

} // namespace orvane
