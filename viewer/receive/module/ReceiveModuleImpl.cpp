#include "LinkedReceiveModule.h"

#include "AutoPlaceJob.h"
#include "ChartExport.h"
#include "ChartGeoref.h"
#include "ChartListDialog.h"
#include "ChartPlacer.h"
#include "ChartValidity.h"
#include "DataFiles.h"
#include "FreedMemory.h"
#include "HandFixDialog.h"
#include "MapChartLayer.h"
#include "MapViewTransform.h"
#include "PictureCatalogue.h"
#include "Profile.h"
#include "ReceiveMenu.h"
#include "ScheduleFiles.h"
#include "SoundInputs.h"
#include "ViewState.h"
#include "ViewerWatch.h"
#include "WorldCoastlines.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace orvane {
namespace {

class ReceiveSide final : public ReceiveModule {
public:
    ReceiveSide(ReceiveHost *host, QMenu *menu);
    ~ReceiveSide() override;

    ReceiveMenu *receiveMenu() const override { return m_menu; }
    geo::MapChartLayer &chartsOnMap() override { return m_charts; }
    void drawCharts(QPainter &painter, const MapViewport &viewport) override
    {
        m_charts.draw(painter, viewTransformOf(viewport));
    }
    QString showChartOnMap(const QString &picturePath, bool zoomTo, bool *worthTelling) override
    {
        return putOnMap(picturePath, geo::MapChartLayer::Choice::Shown, zoomTo, worthTelling);
    }
    QString watchState() const override { return m_watch ? m_watch->stateLine() : QString(); }

private:
    QString putOnMap(const QString &picturePath, geo::MapChartLayer::Choice choice, bool zoomTo, bool *worthTelling);
    void chartsChanged();
    void zoomTo(const geo::GeoExtent &e);
    void loadPlacedCharts();
    void openChartList();
    void placeAutomatically(QWidget *gallery, const QString &path);
    void fixByHand(QWidget *gallery, const QString &path);

    ReceiveHost *m_host;
    geo::MapChartLayer m_charts;
    QPointer<ReceiveMenu> m_menu;
    QPointer<ViewerWatch> m_watch;
    QPointer<AutoPlaceJob> m_placing;
    QPointer<ChartListDialog> m_chartList;
    // Each chart the receive window or the watch list saves is placed from its own coastlines;
    // the windows' engines reach the placer through the handle, cleared before the placer goes.
    struct PlacerHandle {
        std::mutex lock;
        geo::ChartPlacer *placer = nullptr;
    };
    std::shared_ptr<PlacerHandle> m_placerHandle = std::make_shared<PlacerHandle>();
    std::unique_ptr<geo::ChartPlacer> m_autoPlacer;
    QPointer<QAction> m_onMap;
};

// The charts on the map as the user left them, in the settings file.
const char *const kChartMapSection = "CHARTMAP";

// Where exports go unless the user says otherwise: the folder of the last export, else a folder
// of their own, never the received charts' folder, where a copy would look like a second
// received chart.
QString exportFolder()
{
    QString folder = profileString("RECEIVE", "exportfolder", QString());
    if (folder.isEmpty())
        folder = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                     .filePath(QStringLiteral("Radiofax charts"));
    QDir().mkpath(folder);
    return folder;
}

// Several charts exported into one folder, each as its name says, off the interface thread;
// the ones that could not go (a placement that does not fit is not forced) are listed after.
void exportSeveral(QWidget *gallery, const QStringList &paths)
{
    const QString folder =
        QFileDialog::getExistingDirectory(gallery, QStringLiteral("Export %1 charts as GeoTIFF to").arg(paths.size()),
                                          exportFolder());
    if (folder.isEmpty())
        return;
    writeProfileString("RECEIVE", "exportfolder", folder);
    QPointer<QWidget> owner(gallery);
    QThreadPool::globalInstance()->start([paths, folder, owner] {
        QStringList problems;
        for (const QString &path : paths) {
            const QString base = QDir(folder).filePath(QFileInfo(path).completeBaseName());
            QString error;
            if (!geo::exportChart(path, base + QStringLiteral(".tif"), base + QStringLiteral("_world.png"), &error))
                problems << QFileInfo(path).fileName() + QStringLiteral(": ") + error;
        }
        QMetaObject::invokeMethod(qApp, [owner, problems, count = paths.size()] {
            if (!owner)
                return;
            if (problems.isEmpty())
                QMessageBox::information(owner, QStringLiteral("Export"),
                                         QStringLiteral("%1 charts exported.").arg(count));
            else
                QMessageBox::warning(owner, QStringLiteral("Export"), problems.join(QLatin1Char('\n')));
        });
    });
}

// The map resources the viewer carries, for the world's coastlines.
QByteArray mapResource(const char *name)
{
    QFile file(QStringLiteral(":/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The gallery's Export of one chart: the format by the name chosen (KAP for a chart plotter
// first), into the export folder.
void exportChartFrom(QWidget *gallery, const QString &path)
{
    const QString filters =
        QStringLiteral("KAP for chart plotters (*.kap);;MBTiles (*.mbtiles);;GeoTIFF (*.tif *.tiff);;"
                       "PNG with world file, Mercator charts (*.png)");
    const char *const extensions[] = {"kap", "mbtiles", "tif", "png"};
    const QString folder = exportFolder();
    const QFileInfo picture(path);
    QString filter;
    QString out =
        QFileDialog::getSaveFileName(gallery, QStringLiteral("Export the chart"),
                                     QDir(folder).filePath(picture.completeBaseName() + QStringLiteral(".kap")),
                                     filters, &filter);
    if (out.isEmpty())
        return;
    if (geo::exportFormatOf(out) == geo::ExportFormat::Unknown) {
        const int chosen = std::max(0, int(filters.split(QStringLiteral(";;")).indexOf(filter)));
        out += QLatin1Char('.') + QLatin1String(extensions[chosen]);
    }
    writeProfileString("RECEIVE", "exportfolder", QFileInfo(out).absolutePath());
    // A placement that does not fit goes out only when the user says so, having read why.
    const geo::Placement placed = geo::placePicture(path);
    const bool force = placed.georef.isValid() && !placed.georef.fits()
                       && QMessageBox::question(gallery, QStringLiteral("Export"),
                                                placed.note + QStringLiteral("\n\nExport it as it is placed?"))
                              == QMessageBox::Yes;
    if (placed.georef.isValid() && !placed.georef.fits() && !force)
        return;
    QString error, note;
    if (!geo::exportPlacedChart(path, out, &error, force, &note)) {
        QMessageBox::warning(gallery, QStringLiteral("Export"), QStringLiteral("Not exported: %1").arg(error));
        return;
    }
    QMessageBox::information(gallery, QStringLiteral("Export"),
                             QStringLiteral("Exported %1\n(%2)").arg(QDir::toNativeSeparators(out), note));
}

ReceiveSide::ReceiveSide(ReceiveHost *host, QMenu *menu)
    : m_host(host)
{
    QWidget *window = host->mainWindow();
    m_menu = new ReceiveMenu(menu, window, [host] {
        // The broadcast by its indexes into the schedule: the labels every program gives it.
        const ReceiveHost::Selection s = host->selection();
        const Schedule &schedule = host->schedule();
        SelectedBroadcast selected{broadcastLabels(schedule, s.station, s.entry), s.area, QString()};
        if (selected.labels.station >= 0)
            selected.statusLine = schedule.stations[selected.labels.station].statusLine;
        return selected;
    });

    const QString dataDir = dataFolder(host->workDir());
    m_autoPlacer = std::make_unique<geo::ChartPlacer>(
        programWorldCoastlines,
        [dataDir]() -> std::shared_ptr<const Schedule> {
            ScheduleFiles files;
            QString error;
            if (!files.load(dataDir, &error))
                return nullptr;
            return std::make_shared<const Schedule>(files.schedule);
        },
        [this, menu = m_menu](const QString &path, const geo::SavedPlacement &placed) {
            // Placed now, or by its own tags already (its corners, a hand fix): it joins the list
            // of charts on the map; whether it shows, the rule says (the newest of its kind).
            const bool placedByTags = !placed.searched && placed.error.isEmpty();
            if (!placedByTags && (!placed.written || !placed.result.placed))
                return;
            // Queued to the menu: dropped when the menu is gone.
            QMetaObject::invokeMethod(
                menu.data(), [this, path] { putOnMap(path, geo::MapChartLayer::Choice::Auto, false, nullptr); },
                Qt::QueuedConnection);
        });
    m_placerHandle->placer = m_autoPlacer.get();
    m_menu->afterSave = [handle = m_placerHandle](const QString &path) {
        const std::lock_guard<std::mutex> guard(handle->lock);
        if (handle->placer)
            handle->placer->placeLater(path);
    };

    // Captures from the watch list while the viewer runs.
    m_watch = new ViewerWatch(host->workDir(), host->settingsPath(), window);
    m_watch->soundInput = [] { return QString::fromUtf8(chosenSoundInputId()); };
    m_watch->update();
    // A new sound input choice reaches the captures at once.
    QObject::connect(m_menu->soundInputMenu(), &QMenu::triggered, m_watch, [this] { m_watch->update(); });
    QObject::connect(m_menu->addItem(QStringLiteral("&Watch list...")), &QAction::triggered, m_watch, [host, this] {
        const ReceiveHost::Selection s = host->selection();
        const Schedule &schedule = host->schedule();
        const bool entry =
            s.station >= 0 && s.station < schedule.stations.size() && s.entry >= 0 && s.entry < schedule.entries.size();
        m_watch->openDialog(host->mainWindow(), entry ? schedule.stations[s.station].name.simplified() : QString(),
                            entry ? &schedule.entries[s.entry] : nullptr);
    });

    // The charts on the map: warped and blended off the interface thread, the map drawn again
    // when a view's picture is ready; which show and how strongly as the user left it.
    m_charts.setOpacity(std::clamp(profileInt(kChartMapSection, "opacity", 70), 0, 100) / 100.0);
    m_charts.setRule(
        {profileInt(kChartMapSection, "newest", 1) != 0, std::max(0, profileInt(kChartMapSection, "maxhours", 48))});
    m_charts.setBackground([menu = m_menu, host] {
        QMetaObject::invokeMethod(
            menu.data(), [host] { host->chartsChanged(); }, Qt::QueuedConnection);
    });
    QAction *onMap = m_menu->addItem(QStringLiteral("Show received charts on the &map"));
    onMap->setCheckable(true);
    onMap->setChecked(m_charts.enabled());
    QObject::connect(onMap, &QAction::toggled, m_menu, [this](bool on) {
        m_charts.setEnabled(on);
        chartsChanged();
    });
    m_onMap = onMap;
    QObject::connect(m_menu->addItem(QStringLiteral("Charts &on the map...")), &QAction::triggered, m_menu,
                     [this] { openChartList(); });
    loadPlacedCharts();

    m_menu->addGalleryButton(
        QStringLiteral("Show on &map"), true, [this, onMap](QWidget *gallery, const QStringList &paths) {
            onMap->setChecked(true);
            QStringList notes;
            for (const QString &path : paths) {
                bool worthTelling = false;
                // The map goes to the one chart shown, or to the first of several.
                const QString note = showChartOnMap(path, path == paths.first(), &worthTelling);
                if (worthTelling)
                    notes << (paths.size() > 1 ? QFileInfo(path).fileName() + QStringLiteral(": ") + note : note);
            }
            if (!notes.isEmpty())
                QMessageBox::information(gallery, QStringLiteral("Show on map"), notes.join(QLatin1Char('\n')));
        });
    m_menu->addGalleryButton(QStringLiteral("&Place automatically"), false,
                             [this](QWidget *gallery, const QStringList &paths) {
                                 placeAutomatically(gallery, paths.first());
                             });
    m_menu->addGalleryButton(QStringLiteral("Fix by &hand..."), false,
                             [this](QWidget *gallery, const QStringList &paths) { fixByHand(gallery, paths.first()); });
    m_menu->addGalleryButton(QStringLiteral("E&xport..."), true, [](QWidget *gallery, const QStringList &paths) {
        if (paths.size() > 1)
            exportSeveral(gallery, paths);
        else
            exportChartFrom(gallery, paths.first());
    });
    // A chart moved to the trash leaves the map too.
    m_menu->chartsDeleted = [this](const QStringList &paths) {
        bool changed = false;
        for (const QString &path : paths)
            changed = m_charts.remove(path) || changed;
        if (changed)
            chartsChanged();
    };
}

void ReceiveSide::placeAutomatically(QWidget *gallery, const QString &path)
{
    if (!m_placing)
        m_placing = new AutoPlaceJob(mapResource("WORLD_HDR.bin"), mapResource("WORLD_WIN.bin"),
                                     mapResource("WORLD_LIN.bin"), dataFolder(m_host->workDir()), m_menu);
    if (!m_placing->start(path))
        return;
    auto *progress = new QProgressDialog(QStringLiteral("Looking for the chart's coastlines on the world map..."),
                                         QStringLiteral("Stop"), 0, 0, gallery);
    progress->setWindowTitle(QStringLiteral("Place automatically"));
    progress->setAttribute(Qt::WA_DeleteOnClose);
    progress->setMinimumDuration(0);
    QObject::connect(progress, &QProgressDialog::canceled, m_placing, &AutoPlaceJob::cancel);
    QPointer<QWidget> owner(gallery);
    QPointer<QProgressDialog> shown(progress);
    auto *context = new QObject(m_placing);
    QObject::connect(m_placing, &AutoPlaceJob::finished, context,
                     [this, owner, shown, context](const QString &picture, bool placed, const QString &note) {
                         context->deleteLater();
                         if (shown)
                             shown->close();
                         if (placed)
                             showChartOnMap(picture, true, nullptr);
                         if (owner)
                             QMessageBox::information(owner, QStringLiteral("Place automatically"), note);
                     });
    progress->show();
}

void ReceiveSide::fixByHand(QWidget *gallery, const QString &path)
{
    bool fixed = false;
    {
        HandFixDialog dialog(path, gallery);
        fixed = dialog.exec() == QDialog::Accepted;
    }
    releaseFreedMemory(); // the picture and its zoomed copies went with the dialog
    if (fixed)
        showChartOnMap(path, true, nullptr);
}

ReceiveSide::~ReceiveSide()
{
    m_charts.stopBackground(); // nothing told to the menu after this
    {
        const std::lock_guard<std::mutex> guard(m_placerHandle->lock);
        m_placerHandle->placer = nullptr;
    }
    m_autoPlacer.reset(); // a search in progress ends; its chart stays as saved
    // Before the main window goes: a capture in progress is saved, marked incomplete.
    delete m_watch;
    delete m_menu;
}

QString ReceiveSide::putOnMap(const QString &picturePath, geo::MapChartLayer::Choice choice, bool zoomTo,
                              bool *worthTelling)
{
    const geo::Placement placed = m_charts.addPicture(picturePath, choice);
    if (worthTelling)
        *worthTelling = !placed.georef.fits() || placed.projectionAssumed;
    if (!placed.georef.isValid())
        return placed.note;
    chartsChanged();
    if (zoomTo)
        if (const geo::MapChartLayer::Chart *c = m_charts.chart(picturePath))
            this->zoomTo(c->extent);
    return placed.note;
}

void ReceiveSide::zoomTo(const geo::GeoExtent &e)
{
    // A little sea around the chart.
    const double margin = 0.05 * std::max(e.east - e.west, e.north - e.south);
    m_host->zoomMapTo((e.west - margin) * 60, -(e.north + margin) * 60, (e.east + margin) * 60,
                      -(e.south - margin) * 60);
}

void ReceiveSide::chartsChanged()
{
    m_host->chartsChanged();
    if (m_chartList)
        m_chartList->refresh();
    if (m_onMap && m_onMap->isChecked() != m_charts.enabled()) {
        const QSignalBlocker quiet(m_onMap);
        m_onMap->setChecked(m_charts.enabled());
    }
}

void ReceiveSide::loadPlacedCharts()
{
    // The charts received before this start that their tags place, the newest first, read from
    // the folder's catalogue and placed off the interface thread; the rule shows the newest of
    // each kind.
    const QString folder = pictureFolder();
    const int hours = m_charts.rule().maxAgeHours;
    QPointer<ReceiveMenu> menu(m_menu);
    QThreadPool::globalInstance()->start([this, folder, hours, menu] {
        PictureCatalogue catalogue(folder);
        if (!QFileInfo(folder).isDir() || !catalogue.syncIfNeeded())
            return;
        // A week back at least, so that a limit raised later finds charts; no limit: the newest.
        const QDateTime since =
            hours > 0 ? QDateTime::currentDateTimeUtc().addSecs(-3600LL * std::max(hours, 7 * 24)) : QDateTime();
        QList<geo::MapChartLayer::Chart> charts;
        for (const CatalogueEntry &e : catalogue.placed(since)) {
            if (charts.size() >= geo::MapChartLayer::MaxCharts)
                break;
            charts << geo::MapChartLayer::placedChart(QDir(folder).filePath(e.name), e.tags, e.width, e.height);
        }
        QMetaObject::invokeMethod(
            qApp,
            [this, menu, charts] {
                if (!menu) // the module is gone
                    return;
                for (const geo::MapChartLayer::Chart &c : charts)
                    if (!m_charts.chart(c.path)) // one shown meanwhile keeps how it was shown
                        m_charts.addPlacedChart(c, geo::MapChartLayer::Choice::Auto);
                chartsChanged();
            },
            Qt::QueuedConnection);
    });
}

void ReceiveSide::openChartList()
{
    if (!m_chartList) {
        m_chartList = new ChartListDialog(m_charts, m_host->mainWindow());
        m_chartList->setAttribute(Qt::WA_DeleteOnClose);
        givesMemoryBack(m_chartList);
        m_chartList->changed = [this] {
            writeProfileInt(kChartMapSection, "opacity", int(std::lround(m_charts.opacity() * 100)));
            writeProfileInt(kChartMapSection, "newest", m_charts.rule().newestOfEachProduct ? 1 : 0);
            writeProfileInt(kChartMapSection, "maxhours", m_charts.rule().maxAgeHours);
            m_host->chartsChanged();
            if (m_onMap && m_onMap->isChecked() != m_charts.enabled()) {
                const QSignalBlocker quiet(m_onMap);
                m_onMap->setChecked(m_charts.enabled());
            }
        };
        m_chartList->goTo = [this](const geo::GeoExtent &e) { zoomTo(e); };
        m_chartList->removeChart = [this](const QString &path) {
            if (m_charts.remove(path))
                m_host->chartsChanged();
        };
        // The valid times from the schedule, read off the interface thread.
        const QString dataDir = dataFolder(m_host->workDir());
        QList<QPair<QString, QPair<QString, QDateTime>>> asked;
        for (const geo::MapChartLayer::Chart &c : m_charts.charts())
            asked.append({c.path, {c.station, c.startUtc}});
        QPointer<ChartListDialog> list(m_chartList);
        QThreadPool::globalInstance()->start([dataDir, asked, list] {
            ScheduleFiles files;
            QString error;
            if (!files.load(dataDir, &error))
                return;
            QHash<QString, QString> valid;
            for (const auto &a : asked)
                valid.insert(a.first, scheduledValidTime(files, a.second.first, a.second.second));
            QMetaObject::invokeMethod(
                qApp,
                [list, valid] {
                    if (list)
                        list->model()->setValidTimes(valid);
                },
                Qt::QueuedConnection);
        });
    }
    m_chartList->refresh();
    m_chartList->show();
    m_chartList->raise();
    m_chartList->activateWindow();
}

} // namespace

ReceiveModule *createReceiveModule(int version, ReceiveHost *host, QMenu *menu)
{
    if (version != ReceiveModuleVersion || !host || !menu)
        return nullptr;
    // A loaded module has its own copy of the settings path that the sound input choice and
    // the picture folder are kept under.
    g_workDir = host->workDir();
    g_settingsPath = host->settingsPath();
    return new ReceiveSide(host, menu);
}

} // namespace orvane
