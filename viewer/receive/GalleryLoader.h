// Everything the received charts gallery reads, read on a thread of its own: the folder's
// catalogue (brought in line with the folder first), and the thumbnails of the rows on show,
// the last asked for first, from the catalogue or, where it has none yet, from the picture
// (kept in the catalogue for the next time). Results come through the callbacks, called on the
// loader's thread.
#pragma once

#include "PictureCatalogue.h"

#include <QImage>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace orvane {

class GalleryLoader {
public:
    // `rows`: the catalogue's rows, newest first; `final` false for those read before the folder
    // was looked at (shown at once), true once it was. `progress`: pictures read while the
    // catalogue is made or brought in line. `thumbnail`: one picture's thumbnail (null when it
    // cannot be read).
    struct Callbacks {
        std::function<void(const QList<CatalogueEntry> &rows, bool final)> rows;
        std::function<void(int done, int total)> progress;
        std::function<void(const QString &name, const QImage &thumbnail)> thumbnail;
    };

    GalleryLoader(const QString &folder, Callbacks callbacks);
    // Ends the work in progress at its next step.
    ~GalleryLoader();
    GalleryLoader(const GalleryLoader &) = delete;
    GalleryLoader &operator=(const GalleryLoader &) = delete;

    // Reads the rows again (a refresh).
    void reload();
    // The thumbnail of a picture as catalogued at `modifiedNs`; the newest wish is served
    // first, and only the last few wishes are kept (rows scrolled past are asked again when
    // they come back).
    void want(const QString &name, qint64 modifiedNs);

private:
    void run();

    QString m_folder;
    Callbacks m_callbacks;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_quit = false;
    bool m_reload = true;
    struct Wish {
        QString name;
        qint64 modifiedNs;
    };
    std::deque<Wish> m_wishes;
    std::thread m_thread;
};

} // namespace orvane
