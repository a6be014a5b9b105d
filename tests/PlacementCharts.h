// Weather charts drawn for the tests and the benchmark of automatic placement, unlike the map
// that they are matched against: the coastlines simplified and pushed about by a pixel or two,
// small islands left out, drawn with other pens; isobars with their labels, fronts with their
// marks, text boxes over the map, a graticule and a frame; then cut as a received picture is
// (lines lost at the top or the bottom, another width than drawn, a slant) and spoilt by specks
// and fading. Each chart knows where it truly lies on the earth, in its own pixels.
#pragma once

#include "ChartGeoref.h"
#include "Coastlines.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace placementtest {

using orvane::geo::ChartGeoref;
using orvane::geo::ChartProjection;
using orvane::geo::Coastlines;
using orvane::geo::EarthModel;
using orvane::geo::LonLat;

struct ChartDrawing {
    const char *name = "";
    ChartProjection projection = ChartProjection::Mercator;
    LonLat centre;         // of the drawn chart
    double lon0 = 0;       // central meridian (polar, Lambert)
    double kmPerPixel = 5; // at the centre
    EarthModel earth = EarthModel::Sphere;
    int width = 1810, height = 1300; // as drawn
    unsigned seed = 1;

    // The drawing.
    double coastPen = 1.5;    // pixels
    double simplifyPx = 1.5;  // Douglas-Peucker tolerance on the drawn coast
    double displacePx = 1.0;  // smooth push of the coast
    double dropIslands = 0.3; // share of small islands left out
    int isobars = 12;         // pressure centres (0: none)
    int fronts = 3;
    int textBoxes = 3;
    double graticuleDegrees = 10; // 0: none

    // As received.
    int lostTop = 0;       // lines missing at the top (a late start)
    int lostBottom = 0;    // lines missing at the bottom (incomplete)
    double stretchX = 1.0; // received at another width: picture width / drawn width
    double slant = 0.0;    // pixels to the right per line
    double specks = 0.002; // share of pixels flipped
    int fadingStreaks = 4; // bands of lines greyed by fading
};

struct TestChart {
    QImage picture;    // grey, as received
    ChartGeoref truth; // where its pixels truly lie
};

namespace detail {

inline double dist2PointSegment(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / l2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.x() + t * dx - p.x(), ey = a.y() + t * dy - p.y();
    return ex * ex + ey * ey;
}

inline void simplify(const std::vector<QPointF> &in, int a, int b, double tol2, std::vector<char> *keep)
{
    if (b <= a + 1)
        return;
    double worst = -1;
    int at = -1;
    for (int i = a + 1; i < b; ++i) {
        const double d = dist2PointSegment(in[i], in[a], in[b]);
        if (d > worst) {
            worst = d;
            at = i;
        }
    }
    if (worst > tol2) {
        (*keep)[at] = 1;
        simplify(in, a, at, tol2, keep);
        simplify(in, at, b, tol2, keep);
    }
}

// A smooth random push, a few sine waves over the picture.
struct Push {
    double ax[3], ay[3], kx[3], ky[3], ph[3];
    double amplitude = 0;
    Push(std::mt19937 &rng, double amp)
        : amplitude(amp)
    {
        std::uniform_real_distribution<double> u(0, 1);
        for (int i = 0; i < 3; ++i) {
            ax[i] = u(rng) - 0.5;
            ay[i] = u(rng) - 0.5;
            kx[i] = (0.01 + 0.03 * u(rng)) * (u(rng) < 0.5 ? -1 : 1);
            ky[i] = (0.01 + 0.03 * u(rng)) * (u(rng) < 0.5 ? -1 : 1);
            ph[i] = 6.283 * u(rng);
        }
    }
    QPointF at(const QPointF &p) const
    {
        double dx = 0, dy = 0;
        for (int i = 0; i < 3; ++i) {
            const double s = std::sin(kx[i] * p.x() + ky[i] * p.y() + ph[i]);
            dx += ax[i] * s;
            dy += ay[i] * s;
        }
        return p + QPointF(dx, dy) * amplitude;
    }
};

// Marching squares over a coarse grid of a smooth field: the contour segments at `level`.
inline void contour(const std::vector<double> &f, int gw, int gh, double cell, double level, QPainterPath *path)
{
    auto at = [&](int x, int y) { return f[std::size_t(y) * gw + x]; };
    for (int y = 0; y + 1 < gh; ++y)
        for (int x = 0; x + 1 < gw; ++x) {
            const double v[4] = {at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y + 1)};
            const QPointF c[4] = {{x * cell, y * cell},
                                  {(x + 1) * cell, y * cell},
                                  {(x + 1) * cell, (y + 1) * cell},
                                  {x * cell, (y + 1) * cell}};
            QPointF cross[4];
            int n = 0;
            for (int e = 0; e < 4; ++e) {
                const double a = v[e] - level, b = v[(e + 1) % 4] - level;
                if ((a < 0) != (b < 0)) {
                    const double t = a / (a - b);
                    cross[n++] = c[e] + (c[(e + 1) % 4] - c[e]) * t;
                }
            }
            for (int i = 0; i + 1 < n; i += 2) {
                path->moveTo(cross[i]);
                path->lineTo(cross[i + 1]);
            }
        }
}

inline QPointF catmull(const QPointF &p0, const QPointF &p1, const QPointF &p2, const QPointF &p3, double t)
{
    const double t2 = t * t, t3 = t2 * t;
    return 0.5 * ((2 * p1) + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 + (-p0 + 3 * p1 - 3 * p2 + p3) * t3);
}

} // namespace detail

// The chart as drawn: projection `drawing.projection` on `drawing.earth`, the centre in the middle.
inline ChartGeoref drawnPlacement(const ChartDrawing &drawing)
{
    const bool south = drawing.centre.lat < 0;
    const double lon0 = drawing.projection == ChartProjection::Mercator ? drawing.centre.lon : drawing.lon0;
    const ChartGeoref unit =
        ChartGeoref::fromParams(drawing.width, drawing.height,
                                {drawing.projection, south, lon0, drawing.earth, 1, 1, 0, 0, 0, {}});
    double e = 0, n = 0, e2 = 0, n2 = 0;
    unit.project(drawing.centre, &e, &n);
    // Metres per pixel from the ground scale at the centre: a small step north.
    unit.project({drawing.centre.lon, drawing.centre.lat + 0.1}, &e2, &n2);
    const double groundKm = 0.1 * M_PI / 180 * 6371.0;
    const double metresPerKm = std::hypot(e2 - e, n2 - n) / groundKm;
    const double s = 1.0 / (drawing.kmPerPixel * metresPerKm);
    return ChartGeoref::fromParams(drawing.width, drawing.height,
                                   {drawing.projection,
                                    south,
                                    lon0,
                                    drawing.earth,
                                    s,
                                    s,
                                    drawing.width / 2.0 - s * e,
                                    drawing.height / 2.0 + s * n,
                                    0,
                                    {}});
}

inline TestChart drawTestChart(const ChartDrawing &drawing, const Coastlines &coast)
{
    std::mt19937 rng(drawing.seed);
    std::uniform_real_distribution<double> u(0, 1);
    const ChartGeoref drawn = drawnPlacement(drawing);
    const int W = drawing.width, H = drawing.height;
    QImage image(W, H, QImage::Format_Grayscale8);
    image.fill(255);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);

    // Graticule under everything, thin and grey-black, with labels at the frame.
    if (drawing.graticuleDegrees > 0) {
        painter.setPen(QPen(QColor(40, 40, 40), 1.0, u(rng) < 0.5 ? Qt::DashLine : Qt::SolidLine));
        const double step = drawing.graticuleDegrees;
        auto drawCurve = [&](auto posAt, int n) {
            QPolygonF poly;
            for (int i = 0; i <= n; ++i) {
                double x, y;
                if (drawn.toPicture(posAt(double(i) / n), &x, &y) && std::fabs(x) < 1e5 && std::fabs(y) < 1e5)
                    poly << QPointF(x, y);
                else if (poly.size() > 1) {
                    painter.drawPolyline(poly);
                    poly.clear();
                }
            }
            if (poly.size() > 1)
                painter.drawPolyline(poly);
        };
        for (double lon = -180; lon < 180; lon += step)
            drawCurve([&](double t) { return LonLat{lon, -80 + 160 * t}; }, 160);
        for (double lat = -80; lat <= 80; lat += step)
            drawCurve([&](double t) { return LonLat{-180 + 360 * t, lat}; }, 720);
    }

    // Coastlines: projected, simplified, pushed, drawn with their own pen.
    const detail::Push push(rng, drawing.displacePx);
    painter.setPen(QPen(Qt::black, drawing.coastPen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    std::vector<LonLat> pos;
    std::vector<double> xs, ys;
    for (int line = 0; line < coast.lineCount(); ++line) {
        pos.clear();
        for (std::uint32_t i = coast.first[line]; i < coast.first[line + 1]; ++i)
            pos.push_back({coast.lon[i], coast.lat[i]});
        xs.resize(pos.size());
        ys.resize(pos.size());
        drawn.toPicture(pos.data(), int(pos.size()), xs.data(), ys.data());
        std::vector<std::vector<QPointF>> pieces(1);
        for (std::size_t i = 0; i < pos.size(); ++i) {
            const bool ok = std::isfinite(xs[i]) && std::isfinite(ys[i]) && xs[i] > -W && xs[i] < 2 * W && ys[i] > -H
                            && ys[i] < 2 * H;
            if (ok && !pieces.back().empty()
                && std::hypot(xs[i] - pieces.back().back().x(), ys[i] - pieces.back().back().y()) > W / 3.0)
                pieces.emplace_back();
            if (ok)
                pieces.back().push_back({xs[i], ys[i]});
            else if (!pieces.back().empty())
                pieces.emplace_back();
        }
        for (const std::vector<QPointF> &piece : pieces) {
            if (piece.size() < 2)
                continue;
            QRectF box;
            for (const QPointF &p : piece)
                box |= QRectF(p, QSizeF(0.01, 0.01));
            if (!box.intersects(QRectF(0, 0, W, H)))
                continue;
            // A chart's coastline leaves out small islands.
            if (std::max(box.width(), box.height()) < 12 && u(rng) < drawing.dropIslands)
                continue;
            std::vector<char> keep(piece.size(), 0);
            keep.front() = keep.back() = 1;
            detail::simplify(piece, 0, int(piece.size()) - 1, drawing.simplifyPx * drawing.simplifyPx, &keep);
            QPolygonF poly;
            for (std::size_t i = 0; i < piece.size(); ++i)
                if (keep[i])
                    poly << push.at(piece[i]);
            painter.drawPolyline(poly);
        }
    }

    // Isobars from a field of highs and lows, labelled here and there.
    if (drawing.isobars > 0) {
        const double cell = 8;
        const int gw = int(W / cell) + 2, gh = int(H / cell) + 2;
        std::vector<double> field(std::size_t(gw) * gh, 1012.0);
        for (int k = 0; k < drawing.isobars; ++k) {
            const double cx = u(rng) * W, cy = u(rng) * H, r = (0.08 + 0.25 * u(rng)) * W,
                         amp = (u(rng) < 0.5 ? -1 : 1) * (8 + 25 * u(rng));
            for (int y = 0; y < gh; ++y)
                for (int x = 0; x < gw; ++x) {
                    const double d2 = std::pow(x * cell - cx, 2) + std::pow(y * cell - cy, 2);
                    field[std::size_t(y) * gw + x] += amp * std::exp(-d2 / (2 * r * r));
                }
        }
        QPainterPath isobars;
        for (double level = 940; level <= 1060; level += 4)
            detail::contour(field, gw, gh, cell, level, &isobars);
        painter.setPen(QPen(Qt::black, u(rng) < 0.5 ? 1.0 : 2.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(isobars);
        QFont small(QStringLiteral("Sans"));
        small.setPixelSize(16);
        painter.setFont(small);
        for (int k = 0; k < 2 * drawing.isobars; ++k) {
            const QRectF label(u(rng) * (W - 50), u(rng) * (H - 20), 44, 18);
            painter.fillRect(label, Qt::white);
            painter.drawText(label, Qt::AlignCenter, QString::number(996 + 4 * int(u(rng) * 8)));
        }
    }

    // Fronts: thick curves with triangles or half discs along them.
    for (int k = 0; k < drawing.fronts; ++k) {
        QPointF p[6];
        p[0] = {u(rng) * W, u(rng) * H};
        const double heading = 6.283 * u(rng);
        for (int i = 1; i < 6; ++i)
            p[i] =
                p[i - 1]
                + QPointF(std::cos(heading + (u(rng) - 0.5)), std::sin(heading + (u(rng) - 0.5))) * (60 + 80 * u(rng));
        QPolygonF curve;
        for (int seg = 1; seg + 2 < 6; ++seg)
            for (int i = 0; i < 20; ++i)
                curve << detail::catmull(p[seg - 1], p[seg], p[seg + 1], p[seg + 2], i / 20.0);
        painter.setPen(QPen(Qt::black, 3.0));
        painter.drawPolyline(curve);
        painter.setBrush(Qt::black);
        painter.setPen(Qt::NoPen);
        const bool cold = u(rng) < 0.5;
        for (int i = 4; i + 1 < curve.size(); i += 8) {
            const QPointF a = curve[i], d = curve[i + 1] - curve[i];
            const double l = std::hypot(d.x(), d.y());
            if (l <= 0)
                continue;
            const QPointF t = d / l * 9, nrm(-t.y(), t.x());
            if (cold)
                painter.drawPolygon(QPolygonF({a - t, a + t, a + nrm * 1.2}));
            else
                painter.drawPie(QRectF(a - QPointF(8, 8), QSizeF(16, 16)),
                                int(std::atan2(-d.y(), d.x()) * 180 / M_PI * 16), 180 * 16);
        }
        painter.setBrush(Qt::NoBrush);
    }

    // Text boxes over the map: the title, a legend, notes.
    QFont font(QStringLiteral("Sans"));
    font.setPixelSize(22);
    painter.setFont(font);
    for (int k = 0; k < drawing.textBoxes; ++k) {
        const double bw = 200 + 250 * u(rng), bh = 60 + 90 * u(rng);
        const QRectF box(k == 0 ? 20 : u(rng) * (W - bw), k == 0 ? 20 : u(rng) * (H - bh), bw, bh);
        painter.setPen(QPen(Qt::black, 2));
        painter.setBrush(Qt::white);
        painter.drawRect(box);
        painter.drawText(box.adjusted(8, 6, -8, -6), Qt::AlignLeft | Qt::TextWordWrap,
                         QStringLiteral("SURFACE ANALYSIS 12UTC\nVALID 15 DEC WARNING GALE"));
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 3));
    painter.drawRect(QRectF(6, 6, W - 12, H - 12));
    painter.end();

    // As received: lines lost, another width, a slant.
    const int outH = H - drawing.lostTop - drawing.lostBottom;
    const int outW = int(std::lround(W * drawing.stretchX));
    QImage received(outW, outH, QImage::Format_Grayscale8);
    for (int y = 0; y < outH; ++y) {
        std::uint8_t *row = received.scanLine(y);
        const int sy = y + drawing.lostTop;
        const std::uint8_t *src = image.constScanLine(sy);
        for (int x = 0; x < outW; ++x) {
            const double sx = (x + 0.5 - drawing.slant * y) / drawing.stretchX - 0.5;
            const int i = int(std::floor(sx));
            const double f = sx - i;
            const int a = std::clamp(i, 0, W - 1), b = std::clamp(i + 1, 0, W - 1);
            row[x] = std::uint8_t(std::lround(src[a] * (1 - f) + src[b] * f));
        }
    }
    // Specks and fading streaks.
    std::uniform_int_distribution<int> px(0, outW - 1), py(0, std::max(0, outH - 1));
    const int specks = int(drawing.specks * outW * outH);
    for (int k = 0; k < specks; ++k) {
        std::uint8_t &p = received.scanLine(py(rng))[px(rng)];
        p = p < 128 ? 255 : 0;
    }
    for (int k = 0; k < drawing.fadingStreaks; ++k) {
        const int y0 = py(rng), h = 2 + int(u(rng) * 8);
        const double grey = 90 + 100 * u(rng);
        for (int y = y0; y < std::min(outH, y0 + h); ++y) {
            std::uint8_t *row = received.scanLine(y);
            for (int x = 0; x < outW; ++x)
                row[x] = std::uint8_t(std::clamp(0.5 * row[x] + 0.5 * grey + 40 * (u(rng) - 0.5), 0.0, 255.0));
        }
    }

    // Where the received pixels lie: y' = y - lostTop, x' = stretch * x + slant * y'.
    orvane::geo::GeorefParams t = drawn.params();
    t.offsetY -= drawing.lostTop;
    t.scaleX *= drawing.stretchX;
    t.offsetX *= drawing.stretchX;
    t.shear = drawing.slant;
    return {received, ChartGeoref::fromParams(outW, outH, t)};
}

// Distance on the sphere, kilometres.
inline double kmBetween(const LonLat &a, const LonLat &b)
{
    const double d = M_PI / 180;
    const double c = std::sin(a.lat * d) * std::sin(b.lat * d)
                     + std::cos(a.lat * d) * std::cos(b.lat * d) * std::cos((b.lon - a.lon) * d);
    return 6371.0 * std::acos(std::clamp(c, -1.0, 1.0));
}

// How far a placement is from the truth over a grid of points inside the picture, kilometres:
// the errors at every point of a 16 x 12 grid (a point either placement cannot answer counts as
// 20,000 km).
inline std::vector<double> errorsKm(const ChartGeoref &truth, const ChartGeoref &placed)
{
    std::vector<double> out;
    for (int j = 0; j < 12; ++j)
        for (int i = 0; i < 16; ++i) {
            const double x = (i + 0.5) / 16 * truth.width(), y = (j + 0.5) / 12 * truth.height();
            LonLat a, b;
            if (truth.toLonLat(x, y, &a) && placed.isValid() && placed.toLonLat(x, y, &b))
                out.push_back(kmBetween(a, b));
            else
                out.push_back(20000);
        }
    return out;
}

} // namespace placementtest
