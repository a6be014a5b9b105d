// The received charts shown on the world map: the list of placed pictures, the switch for all
// of them ("Show received charts on the map"), which of them show (the newest of each product,
// none older than a limit, or as the user chose for each), the opacity of all or of each, and
// their drawing, newest on top. The map pane calls draw() after its land layers and before its
// overlays.
//
// Drawing a hundred charts each paint would cost far more than the map: each chart is warped
// once per view scale into a grey picture of its own (kept while the scale stays, a scroll
// only moves it), the shown ones are blended once per view into one picture, and a paint of
// the same view only lays that picture on the map. With setBackground() the warping and
// blending run on a thread of their own and the map is told when a view's picture is ready;
// without it, draw() makes what is missing at once (tools, tests). What is kept has a limit:
// at most MaxCharts in the list, the pictures read again from their files when needed, the
// warped ones within a memory budget.
#pragma once

#include "ChartTags.h"
#include "ViewTransform.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class QPainter;

namespace orvane::geo {

class MapChartLayer {
public:
    static constexpr double DefaultOpacity = 0.7;
    static constexpr int MaxCharts = 400;
    static constexpr qint64 DefaultBudgetBytes = qint64(64) << 20;

    // The user's word on one chart; Auto leaves it to the rule.
    enum class Choice {
        Auto,
        Shown,
        Hidden,
    };
    // Which charts show when the user has not said: the newest of each product (a station's
    // chart of one contents), and none started more than maxAgeHours ago (0: no limit).
    struct ShowRule {
        bool newestOfEachProduct = true;
        int maxAgeHours = 48;
    };

    struct Chart {
        QString path; // the picture file, or any name for a picture added in memory
        QDateTime startUtc;
        QString station;
        QString contents;
        Placement placement;
        GeoExtent extent; // where it lies, degrees
        Choice choice = Choice::Auto;
        double opacity = -1; // 0..1, or below 0 for the layer's
    };

    MapChartLayer();
    ~MapChartLayer();
    MapChartLayer(const MapChartLayer &) = delete;
    MapChartLayer &operator=(const MapChartLayer &) = delete;

    bool enabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }
    double opacity() const { return m_opacity; }
    void setOpacity(double opacity);
    ShowRule rule() const { return m_rule; }
    void setRule(const ShowRule &rule) { m_rule = rule; }
    // The clock the age limit is counted on (the system's UTC clock unless set).
    void setClock(std::function<QDateTime()> nowUtc) { m_now = std::move(nowUtc); }

    // A saved picture placed from its tags (its pixels read only when it is drawn). The note
    // says how, or why it cannot be placed; a picture that cannot be placed is not kept.
    Placement addPicture(const QString &path, Choice choice = Choice::Shown);
    // The chart of a saved picture as addPicture places it, for a thread that prepares many.
    static Chart placedChart(const QString &path, const TagMap &tags, int width, int height);
    // A chart placed elsewhere (placedChart), put in the list; false when it is not placed.
    bool addPlacedChart(const Chart &chart, Choice choice);
    // A picture already in memory, placed by the caller; shown.
    void addChart(const QString &path, const QImage &picture, const ChartGeoref &georef);
    // Places a picture again after its tags changed (a manual fix); false when not in the list.
    bool reload(const QString &path);
    bool remove(const QString &path);
    bool setChoice(const QString &path, Choice choice);
    bool setShown(const QString &path, bool shown) { return setChoice(path, shown ? Choice::Shown : Choice::Hidden); }
    bool setChartOpacity(const QString &path, double opacity);
    const Chart *chart(const QString &path) const;
    // Every chart in the list, newest first.
    QList<Chart> charts() const;
    int count() const { return int(m_entries.size()); }
    // Whether the chart shows now, by the user's choice or the rule.
    bool isShown(const Chart &chart) const;
    double opacityOf(const Chart &chart) const { return chart.opacity >= 0 ? chart.opacity : m_opacity; }

    // Builds the view's picture on a thread of its own from now on; `ready` is called on that
    // thread each time a view's picture is done (draw it again then).
    void setBackground(std::function<void()> ready);
    // Ends that thread (a picture being made is left); draw() makes what it needs again.
    void stopBackground();
    // The picture of this view is made: a draw() now costs only laying it on the map.
    bool ready(const ViewTransform &view) const;
    // Every shown chart that lies in the view, newest on top, when the layer is enabled.
    void draw(QPainter &painter, const ViewTransform &view);

    // Memory held for drawing (warped charts, pictures held, the view's picture); its limit
    // for the warped charts and pictures.
    qint64 bytesHeld() const;
    void setMemoryBudget(qint64 bytes);
    // Warps made so far (once per chart and view scale, unless the budget dropped one).
    int warpsMade() const;

    struct Pixels; // the warped chart and what it is made from, one per chart
    struct Build;  // the drawing side, shared with its thread
    struct BuildKey;

private:
    struct Entry {
        Chart chart;
        std::shared_ptr<Pixels> pixels;
    };
    Entry *find(const QString &path);
    void insert(Entry entry);
    void trimList();
    std::shared_ptr<Pixels> pixelsFor(const Chart &chart, const QImage &picture) const;
    // What a view's picture is made of.
    BuildKey keyFor(const ViewTransform &view) const;

    bool m_enabled = true;
    double m_opacity = DefaultOpacity;
    ShowRule m_rule;
    std::function<QDateTime()> m_now;
    QList<Entry> m_entries; // newest first
    std::shared_ptr<Build> m_build;
};

// Places a saved picture from its tags: the picture size comes from the file.
Placement placePicture(const QString &path, QImage *picture = nullptr);

// Writes a manual fix into the picture's tags (two or more points; fewer clears the fix).
bool saveGridPoints(const QString &path, const std::vector<GridPoint> &points, QString *error = nullptr);

// Exports a placed picture: a GeoTIFF, and for a Mercator chart a PNG copy with its world file
// when `pngPath` is not empty (`pngWritten` says whether it was). A placement that does not fit
// is exported only with `force`; otherwise `error` gets the note that says so.
bool exportChart(const QString &picturePath, const QString &geoTiffPath, const QString &pngPath,
                 QString *error = nullptr, bool force = false, bool *pngWritten = nullptr);

} // namespace orvane::geo
