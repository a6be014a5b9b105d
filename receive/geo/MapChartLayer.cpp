#include "MapChartLayer.h"

#include "ChartWarp.h"
#include "GeoExport.h"
#include "OutputFile.h"
#include "PictureTags.h"
#include "PlacementMemory.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <thread>
#include <vector>

namespace orvane::geo {

// What draws one chart: where its pixels come from, its placement (for the drawing side's own
// use: PROJ objects are not shared between threads), and its warp at the last view scale.
struct MapChartLayer::Pixels {
    QString path;      // the picture file; empty for one given in memory
    QImage memory;     // a picture given in memory, kept
    ChartGeoref given; // made from `params` on the drawing side, on first use
    GeorefParams params;
    int width = 0;
    int height = 0;
    GeoExtent extent;
    quint64 revision = 0;
    // The warped chart (grey, 0 outside it) at `madeIn`'s scale, its corner in `madeIn`'s pixels.
    QImage warp;
    QPoint origin;
    ViewTransform madeIn;
    bool warped = false;
    qint64 lastUse = 0;
};

namespace {

std::atomic<quint64> g_revisions{1};

bool sameView(const ViewTransform &a, const ViewTransform &b)
{
    return a.width == b.width && a.height == b.height && a.centerX == b.centerX && a.centerY == b.centerY
           && a.scale == b.scale && a.scaleY == b.scaleY && a.offsetX == b.offsetX && a.offsetY == b.offsetY;
}

// Pixels from view `from` to view `to` of the same scale, when whole.
bool wholeShift(const ViewTransform &from, const ViewTransform &to, QPoint *shift)
{
    if (from.scale != to.scale || from.scaleY != to.scaleY)
        return false;
    const double dx = (to.offsetX - from.offsetX) / to.scale + (to.centerX - from.centerX);
    const double dy = (to.offsetY - from.offsetY) / to.scaleY + (to.centerY - from.centerY);
    const double rx = std::round(dx), ry = std::round(dy);
    if (std::abs(dx - rx) > 1e-6 || std::abs(dy - ry) > 1e-6 || std::abs(rx) > 1e7 || std::abs(ry) > 1e7)
        return false;
    *shift = QPoint(int(rx), int(ry));
    return true;
}

// The pane pixels a chart's extent covers (the world's copies either side too), within `bounds`.
// Padded as the warp pads it: between its samples the outline may bulge a little further.
QRect paneRect(const GeoExtent &e, const ViewTransform &v, const QRect &bounds)
{
    if (v.scale <= 0 || v.scaleY <= 0)
        return QRect();
    const double lonPad = (e.east - e.west) / 32 + 0.01, latPad = (e.north - e.south) / 32 + 0.01;
    const double north = std::min(90.0, e.north + latPad), south = std::max(-90.0, e.south - latPad);
    const auto xOf = [&](double lon) { return (lon * 60.0 + v.offsetX) / v.scale + v.centerX; };
    const auto yOf = [&](double lat) { return (-lat * 60.0 + v.offsetY) / v.scaleY + v.centerY; };
    const double top = std::floor(yOf(north)) - 1, bottom = std::ceil(yOf(south)) + 1;
    QRect r;
    for (const double shift : {-360.0, 0.0, 360.0}) {
        const double lo = std::max(-180.0, e.west - lonPad + shift), hi = std::min(180.0, e.east + lonPad + shift);
        if (lo > hi)
            continue;
        const double left = std::floor(xOf(lo)) - 1, right = std::ceil(xOf(hi)) + 1;
        // Far off the pane: clamped before it becomes an int.
        const auto clamp = [](double p) { return int(std::clamp(p, -1e8, 1e8)); };
        r |= QRect(QPoint(clamp(left), clamp(top)), QPoint(clamp(right), clamp(bottom))) & bounds;
    }
    return r;
}

// s + d x (255 - alpha) / 255 per channel, alpha too: premultiplied over premultiplied.
inline quint32 over(quint32 s, quint32 d, quint32 inverseAlpha)
{
    quint32 rb = (d & 0xff00ff) * inverseAlpha;
    rb = ((rb + ((rb >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    quint32 ag = ((d >> 8) & 0xff00ff) * inverseAlpha;
    ag = ((ag + ((ag >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    return s + (rb | (ag << 8));
}

QString productKey(const MapChartLayer::Chart &c)
{
    return c.station.simplified().toUpper() + QLatin1Char('\n') + c.contents.simplified().toUpper();
}

} // namespace

// A view's picture: the view and the charts in it, drawn in this order (the newest on top).
struct MapChartLayer::BuildKey {
    struct Item {
        std::shared_ptr<Pixels> pixels;
        quint64 revision = 0;
        int alpha = 0;
        bool operator==(const Item &o) const
        {
            return pixels == o.pixels && revision == o.revision && alpha == o.alpha;
        }
    };
    ViewTransform view;
    std::vector<Item> items;
    bool operator==(const BuildKey &o) const { return sameView(view, o.view) && items == o.items; }
};

// The drawing side: the warps and the view's picture, made on the caller's thread or on a
// thread of its own, and the finished picture handed over under `lock`.
struct MapChartLayer::Build {
    using Key = BuildKey;
    using Item = BuildKey::Item;
    struct Picture {
        Key key;
        QImage image; // premultiplied, over `rect` of the view
        QRect rect;
        bool valid = false;
    };

    ~Build() { stop(); }

    // Makes the view's picture: every item warped (or its warp moved) and blended in order.
    // `cancelled`, asked between charts, ends it early (nothing kept of the picture then).
    Picture make(const Key &key, const std::function<bool()> &cancelled)
    {
        const std::lock_guard<std::mutex> working(work);
        Picture out;
        out.key = key;
        const QRect bounds(0, 0, key.view.width, key.view.height);
        std::vector<QRect> rects(key.items.size());
        for (std::size_t i = 0; i < key.items.size(); ++i) {
            if (cancelled && cancelled())
                return {};
            rects[i] = warpInto(*key.items[i].pixels, key.view) & bounds;
            out.rect |= rects[i];
        }
        if (out.rect.isEmpty()) {
            out.valid = true;
            trim(key);
            return out;
        }
        out.image = QImage(out.rect.size(), QImage::Format_ARGB32_Premultiplied);
        if (out.image.isNull())
            return {};
        out.image.fill(Qt::transparent);
        for (std::size_t i = 0; i < key.items.size(); ++i) {
            const Pixels &p = *key.items[i].pixels;
            if (rects[i].isEmpty() || !p.warped)
                continue;
            QPoint shift;
            wholeShift(p.madeIn, key.view, &shift);
            const QPoint at = p.origin + shift; // the warp's corner in this view
            const int alpha = key.items[i].alpha;
            const quint32 inverse = quint32(255 - alpha);
            quint32 lut[256];
            for (int g = 0; g < 256; ++g) {
                // The mask's 1 is the chart's black (0 is no chart).
                const quint32 v = quint32(((g == 1 ? 0 : g) * alpha + 127) / 255);
                lut[g] = (quint32(alpha) << 24) | (v << 16) | (v << 8) | v;
            }
            const QRect r = rects[i];
            for (int y = r.top(); y <= r.bottom(); ++y) {
                const uchar *src = p.warp.constScanLine(y - at.y()) + (r.left() - at.x());
                auto *dst =
                    reinterpret_cast<quint32 *>(out.image.scanLine(y - out.rect.top())) + (r.left() - out.rect.left());
                for (int x = 0; x < r.width(); ++x)
                    if (const uchar g = src[x])
                        dst[x] = over(lut[g], dst[x], inverse);
            }
        }
        trim(key); // once blended: over the budget, even this view's warps may go
        out.valid = true;
        return out;
    }

    // The chart's warp for `view` (made anew unless the one at this scale covers the chart's
    // part of the view after a whole-pixel move); the pane pixels it covers.
    QRect warpInto(Pixels &p, const ViewTransform &view)
    {
        const QRect bounds(0, 0, view.width, view.height);
        const QRect needed = paneRect(p.extent, view, bounds);
        p.lastUse = ++useClock;
        if (needed.isEmpty())
            return QRect();
        QPoint shift;
        if (p.warped && wholeShift(p.madeIn, view, &shift)) {
            const QRect have(p.origin + shift, p.warp.size());
            if (have.contains(needed))
                return have;
        }
        // Warped over the view and a quarter of it each side, so that a scroll moves it along.
        const int mx = view.width / 4, my = view.height / 4;
        ViewTransform wide = view;
        wide.width = view.width + 2 * mx;
        wide.height = view.height + 2 * my;
        wide.centerX = view.centerX + mx;
        wide.centerY = view.centerY + my;
        QImage picture = p.memory;
        if (picture.isNull()) {
            QImageReader reader(p.path);
            picture = reader.read().convertToFormat(QImage::Format_Grayscale8);
        }
        p.warp = QImage();
        p.warped = false;
        if (picture.isNull() || picture.width() != p.width || picture.height() != p.height)
            return QRect(); // gone, or not the picture it was placed as: left out until reloaded
        if (!p.given.isValid())
            p.given = ChartGeoref::fromParams(p.width, p.height, p.params);
        const QList<QImage> halves = ChartWarp::makeHalves(picture);
        QPoint corner;
        const QImage mask = ChartWarp(wide, p.given, picture, &halves).renderMask(&corner);
        ++warps;
        if (mask.isNull())
            return QRect();
        p.warp = mask;
        p.origin = corner - QPoint(mx, my);
        p.madeIn = view;
        p.warped = true;
        return QRect(p.origin, p.warp.size());
    }

    // Warps past the budget go, those the view does not need first, the least used first.
    void trim(const Key &key)
    {
        known.erase(std::remove_if(known.begin(), known.end(),
                                   [](const std::weak_ptr<Pixels> &w) { return w.expired(); }),
                    known.end());
        qint64 total = 0;
        std::vector<std::shared_ptr<Pixels>> held;
        for (const std::weak_ptr<Pixels> &w : known)
            if (std::shared_ptr<Pixels> p = w.lock(); p && p->warped) {
                total += p->warp.sizeInBytes();
                held.push_back(p);
            }
        if (total <= budget)
            return;
        const auto needed = [&key](const Pixels *p) {
            return std::any_of(key.items.begin(), key.items.end(), [p](const Item &i) { return i.pixels.get() == p; });
        };
        std::sort(held.begin(), held.end(), [&](const std::shared_ptr<Pixels> &a, const std::shared_ptr<Pixels> &b) {
            const bool na = needed(a.get()), nb = needed(b.get());
            return na != nb ? !na : a->lastUse < b->lastUse;
        });
        for (const std::shared_ptr<Pixels> &p : held) {
            if (total <= budget)
                break;
            total -= p->warp.sizeInBytes();
            p->warp = QImage();
            p->warped = false;
        }
    }

    void remember(const std::shared_ptr<Pixels> &p)
    {
        const std::lock_guard<std::mutex> working(work);
        known.push_back(p);
    }

    qint64 bytes()
    {
        qint64 total = 0;
        {
            const std::lock_guard<std::mutex> working(work);
            for (const std::weak_ptr<Pixels> &w : known)
                if (std::shared_ptr<Pixels> p = w.lock())
                    total += p->warp.sizeInBytes() + p->memory.sizeInBytes();
        }
        const std::lock_guard<std::mutex> guard(lock);
        return total + done.image.sizeInBytes();
    }

    void start(std::function<void()> onReady)
    {
        const std::lock_guard<std::mutex> guard(lock);
        ready = std::move(onReady);
        if (!thread.joinable())
            thread = std::thread([this] { run(); });
    }

    void stop()
    {
        {
            const std::lock_guard<std::mutex> guard(lock);
            quit = true;
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
        thread = std::thread();
    }

    void request(const Key &key)
    {
        {
            const std::lock_guard<std::mutex> guard(lock);
            if (hasJob && job == key)
                return;
            job = key;
            hasJob = true;
        }
        wake.notify_all();
    }

    void run()
    {
        for (;;) {
            Key key;
            {
                std::unique_lock<std::mutex> guard(lock);
                wake.wait(guard, [this] { return quit || hasJob; });
                if (quit)
                    return;
                key = job;
            }
            // A newer view asked for meanwhile: this one is not finished.
            const auto superseded = [this, &key] {
                const std::lock_guard<std::mutex> guard(lock);
                return quit || !(job == key);
            };
            Picture made = make(key, superseded);
            std::function<void()> tell;
            {
                const std::lock_guard<std::mutex> guard(lock);
                if (made.valid && job == key) {
                    done = std::move(made);
                    hasJob = false;
                    tell = ready;
                }
            }
            if (tell)
                tell();
        }
    }

    std::mutex work; // held while warping and blending: Pixels' warps are touched only under it
    std::vector<std::weak_ptr<Pixels>> known;
    qint64 budget = DefaultBudgetBytes;
    qint64 useClock = 0;
    std::atomic<int> warps{0};

    std::mutex lock; // the finished picture and the job
    std::condition_variable wake;
    Picture done;
    Key job;
    bool hasJob = false;
    bool quit = false;
    std::function<void()> ready;
    std::thread thread;
};

MapChartLayer::MapChartLayer()
    : m_build(std::make_shared<Build>())
{
}

MapChartLayer::~MapChartLayer()
{
    m_build->stop();
}

void MapChartLayer::setOpacity(double opacity)
{
    m_opacity = std::clamp(opacity, 0.0, 1.0);
}

Placement placePicture(const QString &path, QImage *picture)
{
    Placement p;
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) {
        p.note = QStringLiteral("Cannot read the picture: %1.").arg(reader.errorString());
        return p;
    }
    TagMap tags;
    QString error;
    if (!readPngText(path, &tags, &error)) {
        p.note = QStringLiteral("Cannot read the picture's tags: %1.").arg(error);
        return p;
    }
    if (picture)
        *picture = image.convertToFormat(QImage::Format_Grayscale8);
    return placeFromTags(tags, image.width(), image.height());
}

MapChartLayer::Chart MapChartLayer::placedChart(const QString &path, const TagMap &tags, int width, int height)
{
    Chart c;
    c.path = path;
    c.station = tags.value(tag::Station);
    c.contents = tags.value(tag::Contents);
    c.startUtc = QDateTime::fromString(tags.value(tag::StartTime), Qt::ISODate).toUTC();
    if (width <= 0 || height <= 0) {
        c.placement.note = QStringLiteral("Cannot read the picture.");
        return c;
    }
    c.placement = placeFromTags(tags, width, height);
    if (c.placement.georef.isValid() && !chartExtent(c.placement.georef, &c.extent))
        c.placement.georef = ChartGeoref();
    return c;
}

std::shared_ptr<MapChartLayer::Pixels> MapChartLayer::pixelsFor(const Chart &chart, const QImage &picture) const
{
    auto p = std::make_shared<Pixels>();
    p->path = picture.isNull() ? chart.path : QString();
    p->memory = picture;
    p->params = chart.placement.georef.params();
    p->width = chart.placement.georef.width();
    p->height = chart.placement.georef.height();
    p->extent = chart.extent;
    p->revision = g_revisions++;
    // The placement is made again from its parameters on the drawing side, which may be
    // another thread: PROJ objects are not shared between threads.
    m_build->remember(p);
    return p;
}

MapChartLayer::Entry *MapChartLayer::find(const QString &path)
{
    for (Entry &e : m_entries)
        if (e.chart.path == path)
            return &e;
    return nullptr;
}

const MapChartLayer::Chart *MapChartLayer::chart(const QString &path) const
{
    for (const Entry &e : m_entries)
        if (e.chart.path == path)
            return &e.chart;
    return nullptr;
}

QList<MapChartLayer::Chart> MapChartLayer::charts() const
{
    QList<Chart> out;
    out.reserve(m_entries.size());
    for (const Entry &e : m_entries)
        out << e.chart;
    return out;
}

void MapChartLayer::insert(Entry entry)
{
    remove(entry.chart.path);
    // Newest first; a chart without a time goes last.
    const auto at = std::find_if(m_entries.begin(), m_entries.end(), [&entry](const Entry &e) {
        return !e.chart.startUtc.isValid()
               || (entry.chart.startUtc.isValid() && entry.chart.startUtc > e.chart.startUtc)
               || (entry.chart.startUtc == e.chart.startUtc && entry.chart.path > e.chart.path);
    });
    m_entries.insert(at, std::move(entry));
    trimList();
}

void MapChartLayer::trimList()
{
    // The oldest go first, those the user asked for last: the list never grows past its length.
    while (m_entries.size() > MaxCharts) {
        auto victim = m_entries.end();
        for (int pass = 0; pass < 3 && victim == m_entries.end(); ++pass)
            for (auto it = m_entries.end(); it != m_entries.begin();) {
                --it;
                const bool shown = isShown(it->chart);
                if ((pass == 0 && !shown && it->chart.choice != Choice::Shown)
                    || (pass == 1 && it->chart.choice != Choice::Shown) || pass == 2) {
                    victim = it;
                    break;
                }
            }
        m_entries.erase(victim);
    }
}

bool MapChartLayer::addPlacedChart(const Chart &chart, Choice choice)
{
    if (!chart.placement.georef.isValid())
        return false;
    Entry e;
    e.chart = chart;
    e.chart.choice = choice;
    if (const Chart *before = this->chart(chart.path)) {
        // Placed again: what the user said of it stays.
        if (choice == Choice::Auto)
            e.chart.choice = before->choice;
        e.chart.opacity = before->opacity;
    }
    e.pixels = pixelsFor(e.chart, QImage());
    insert(std::move(e));
    return true;
}

Placement MapChartLayer::addPicture(const QString &path, Choice choice)
{
    TagMap tags;
    int width = 0, height = 0;
    QString error;
    if (!readPngHead(path, &tags, &width, &height, &error)) {
        Placement p;
        p.note = QStringLiteral("Cannot read the picture's tags: %1.").arg(error);
        return p;
    }
    const Chart c = placedChart(path, tags, width, height);
    addPlacedChart(c, choice);
    return c.placement;
}

void MapChartLayer::addChart(const QString &path, const QImage &picture, const ChartGeoref &georef)
{
    Entry e;
    e.chart.path = path;
    e.chart.placement.georef = georef;
    e.chart.placement.hasCorners = true;
    e.chart.choice = Choice::Shown;
    if (!georef.isValid() || !chartExtent(georef, &e.chart.extent))
        return;
    e.pixels = pixelsFor(e.chart, picture.convertToFormat(QImage::Format_Grayscale8));
    insert(std::move(e));
}

bool MapChartLayer::reload(const QString &path)
{
    const Entry *e = find(path);
    if (!e)
        return false;
    const Choice choice = e->chart.choice;
    const double opacity = e->chart.opacity;
    TagMap tags;
    int width = 0, height = 0;
    readPngHead(path, &tags, &width, &height);
    Chart c = placedChart(path, tags, width, height);
    if (!c.placement.georef.isValid())
        return true; // kept as it was placed
    c.opacity = opacity;
    addPlacedChart(c, choice);
    return true;
}

bool MapChartLayer::remove(const QString &path)
{
    return m_entries.removeIf([&path](const Entry &e) { return e.chart.path == path; }) > 0;
}

bool MapChartLayer::setChoice(const QString &path, Choice choice)
{
    Entry *e = find(path);
    if (!e)
        return false;
    e->chart.choice = choice;
    return true;
}

bool MapChartLayer::setChartOpacity(const QString &path, double opacity)
{
    Entry *e = find(path);
    if (!e)
        return false;
    e->chart.opacity = opacity < 0 ? -1 : std::clamp(opacity, 0.0, 1.0);
    return true;
}

bool MapChartLayer::isShown(const Chart &c) const
{
    if (c.choice != Choice::Auto)
        return c.choice == Choice::Shown;
    if (m_rule.maxAgeHours > 0 && c.startUtc.isValid()) {
        const QDateTime now = m_now ? m_now() : QDateTime::currentDateTimeUtc();
        if (c.startUtc.secsTo(now) > qint64(m_rule.maxAgeHours) * 3600)
            return false;
    }
    if (!m_rule.newestOfEachProduct)
        return true;
    // The list is newest first: the first of its product is the newest.
    const QString key = productKey(c);
    for (const Entry &e : m_entries)
        if (productKey(e.chart) == key)
            return e.chart.path == c.path;
    return true;
}

void MapChartLayer::setBackground(std::function<void()> ready)
{
    m_build->start(std::move(ready));
}

void MapChartLayer::stopBackground()
{
    m_build->stop();
    const std::lock_guard<std::mutex> guard(m_build->lock);
    m_build->quit = false;
    m_build->hasJob = false;
    m_build->ready = nullptr;
}

void MapChartLayer::setMemoryBudget(qint64 bytes)
{
    const std::lock_guard<std::mutex> working(m_build->work);
    m_build->budget = bytes;
}

qint64 MapChartLayer::bytesHeld() const
{
    return m_build->bytes();
}

int MapChartLayer::warpsMade() const
{
    return m_build->warps;
}

MapChartLayer::BuildKey MapChartLayer::keyFor(const ViewTransform &view) const
{
    // The charts to draw: shown, lying in the view, the newest last (on top).
    Build::Key key;
    key.view = view;
    const QRect bounds(0, 0, view.width, view.height);
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it) {
        if (!isShown(it->chart) || paneRect(it->chart.extent, view, bounds).isEmpty())
            continue;
        const int alpha = std::clamp(int(std::lround(opacityOf(it->chart) * 255)), 0, 255);
        if (alpha > 0)
            key.items.push_back({it->pixels, it->pixels->revision, alpha});
    }
    return key;
}

bool MapChartLayer::ready(const ViewTransform &view) const
{
    const Build::Key key = keyFor(view);
    if (!m_enabled || key.items.empty())
        return true;
    const std::lock_guard<std::mutex> guard(m_build->lock);
    return m_build->done.valid && m_build->done.key == key;
}

void MapChartLayer::draw(QPainter &painter, const ViewTransform &view)
{
    if (!m_enabled || view.width <= 0 || view.height <= 0)
        return;
    const Build::Key key = keyFor(view);
    if (key.items.empty())
        return;
    QImage image;
    QRect rect;
    bool exact = false, background = false;
    {
        const std::lock_guard<std::mutex> guard(m_build->lock);
        const Build::Picture &done = m_build->done;
        background = m_build->thread.joinable();
        QPoint shift;
        if (done.valid && done.key == key) {
            image = done.image;
            rect = done.rect;
            exact = true;
        } else if (background && done.valid && wholeShift(done.key.view, view, &shift)) {
            // Until this view's picture is made: the last one, moved along with the map.
            image = done.image;
            rect = done.rect.translated(shift);
        }
    }
    if (!exact && background) {
        m_build->request(key);
    } else if (!exact) {
        Build::Picture made = m_build->make(key, {});
        image = made.image;
        rect = made.rect;
        const std::lock_guard<std::mutex> guard(m_build->lock);
        m_build->done = std::move(made);
    }
    if (!image.isNull())
        painter.drawImage(rect.topLeft(), image);
}

bool saveGridPoints(const QString &path, const std::vector<GridPoint> &points, QString *error)
{
    TagMap change;
    change.insert(tag::GridPoints, points.size() >= 2 ? formatGridPoints(points) : QString());
    return writeHandFix(path, change, error);
}

bool exportChart(const QString &picturePath, const QString &geoTiffPath, const QString &pngPath, QString *error,
                 bool force, bool *pngWritten)
{
    if (pngWritten)
        *pngWritten = false;
    QImage picture;
    const Placement p = placePicture(picturePath, &picture);
    if (!p.georef.isValid() || (!p.georef.fits() && !force)) {
        if (error)
            *error = p.note;
        return false;
    }
    const GreyPicture grey{picture.constBits(), picture.width(), picture.height(), int(picture.bytesPerLine())};
    if (!geoTiffPath.isEmpty() && !writeGeoTiff(geoTiffPath, grey, p.georef, error))
        return false;
    if (pngPath.isEmpty() || p.georef.projection() != ChartProjection::Mercator)
        return true;
    const QFileInfo from(picturePath), to(pngPath);
    const bool same = to.exists() && from.canonicalFilePath() == to.canonicalFilePath();
    if (!same) {
        // The pixels alone: a copy carrying the reception's tags would be taken for a second
        // received chart (listed, drawn on the map, pruned with the folder).
        QImage bare(picture.width(), picture.height(), picture.format());
        for (int y = 0; y < picture.height(); ++y)
            std::copy_n(picture.constScanLine(y), picture.bytesPerLine(), bare.scanLine(y));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!bare.save(&buffer, "PNG")) {
            if (error)
                *error = QStringLiteral("cannot encode %1 as PNG").arg(pngPath);
            return false;
        }
        // The copy replaces an older export only once it is whole.
        if (!writeWholeFile(pngPath, png, OutputFile::Place::Replace, error))
            return false;
    }
    if (!writeWorldFile(pngPath, p.georef, error))
        return false;
    if (pngWritten)
        *pngWritten = true;
    return true;
}

} // namespace orvane::geo
