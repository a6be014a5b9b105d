// A placed chart warped into the map's picture: every map pixel is taken back to its latitude
// and longitude and forward into the chart's own projection. The exact mapping is worked out on
// a coarse grid of map pixels only; the pixels between take it by interpolation, which for
// these smooth projections stays well under a pixel from the exact one.
#pragma once

#include "ChartGeoref.h"
#include "ViewTransform.h"

#include <QImage>
#include <QList>
#include <QPoint>

class QPainter;

namespace orvane::geo {

class ChartWarp {
public:
    static constexpr int DefaultGridStep = 32; // map pixels between exact points

    // `picture` is the received picture in any format; it is read as grey. `halves`, when given,
    // are the picture at half, quarter... size (makeHalves), used where the map shows the chart
    // smaller than the picture: a better picture and far less memory to read.
    ChartWarp(const ViewTransform &view, const ChartGeoref &georef, const QImage &picture,
              const QList<QImage> *halves = nullptr);

    // The grey picture halved again and again down to about 64 pixels across.
    static QList<QImage> makeHalves(const QImage &picture);

    void setGridStep(int pixels) { m_step = pixels < 1 ? 1 : pixels; }

    // The chart over the part of the pane it covers, premultiplied with `opacity` (0..1), and
    // that part's top-left corner in pane pixels. Null when the chart is out of view.
    QImage render(double opacity, QPoint *topLeft) const;
    // The same as grey (8 bits a pixel, a quarter of the memory) where 0 is no chart: the
    // chart's black is 1. For a layer that keeps the warped chart and blends it later.
    QImage renderMask(QPoint *topLeft) const;
    // The same, drawn onto the painter (which paints the map's picture).
    void draw(QPainter &painter, double opacity) const;

    // The chart's picture position of a pane pixel's centre, exactly; false where the chart's
    // projection has no answer.
    bool pictureAt(int x, int y, double *px, double *py) const;
    // Position of a pane pixel's centre, degrees east and north positive.
    LonLat lonLatAt(int x, int y) const;

private:
    enum class Output {
        Premultiplied, // a new ARGB image
        Blend,         // blended into the target (opaque, the view's size)
        Mask,          // a new grey image, 0 outside the chart
    };
    QImage warp(double opacity, QPoint *topLeft, QImage *target, Output output) const;
    double lonAt(int x) const;
    double latAt(int y) const;

    ViewTransform m_view;
    const ChartGeoref &m_georef;
    QImage m_grey;
    const QList<QImage> *m_halves = nullptr;
    int m_step = DefaultGridStep;
};

} // namespace orvane::geo
