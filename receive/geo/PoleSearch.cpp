#include "PoleSearch.h"

#include "FftPlans.h"
#include "GreatCircle.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>

namespace orvane::geo {

namespace {

constexpr double Deg = M_PI / 180.0;
// The log-polar grid: columns around the full turn, rows as far apart in log radius. A cell is
// about a hundredth of the picture's width where the chart's middle lies: the pole of a chart
// far from it needs finer cells.
struct LogPolar {
    int columns = 640;
    double step = 2 * M_PI / 640;
};

LogPolar logPolarFor(const ChartPole &pole, int W, int H, double aspect)
{
    const double r = std::hypot(W / 2.0 - pole.x, (H / 2.0 - pole.y) * aspect);
    const double wanted = std::clamp(W / (100.0 * std::max(r, 1.0)), 0.003, 0.012);
    LogPolar lp;
    lp.columns = fastFftSize(int(std::ceil(2 * M_PI / wanted)));
    lp.step = 2 * M_PI / lp.columns;
    return lp;
}

double wrap2Pi(double a)
{
    a = std::fmod(a, 2 * M_PI);
    return a < 0 ? a + 2 * M_PI : a;
}

// The most directions that lie on one comb: multiples of a step (at least 0.7 degrees) from a
// common start, each within 0.4 degrees and an eighth of the step. Meridians are drawn at round
// steps of longitude, so a pole's lines fall on a comb; the tangents of curves and lines meeting
// by chance do not. `*step` gets the comb's step (the largest, among the combs with the most).
std::vector<int> regularSubset(const std::vector<double> &dirs, double *step)
{
    std::vector<int> best;
    *step = 0;
    const int n = int(dirs.size());
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double span = dirs[j] - dirs[i];
            if (!(span > 0))
                continue;
            for (int m = 1; m <= 40; ++m) {
                const double s = span / m;
                if (s < 0.7 * Deg || s > 31 * Deg)
                    continue;
                const double tol = std::min(0.4 * Deg, s / 8);
                std::vector<int> on;
                for (int k = 0; k < n; ++k) {
                    const double q = (dirs[k] - dirs[i]) / s;
                    if (std::fabs(q - std::round(q)) * s <= tol)
                        on.push_back(k);
                }
                if (on.size() > best.size() || (on.size() == best.size() && s > *step)) {
                    best = on;
                    *step = s;
                }
            }
        }
    return best;
}

// A projection to correlate: its plane on the unit sphere (central meridian 0) and cone constant.
struct Family {
    ChartProjection projection;
    StandardParallels parallels;
    bool south = false;
    double n = 1;
};

SearchPlane planeOf(const Family &f, double lonRef)
{
    return SearchPlane(f.projection, f.south, lonRef, f.parallels);
}

// The apex of the plane (where the meridians meet), plane units.
double apexOf(const SearchPlane &plane)
{
    return plane.projection() == ChartProjection::Lambert ? (plane.southern() ? -plane.apexY() : plane.apexY()) : 0.0;
}

struct Grid {
    int rows = 0;
    double origin = 0;        // log radius (chart) or log plane radius (template) of row 0
    std::vector<float> cells; // rows x columns
};

// The world's coastline in (cone constant x longitude, log of the plane radius), lines drawn
// cell by cell and blurred like the chart.
Grid coastTemplate(const Family &f, const LogPolar &lp, const Coastlines &coast, const std::optional<LonLat> &near,
                   double roiKm)
{
    const int columns = lp.columns;
    const double cellStep = lp.step;
    const SearchPlane plane = planeOf(f, 0.0);
    const double apex = apexOf(plane);
    auto radius = [&](double latN) {
        double X, Y;
        plane.forward(0.0, f.south ? -latN : latN, &X, &Y);
        return std::log(std::hypot(X, Y - apex));
    };
    Grid g;
    // From near the pole to 20 degrees past the equator, as far as the planes reach.
    const double b0 = radius(88.0), b1 = radius(-20.0);
    g.origin = std::min(b0, b1);
    g.rows = int(std::ceil(std::fabs(b1 - b0) / cellStep)) + 2;
    g.cells.assign(std::size_t(g.rows) * columns, 0.0f);
    auto cell = [&](double a, double b, int *c, int *r) {
        *c = int(std::floor(wrap2Pi(a) / cellStep)) % columns;
        *r = int(std::floor((b - g.origin) / cellStep));
        return *r >= 0 && *r < g.rows;
    };
    for (int line = 0; line < coast.lineCount(); ++line) {
        bool previous = false;
        double pa = 0, pb = 0;
        for (std::uint32_t i = coast.first[line]; i < coast.first[line + 1]; ++i) {
            const double lon = coast.lon[i], lat = coast.lat[i];
            double X, Y;
            bool ok = plane.forward(lon, lat, &X, &Y) && (f.south ? -lat : lat) <= 88.0;
            if (ok && near)
                ok = greatCircleKm(near->lon, near->lat, lon, lat) <= roiKm;
            if (!ok) {
                previous = false;
                continue;
            }
            const double a = f.n * std::remainder(lon, 360.0) * Deg, b = std::log(std::hypot(X, Y - apex));
            if (previous && std::fabs(a - pa) < M_PI / 2) {
                const double da = a - pa, db = b - pb;
                const int steps = std::max(1, int(std::ceil(std::max(std::fabs(da), std::fabs(db)) / cellStep)));
                for (int k = 1; k <= steps; ++k) {
                    int c, r;
                    if (cell(pa + da * k / steps, pb + db * k / steps, &c, &r))
                        g.cells[std::size_t(r) * columns + c] = 1.0f;
                }
            } else {
                int c, r;
                if (cell(a, b, &c, &r))
                    g.cells[std::size_t(r) * columns + c] = 1.0f;
            }
            previous = true;
            pa = a, pb = b;
        }
    }
    smoothGrid(g.cells.data(), columns, g.rows);
    return g;
}

// The chart's lines around the pole in (turned angle, log radius): what the template is
// correlated with, and where the picture is (the mask).
struct ChartGrid {
    Grid signal;
    Grid mask;
    double spanColumns = 0; // how many columns the picture covers
};

ChartGrid chartGrid(const ChartInk &ink, const ChartPole &pole, const LogPolar &lp, double aspect, bool south)
{
    const int columns = lp.columns;
    const double cellStep = lp.step;
    ChartGrid out;
    const int W = ink.width(), H = ink.height();
    const double px = pole.x, py = pole.y * aspect;
    // The nearest and farthest the picture comes to the pole, in square pixels.
    const double cx = std::clamp(px, 0.0, double(W)), cy = std::clamp(py, 0.0, H * aspect);
    const double rmin = std::max(8.0, std::hypot(cx - px, cy - py));
    double rmax = 0;
    for (double x : {0.0, double(W)})
        for (double y : {0.0, H * aspect})
            rmax = std::max(rmax, std::hypot(x - px, y - py));
    if (!(rmax > rmin * 1.05))
        return out;
    const double u0 = std::log(rmin);
    const int rows = int(std::ceil((std::log(rmax) - u0) / cellStep)) + 2;
    Grid &g = out.signal;
    g.origin = u0;
    g.rows = rows;
    g.cells.assign(std::size_t(rows) * columns, 0.0f);
    // North charts' longitudes run clockwise in the picture (y down): their angle turned round.
    const double sign = south ? 1.0 : -1.0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (!ink.isLine(x, y))
                continue;
            const double dx = x + 0.5 - px, dy = (y + 0.5) * aspect - py;
            const double r = std::hypot(dx, dy);
            if (r < rmin)
                continue;
            const int c = int(std::floor(wrap2Pi(sign * std::atan2(dy, dx)) / cellStep)) % columns;
            const int row = int(std::floor((std::log(r) - u0) / cellStep));
            if (row < 0 || row >= rows)
                continue;
            // A line across a cell r * cellStep pixels wide gives it about that many pixels.
            g.cells[std::size_t(row) * columns + c] += float(1.0 / std::max(1.0, r * cellStep));
        }
    Grid &m = out.mask;
    m.origin = u0;
    m.rows = rows;
    m.cells.assign(std::size_t(rows) * columns, 0.0f);
    std::vector<int> columnUsed(columns, 0);
    for (int row = 0; row < rows; ++row) {
        const double r = std::exp(u0 + (row + 0.5) * cellStep);
        for (int c = 0; c < columns; ++c) {
            const double angle = sign * (c + 0.5) * cellStep;
            const double x = px + r * std::cos(angle), y = (py + r * std::sin(angle)) / aspect;
            if (x >= 0 && x < W && y >= 0 && y < H) {
                m.cells[std::size_t(row) * columns + c] = 1.0f;
                columnUsed[c] = 1;
            }
        }
    }
    for (int c : columnUsed)
        out.spanColumns += c;
    // Line presence saturates at one line a cell; less the mean around it (inside the picture),
    // so that evenly busy parts weigh little; blurred by a cell.
    constexpr int R = 10;
    std::vector<float> v(g.cells.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = std::min(1.0f, g.cells[i]);
    std::vector<double> sv(std::size_t(rows + 1) * (columns + 1), 0.0), sm(sv.size(), 0.0);
    for (int row = 0; row < rows; ++row) {
        double rv = 0, rm = 0;
        for (int c = 0; c < columns; ++c) {
            rv += v[std::size_t(row) * columns + c];
            rm += m.cells[std::size_t(row) * columns + c];
            sv[std::size_t(row + 1) * (columns + 1) + c + 1] = sv[std::size_t(row) * (columns + 1) + c + 1] + rv;
            sm[std::size_t(row + 1) * (columns + 1) + c + 1] = sm[std::size_t(row) * (columns + 1) + c + 1] + rm;
        }
    }
    auto box = [&](const std::vector<double> &s, int r0, int r1, int c0, int c1) {
        return s[std::size_t(r1 + 1) * (columns + 1) + c1 + 1] - s[std::size_t(r0) * (columns + 1) + c1 + 1]
               - s[std::size_t(r1 + 1) * (columns + 1) + c0] + s[std::size_t(r0) * (columns + 1) + c0];
    };
    for (int row = 0; row < rows; ++row)
        for (int c = 0; c < columns; ++c) {
            const std::size_t i = std::size_t(row) * columns + c;
            if (!(m.cells[i] > 0)) {
                g.cells[i] = 0;
                continue;
            }
            const int r0 = std::max(0, row - R), r1 = std::min(rows - 1, row + R), c0 = std::max(0, c - R),
                      c1 = std::min(columns - 1, c + R);
            const double inside = box(sm, r0, r1, c0, c1);
            g.cells[i] = float(v[i] - (inside > 0 ? box(sv, r0, r1, c0, c1) / inside : 0.0));
        }
    smoothGrid(g.cells.data(), columns, rows);
    for (std::size_t i = 0; i < g.cells.size(); ++i)
        if (!(m.cells[i] > 0))
            g.cells[i] = 0;
    return out;
}

struct PoleCandidate {
    double score;
    SearchPose pose;
};

} // namespace

std::vector<ChartPole> findPoles(const std::vector<StraightLine> &all, int W, int H, int keep)
{
    std::vector<ChartPole> out;
    // Lines along the rows are noise streaks and frames as often as meridians; lines along the
    // picture's edges are its frame.
    std::vector<StraightLine> lines;
    for (const StraightLine &l : all) {
        const double fromRows = std::fabs(l.theta - M_PI / 2);
        if (fromRows < 2.5 * Deg)
            continue;
        const bool upright = l.theta < 2 * Deg || l.theta > M_PI - 2 * Deg;
        const double x = std::fabs(l.rho);
        if (upright && (x < 0.04 * W || x > 0.96 * W))
            continue;
        lines.push_back(l);
    }
    const int n = int(lines.size());
    const double size = std::max(W, H);
    struct Found {
        double x, y, score;
        std::vector<int> members;
    };
    std::vector<Found> found;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const StraightLine &a = lines[i], &b = lines[j];
            const double det = std::cos(a.theta) * std::sin(b.theta) - std::sin(a.theta) * std::cos(b.theta);
            if (std::fabs(det) < std::sin(1.5 * Deg))
                continue;
            const double x = (a.rho * std::sin(b.theta) - b.rho * std::sin(a.theta)) / det;
            const double y = (b.rho * std::cos(a.theta) - a.rho * std::cos(b.theta)) / det;
            if (std::hypot(x - W / 2.0, y - H / 2.0) > 12 * size)
                continue;
            // The lines through the point, seen from it. A meridian's ink runs away from the pole;
            // a line whose ink runs across the point (a curve's tangents, lines crossing by
            // chance) counts only where the pole lies in the picture, as on a chart of a whole
            // hemisphere, and then lines a few degrees apart are one.
            const bool inside = x > -0.05 * W && x < 1.05 * W && y > -0.05 * H && y < 1.05 * H;
            struct Dir {
                double angle; // modulo pi
                bool crossing;
                int k;
            };
            std::vector<Dir> dirs;
            for (int k = 0; k < n; ++k) {
                const StraightLine &l = lines[k];
                double mx, my;
                l.pointAt((l.from + l.to) / 2, &mx, &my);
                const double reach = std::hypot(mx - x, my - y);
                if (std::fabs(l.distance(x, y)) > 2.0 + 0.0025 * reach)
                    continue;
                const double tp = -x * std::sin(l.theta) + y * std::cos(l.theta), margin = 0.05 * l.length();
                const bool crossing = tp > l.from + margin && tp < l.to - margin;
                if (crossing && !inside)
                    continue;
                double a = std::fmod(std::atan2(my - y, mx - x) + 2 * M_PI, M_PI);
                dirs.push_back({a, crossing, k});
            }
            if (dirs.size() < 4)
                continue;
            std::sort(dirs.begin(), dirs.end(), [](const Dir &a, const Dir &b) { return a.angle < b.angle; });
            Found f{x, y, 0, {}};
            int best = -1;
            Dir last{-10, false, -1};
            for (const Dir &d : dirs) {
                const double apart = (d.crossing || last.crossing) ? 3 * Deg : 0.7 * Deg;
                if (d.angle - last.angle > apart) {
                    if (best >= 0)
                        f.members.push_back(best);
                    best = d.k;
                } else if (lines[d.k].pixels > lines[best].pixels) {
                    best = d.k;
                }
                last = d;
            }
            if (best >= 0)
                f.members.push_back(best);
            // The first and the last direction may be one across pi.
            if (f.members.size() >= 2 && dirs.front().angle + M_PI - dirs.back().angle < 0.7 * Deg)
                f.members.erase(f.members.begin());
            if (f.members.size() < 4)
                continue;
            for (int k : f.members)
                f.score += lines[k].pixels;
            found.push_back(std::move(f));
        }
    std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) { return a.score > b.score; });
    for (const Found &f : found) {
        if (int(out.size()) >= 4 * keep)
            break;
        // The point that best meets the members (least squares), then the distinct ones.
        double a11 = 0, a12 = 0, a22 = 0, b1 = 0, b2 = 0;
        for (int k : f.members) {
            const StraightLine &l = lines[k];
            const double c = std::cos(l.theta), s = std::sin(l.theta), w = l.pixels;
            a11 += w * c * c, a12 += w * c * s, a22 += w * s * s, b1 += w * c * l.rho, b2 += w * s * l.rho;
        }
        const double det = a11 * a22 - a12 * a12;
        ChartPole p;
        if (std::fabs(det) > 1e-9 * (a11 + a22) * (a11 + a22)) {
            p.x = (a22 * b1 - a12 * b2) / det;
            p.y = (a11 * b2 - a12 * b1) / det;
        } else {
            p.x = f.x, p.y = f.y;
        }
        bool same = false;
        for (const ChartPole &q : out)
            if (std::hypot(q.x - p.x, q.y - p.y) < 0.03 * size + 0.02 * std::hypot(p.x - W / 2.0, p.y - H / 2.0))
                same = true;
        if (same)
            continue;
        // Its lines that lie on a comb of directions are its meridians; the others (a frame, an
        // isobar's tangent passing by) are left out.
        std::vector<double> dirs;
        for (int k : f.members) {
            double mx, my;
            lines[k].pointAt((lines[k].from + lines[k].to) / 2, &mx, &my);
            dirs.push_back(std::atan2(my - p.y, mx - p.x));
        }
        std::vector<std::size_t> order(dirs.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return dirs[a] < dirs[b]; });
        std::vector<double> sorted;
        for (std::size_t i : order)
            sorted.push_back(dirs[i]);
        double step = 0;
        const std::vector<int> regular = regularSubset(sorted, &step);
        // Four lines on a comb are met by chance among a weather chart's curves; meridians come
        // five and more. Small steps are met by chance too: a fine comb needs many teeth.
        if (regular.size() < 5 || (step < 2 * Deg && regular.size() < 8))
            continue;
        for (int i : regular) {
            const StraightLine &l = lines[f.members[order[i]]];
            p.lines.push_back(l);
            p.support += l.pixels;
        }
        p.meridians = int(regular.size());
        p.spacing = step;
        out.push_back(std::move(p));
    }
    std::sort(out.begin(), out.end(), [](const ChartPole &a, const ChartPole &b) { return a.support > b.support; });
    if (int(out.size()) > keep)
        out.resize(keep);
    return out;
}

std::vector<SearchPose> searchAroundPoles(const ChartInk &ink, const Coastlines &coast,
                                          const std::vector<ChartPole> &poles, const PoleSearchArea &area, int keep,
                                          const std::function<bool()> &stop)
{
    std::vector<SearchPose> out;
    if (ink.empty() || coast.empty() || poles.empty())
        return out;
    const double aspect = area.pixelAspect > 0 ? area.pixelAspect : 1.0;
    std::vector<bool> hemispheres;
    if (area.southern)
        hemispheres = {*area.southern};
    else if (area.near)
        hemispheres = {area.near->lat < 0};
    else
        hemispheres = {false, true};
    auto wanted = [&](ChartProjection p) {
        return area.projections.empty()
               || std::find(area.projections.begin(), area.projections.end(), p) != area.projections.end();
    };
    const double roiKm = area.near ? std::min(20000.0, area.nearKm + 4000.0) : 20000.0;
    const int W = ink.width(), H = ink.height();
    std::vector<PoleCandidate> candidates;
    for (const ChartPole &pole : poles) {
        // The projections: polar stereographic and azimuthal equal-area, and where the meridians'
        // step is no round step of longitude, Lambert's conics whose cone constant makes it one.
        std::vector<double> cones;
        const double stepDeg = pole.spacing / Deg;
        const bool azimuthal =
            pole.spacing > 0 && std::fabs(stepDeg - std::round(stepDeg)) < 0.02 * stepDeg && stepDeg >= 0.98;
        if (pole.spacing > 0 && !azimuthal)
            for (double lonStep : {1.0, 2.0, 2.5, 5.0, 10.0, 15.0, 20.0}) {
                const double n = stepDeg / lonStep;
                if (n >= 0.45 && n <= 0.97)
                    cones.push_back(n);
            }
        const LogPolar lp = logPolarFor(pole, W, H, aspect);
        const int columns = lp.columns;
        const double cellStep = lp.step;
        for (bool south : hemispheres) {
            if (stop && stop())
                return out;
            std::vector<Family> families;
            if (wanted(ChartProjection::PolarStereographic))
                families.push_back({ChartProjection::PolarStereographic, {}, south, 1.0});
            if (wanted(ChartProjection::AzimuthalEqualArea))
                families.push_back({ChartProjection::AzimuthalEqualArea, {}, south, 1.0});
            if (wanted(ChartProjection::Lambert))
                for (double n : cones) {
                    const double lat = std::asin(n) / Deg;
                    families.push_back({ChartProjection::Lambert, {lat, lat}, south, n});
                }
            std::vector<Grid> templates;
            int templateRows = 0;
            for (const Family &f : families) {
                templates.push_back(coastTemplate(f, lp, coast, area.near, roiKm));
                templateRows = std::max(templateRows, templates.back().rows);
            }
            const ChartGrid cg = chartGrid(ink, pole, lp, aspect, south);
            if (cg.signal.rows == 0 || families.empty())
                continue;
            // One transform size for the hemisphere's templates, so that the chart's spectra are
            // made once.
            const int rows = fastFftSize(cg.signal.rows + templateRows);
            const FftPlans plans = fftPlans(columns, rows);
            const std::size_t bins = std::size_t(columns / 2 + 1) * rows;
            RealBuffer in(std::size_t(columns) * rows);
            ComplexBuffer ts(bins), cs(bins), ms(bins), prod(bins);
            auto transform = [&](const Grid &g, ComplexBuffer *outSpectrum) {
                std::fill(in.data, in.data + in.size, 0.0f);
                std::copy(g.cells.begin(), g.cells.end(), in.data);
                fftwf_execute_dft_r2c(plans.forward, in.data, outSpectrum->data);
            };
            transform(cg.signal, &cs);
            transform(cg.mask, &ms);
            // T * conj(C): the sum over the chart of C(p) T(p + shift); the same with the mask
            // counts the coast the chart covers at that shift.
            auto correlate = [&](const ComplexBuffer &with, std::vector<float> *result) {
                for (std::size_t i = 0; i < bins; ++i) {
                    const float a = ts.data[i][0], b = ts.data[i][1], c = with.data[i][0], d = with.data[i][1];
                    prod.data[i][0] = a * c + b * d;
                    prod.data[i][1] = b * c - a * d;
                }
                fftwf_execute_dft_c2r(plans.inverse, prod.data, in.data);
                result->assign(in.data, in.data + in.size);
            };
            std::vector<float> corr, count, score;
            for (std::size_t fi = 0; fi < families.size(); ++fi) {
                if (stop && stop())
                    return out;
                const Family &f = families[fi];
                const Grid &t = templates[fi];
                transform(t, &ts);
                correlate(cs, &corr);
                correlate(ms, &count);
                const float norm = float(1.0 / (double(columns) * rows));
                const float floorCount = float(0.3 * std::max(1.0, cg.spanColumns));
                score.assign(corr.size(), -1.0f);
                for (int dr = -(cg.signal.rows - 1); dr <= t.rows - 1; ++dr) {
                    const int r = (dr % rows + rows) % rows;
                    for (int dc = 0; dc < columns; ++dc) {
                        const std::size_t i = std::size_t(r) * columns + dc;
                        score[i] = corr[i] * norm / std::sqrt(std::max(count[i] * norm, 0.0f) + floorCount);
                    }
                }
                // The best few shifts, each the best within a few cells.
                const SearchPlane unitPlane = planeOf(f, 0.0);
                const double apex = apexOf(unitPlane);
                for (int k = 0, taken = 0; k < 40 && taken < 6; ++k) {
                    const auto best = std::max_element(score.begin(), score.end());
                    if (!(*best > 0))
                        break;
                    const int at = int(best - score.begin()), r = at / columns, dc = at % columns;
                    const int dr = r <= t.rows - 1 ? r : r - rows;
                    const double value = *best;
                    for (int y = -5; y <= 5; ++y)
                        for (int x = -5; x <= 5; ++x)
                            score[std::size_t(((r + y) % rows + rows) % rows) * columns
                                  + ((dc + x) % columns + columns) % columns] = -1;
                    // Back to a pose: the central meridian from the turn, the scale from the shift
                    // in log radius. A cone's longitudes fill only n of the turn: the turn says
                    // the meridian of the picture's middle, from the template's column unwrapped,
                    // and the central meridian lies (its angle from straight down) / n from that.
                    const double sign = f.south ? 1.0 : -1.0;
                    const double midTurned =
                        std::remainder(sign * std::atan2((H / 2.0 - pole.y) * aspect, W / 2.0 - pole.x), 2 * M_PI);
                    const int midColumn = int(std::floor(wrap2Pi(midTurned) / cellStep)) % columns;
                    double a = (((midColumn + dc) % columns) + 0.5) * cellStep;
                    if (a >= f.n * M_PI)
                        a -= 2 * M_PI;
                    const double lonMid = a / f.n;
                    const double lonRef = std::remainder((lonMid - (midTurned + M_PI / 2) / f.n) / Deg, 360.0);
                    const double scale = std::exp(cg.signal.origin - t.origin - dr * cellStep);
                    SearchPose pose;
                    pose.projection = f.projection;
                    pose.southern = f.south;
                    pose.lonRef = lonRef;
                    pose.parallels = f.parallels;
                    pose.m[0] = scale;
                    pose.m[1] = 0;
                    pose.m[2] = pole.x;
                    pose.m[3] = 0;
                    pose.m[4] = -scale / aspect;
                    pose.m[5] = scale / aspect * apex + pole.y;
                    pose.score = value;
                    // The chart's middle near the station, its width a chart's.
                    const SearchPlane plane = pose.plane();
                    const double X = (W / 2.0 - pose.m[2]) / pose.m[0], Y = (H / 2.0 - pose.m[5]) / pose.m[4];
                    double lon, lat;
                    if (!plane.inverse(X, Y, &lon, &lat))
                        continue;
                    // The middle half's width, doubled: a chart's edges may lie past what its
                    // projection reaches (the far side of a hemisphere's chart).
                    double lonL, latL, lonR, latR;
                    if (!plane.inverse((W / 4.0 - pose.m[2]) / pose.m[0], Y, &lonL, &latL)
                        || !plane.inverse((3 * W / 4.0 - pose.m[2]) / pose.m[0], Y, &lonR, &latR))
                        continue;
                    const double widthKm = 2 * greatCircleKm(lonL, latL, lonR, latR);
                    if (widthKm < 800 || widthKm > 25000)
                        continue;
                    if (area.near && greatCircleKm(area.near->lon, area.near->lat, lon, lat) > area.nearKm)
                        continue;
                    ++taken;
                    candidates.push_back({value, pose});
                }
            }
        }
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const PoleCandidate &a, const PoleCandidate &b) { return a.score > b.score; });
    for (const PoleCandidate &c : candidates) {
        if (int(out.size()) >= keep)
            break;
        out.push_back(c.pose);
    }
    return out;
}

} // namespace orvane::geo
