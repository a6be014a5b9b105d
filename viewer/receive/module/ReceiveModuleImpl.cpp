#include "LinkedReceiveModule.h"

#include "AutoPlaceJob.h"
#include "ChartExport.h"
#include "ChartPlacer.h"
#include "ChartGeoref.h"
#include "HandFixDialog.h"
#include "Cp1252.h"
#include "MapChartLayer.h"
#include "MapViewTransform.h"
#include "Profile.h"
#include "ReceiveMenu.h"
#include "SoundInputs.h"
#include "ViewState.h"
#include "ViewerWatch.h"
#include "ScheduleFiles.h"
#include "WorldCoastlines.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QStandardPaths>

#include <algorithm>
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
    void drawCharts(QPainter &painter, const MapViewport &viewport) const override { m_charts.draw(painter, viewTransformOf(viewport)); }
    QString showChartOnMap(const QString &picturePath, bool zoomTo, bool *worthTelling) override;
    QString watchState() const override { return m_watch ? m_watch->stateLine() : QString(); }

private:
    void placeAutomatically(QWidget *gallery, const QString &path);
    void fixByHand(QWidget *gallery, const QString &path);

    ReceiveHost *m_host;
    geo::MapChartLayer m_charts;
    QPointer<ReceiveMenu> m_menu;
    QPointer<ViewerWatch> m_watch;
    QPointer<AutoPlaceJob> m_placing;
    // Each chart the receive window or the watch list saves is placed from its own coastlines;
    // the windows' engines reach the placer through the handle, cleared before the placer goes.
    struct PlacerHandle {
        std::mutex lock;
        geo::ChartPlacer *placer = nullptr;
    };
    std::shared_ptr<PlacerHandle> m_placerHandle = std::make_shared<PlacerHandle>();
    std::unique_ptr<geo::ChartPlacer> m_autoPlacer;
};

// The map resources the viewer carries, for the world's coastlines.
QByteArray mapResource(const char *name)
{
    QFile file(QStringLiteral(":/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The gallery's Export: the format by the name chosen (KAP for a chart plotter first), into a
// folder of its own by default, never the received charts' folder, where a copy would look like
// a second received chart.
void exportChartFrom(QWidget *gallery, const QString &path)
{
    const QString filters = QStringLiteral("KAP for chart plotters (*.kap);;MBTiles (*.mbtiles);;GeoTIFF (*.tif *.tiff);;"
                                           "PNG with world file, Mercator charts (*.png)");
    const char *const extensions[] = {"kap", "mbtiles", "tif", "png"};
    QString folder = profileString("RECEIVE", "exportfolder", QString());
    if (folder.isEmpty())
        folder = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(QStringLiteral("Radiofax charts"));
    QDir().mkpath(folder);
    const QFileInfo picture(path);
    QString filter;
    QString out = QFileDialog::getSaveFileName(gallery, QStringLiteral("Export the chart"),
                                               QDir(folder).filePath(picture.completeBaseName() + QStringLiteral(".kap")), filters, &filter);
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
                       && QMessageBox::question(gallery, QStringLiteral("Export"), placed.note + QStringLiteral("\n\nExport it as it is placed?"))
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
        const ReceiveHost::Selection s = host->selection();
        static const FrameRecord noStation;
        static const ListSet noEntries;
        static const FrqSet noFrequencies;
        return receiveParameters(s.station ? *s.station : noStation, s.entries ? *s.entries : noEntries,
                                 s.entries ? s.entryNumber : -1, s.frequencies ? *s.frequencies : noFrequencies);
    });

    const QString dataDir = QDir(host->workDir()).filePath(QStringLiteral("data"));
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
            if (!placed.written || !placed.result.placed)
                return;
            // Queued to the menu: dropped when the menu is gone.
            QMetaObject::invokeMethod(
                menu.data(),
                [this, path] {
                    if (m_charts.enabled())
                        showChartOnMap(path, false, nullptr);
                },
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
    m_watch->pictureFolder = [] { return pictureFolder(); };
    m_watch->update();
    // A new sound input choice reaches the captures at once.
    QObject::connect(m_menu->soundInputMenu(), &QMenu::triggered, m_watch, [this] { m_watch->update(); });
    QObject::connect(m_menu->addItem(QStringLiteral("&Watch list...")), &QAction::triggered, m_watch, [host, this] {
        const ReceiveHost::Selection s = host->selection();
        const bool entry = s.entry && s.station;
        m_watch->openDialog(host->mainWindow(), entry ? fromCp1252(s.station->stationName()).trimmed() : QString(),
                            entry ? s.entry : nullptr);
    });

    QAction *onMap = m_menu->addItem(QStringLiteral("Show received charts on the &map"));
    onMap->setCheckable(true);
    onMap->setChecked(m_charts.enabled());
    QObject::connect(onMap, &QAction::toggled, m_menu, [this](bool on) {
        m_charts.setEnabled(on);
        m_host->chartsChanged();
    });

    m_menu->addGalleryButton(QStringLiteral("Show on &map"), [this, onMap](QWidget *gallery, const QString &path) {
        onMap->setChecked(true);
        bool worthTelling = false;
        const QString note = showChartOnMap(path, true, &worthTelling);
        if (worthTelling)
            QMessageBox::information(gallery, QStringLiteral("Show on map"), note);
    });
    m_menu->addGalleryButton(QStringLiteral("&Place automatically"),
                             [this](QWidget *gallery, const QString &path) { placeAutomatically(gallery, path); });
    m_menu->addGalleryButton(QStringLiteral("Fix by &hand..."), [this](QWidget *gallery, const QString &path) { fixByHand(gallery, path); });
    m_menu->addGalleryButton(QStringLiteral("E&xport..."), [](QWidget *gallery, const QString &path) { exportChartFrom(gallery, path); });
}

void ReceiveSide::placeAutomatically(QWidget *gallery, const QString &path)
{
    if (!m_placing)
        m_placing = new AutoPlaceJob(mapResource("WORLD_HDR.bin"), mapResource("WORLD_WIN.bin"), mapResource("WORLD_LIN.bin"),
                                     QDir(m_host->workDir()).filePath(QStringLiteral("data")), m_menu);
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
    QObject::connect(m_placing, &AutoPlaceJob::finished, context, [this, owner, shown, context](const QString &picture, bool placed,
                                                                                             const QString &note) {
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
    HandFixDialog dialog(path, gallery);
    if (dialog.exec() == QDialog::Accepted)
        showChartOnMap(path, true, nullptr);
}

ReceiveSide::~ReceiveSide()
{
    {
        const std::lock_guard<std::mutex> guard(m_placerHandle->lock);
        m_placerHandle->placer = nullptr;
    }
    m_autoPlacer.reset(); // a search in progress ends; its chart stays as saved
    // Before the main window goes: a capture in progress is saved, marked incomplete.
    delete m_watch;
    delete m_menu;
}

QString ReceiveSide::showChartOnMap(const QString &picturePath, bool zoomTo, bool *worthTelling)
{
    const geo::Placement placed = m_charts.addPicture(picturePath);
    if (worthTelling)
        *worthTelling = !placed.georef.fits() || placed.projectionAssumed;
    if (!placed.georef.isValid())
        return placed.note;
    m_host->chartsChanged();
    geo::GeoExtent e;
    if (zoomTo && geo::chartExtent(placed.georef, &e)) {
        // A little sea around the chart.
        const double margin = 0.05 * std::max(e.east - e.west, e.north - e.south);
        m_host->zoomMapTo((e.west - margin) * 60, -(e.north + margin) * 60, (e.east + margin) * 60,
                          -(e.south - margin) * 60);
    }
    return placed.note;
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
