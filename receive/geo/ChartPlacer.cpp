#include "ChartPlacer.h"

#include "PlacementMemory.h"
#include "PngText.h"
#include "StationLookup.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace orvane::geo {

std::optional<LonLat> stationLonLat(const Schedule &schedule, const QString &name)
{
    if (name.trimmed().isEmpty())
        return std::nullopt;
    const QList<int> named = stationsNamed(schedule, name);
    if (named.isEmpty())
        return std::nullopt;
    const Position &p = schedule.stations[named.first()].position; // minutes, south and east positive
    return LonLat{p.lonMinutes / 60.0, -p.latMinutes / 60.0};
}

SavedPlacement placeSavedPicture(const QString &path, const Coastlines &coast, const Schedule *schedule,
                                 const PlaceOptions &options)
{
    SavedPlacement out;
    QImageReader reader(path);
    const QImage image = reader.read().convertToFormat(QImage::Format_Grayscale8);
    TagMap tags;
    QString error;
    if (image.isNull() || !readPngText(path, &tags, &error)) {
        out.error = QStringLiteral("cannot read the picture: %1").arg(image.isNull() ? reader.errorString() : error);
        return out;
    }
    if (coast.empty()) {
        out.error = QStringLiteral("the world map is missing: nothing to place the chart on");
        return out;
    }
    if (!options.projection.isEmpty())
        tags.insert(tag::Projection, options.projection);
    if (!options.force) {
        const Placement now = placeFromTags(tags, image.width(), image.height());
        if (now.manual || now.automatic || now.georef.fits())
            return out;
    }
    std::optional<LonLat> station = options.near;
    if (!station && schedule)
        station = stationLonLat(*schedule, tags.value(tag::Station));
    PlacementHint hint = hintFromTags(tags, image.width(), station);
    // What earlier charts of the product taught, from the memory beside the pictures.
    const QString folder = QFileInfo(path).absolutePath();
    hint.remembered = PlacementMemory::read(folder).candidates(tags.value(tag::Station), tags.value(tag::Contents),
                                                               image.width(), image.height());
    out.nearKnown = hint.corners || hint.near || !hint.remembered.empty();
    out.handFixed = tags.contains(tag::GridPoints);
    if (!out.nearKnown && !options.wholeWorld) {
        out.error =
            QStringLiteral("neither the chart's corners nor its station's position are known: place it by hand, or "
                           "with \"Place automatically\", which searches the whole world");
        return out;
    }
    const GreyPicture grey{image.constBits(), image.width(), image.height(), int(image.bytesPerLine())};
    out.result = placeAutomatically(grey, coast, hint, options.stop);
    if (options.stop && options.stop())
        return out;
    out.searched = true;
    TagMap change = placementTags(out.result);
    if (!options.projection.isEmpty())
        change.insert(tag::Projection, options.projection);
    if (!writePngText(path, change, &error)) {
        out.error = QStringLiteral("cannot write the placement: %1").arg(error);
        return out;
    }
    out.written = true;
    if (out.result.placed) {
        // Remembered for the next chart of the product; a memory that cannot be written costs
        // that chart time, not its placement.
        TagMap placedTags = tags;
        for (auto it = change.begin(); it != change.end(); ++it)
            placedTags.insert(it.key(), it.value());
        QString memoryError;
        if (!rememberPlacement(path, placedTags, image.width(), image.height(), &memoryError))
            out.memoryError = memoryError;
    }
    return out;
}

ChartPlacer::ChartPlacer(CoastSource coast, ScheduleSource schedule, Done done)
    : m_coastSource(std::move(coast))
    , m_scheduleSource(std::move(schedule))
    , m_done(std::move(done))
{
    m_thread = std::thread([this] { run(); });
}

ChartPlacer::~ChartPlacer()
{
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_quit = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    m_idle.notify_all();
    m_thread.join();
}

void ChartPlacer::placeLater(const QString &path)
{
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_queue.push_back(path);
    }
    m_wake.notify_all();
}

void ChartPlacer::waitForDone()
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_idle.wait(guard, [this] { return m_quit || (m_queue.empty() && !m_busy); });
}

void ChartPlacer::run()
{
#ifdef __linux__
    // Behind the threads that read the sound: a chart placed a second later costs nothing.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
#endif
    std::optional<Coastlines> coast;
    std::shared_ptr<const Schedule> schedule;
    PlaceOptions options;
    options.wholeWorld = false;
    options.stop = [this] {
        const std::lock_guard<std::mutex> guard(m_lock);
        return m_quit;
    };
    for (;;) {
        QString path;
        {
            std::unique_lock<std::mutex> guard(m_lock);
            m_busy = false;
            m_idle.notify_all();
            m_wake.wait(guard, [this] { return m_quit || !m_queue.empty(); });
            if (m_quit)
                return;
            path = m_queue.front();
            m_queue.pop_front();
            m_busy = true;
        }
        if (!coast) {
            coast = m_coastSource ? m_coastSource() : Coastlines{};
            schedule = m_scheduleSource ? m_scheduleSource() : nullptr;
        }
        const SavedPlacement placed = placeSavedPicture(path, *coast, schedule.get(), options);
        if (m_done && !options.stop())
            m_done(path, placed);
    }
}

} // namespace orvane::geo
