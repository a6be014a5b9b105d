#include "AutoPlacement.h"

#include "ChartInk.h"
#include "ChartLines.h"
#include "GreatCircle.h"
#include "LeastSquares.h"
#include "PageKind.h"
#include "PlacementSearch.h"
#include "PoleSearch.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace orvane::geo {

namespace {

constexpr double Deg = M_PI / 180.0;

// What the picture shows that placement works from, each found once when first needed: the
// thin lines and the poles cost more than a remembered placement's check.
class Evidence {
public:
    explicit Evidence(const GreyPicture &p)
        : m_picture(p)
        , m_ink(p)
        , m_levels(refineLevels(m_ink))
    {
    }

    const ChartInk &ink() const { return m_ink; }
    const std::vector<ChartInk::Signal> &levels() const { return m_levels; }
    const LinePixels &pixels() const
    {
        if (!m_pixels)
            m_pixels.emplace(m_picture);
        return *m_pixels;
    }
    const std::vector<ChartPole> &poles() const
    {
        if (!m_poles) {
            const std::vector<StraightLine> lines =
                findStraightLines(pixels(), 100, 0.12 * std::min(m_picture.width, m_picture.height), 12 * Deg);
            m_poles = findPoles(lines, m_picture.width, m_picture.height, 3);
        }
        return *m_poles;
    }

private:
    GreyPicture m_picture;
    ChartInk m_ink;
    std::vector<ChartInk::Signal> m_levels;
    mutable std::optional<LinePixels> m_pixels;
    mutable std::optional<std::vector<ChartPole>> m_poles;
};

// The best placement offered so far: trustworthy ones first, then by how far the coastline and
// the graticule stand out.
struct Best {
    std::optional<RefinedPlacement> fit;
    QString source;
    double rank = -1e9;
    bool trusted = false;

    void offer(std::optional<RefinedPlacement> f, const QString &from, int width)
    {
        if (!f)
            return;
        const bool t = AutoPlacement::trustworthy(f->quality, width);

        const double r = f->quality.lift() + std::max(0.0, f->quality.graticule) + (t ? 10 : 0);
        if (r > rank) {
            rank = r;
            trusted = t;
            fit = std::move(f);
            source = from;
        }
    }
};

// A placement as a pose of the search planes, for the fine fit to start from: the plane's affine
// map to the picture fitted to a grid of the picture's pixels; for a conic chart, with other
// standard parallels when given.
std::optional<SearchPose> poseOf(const ChartGeoref &g, const std::optional<StandardParallels> &parallels = std::nullopt)
{
    if (!g.isValid())
        return std::nullopt;
    SearchPose pose;
    pose.projection = g.projection();
    pose.southern = g.southern();
    pose.lonRef = g.centralMeridian();
    pose.parallels = parallels ? *parallels : g.parallels();
    const SearchPlane plane = pose.plane();
    LeastSquares<3> lx, ly;
    int n = 0;
    for (int j = 0; j <= 6; ++j)
        for (int i = 0; i <= 6; ++i) {
            const double x = g.width() * (0.05 + 0.9 * i / 6), y = g.height() * (0.05 + 0.9 * j / 6);
            LonLat p;
            double X, Y;
            if (!g.toLonLat(x, y, &p) || !plane.forward(p.lon, p.lat, &X, &Y))
                continue;
            lx.add({X, Y, 1.0}, x);
            ly.add({X, Y, 1.0}, y);
            ++n;
        }
    std::array<double, 3> a{}, b{};
    if (n < 6 || !lx.solve(&a) || !ly.solve(&b))
        return std::nullopt;
    pose.m[0] = a[0], pose.m[1] = a[1], pose.m[2] = a[2];
    pose.m[3] = b[0], pose.m[4] = b[1], pose.m[5] = b[2];
    return pose;
}

// `quick`: the graticule judged on the chart's dark lines alone (no thin-line search), as for a
// remembered placement whose check must be cheap; a faint graticule then agrees less.
std::optional<RefinedPlacement> fitPose(const Evidence &e, const Coastlines &coast, const SearchPose &pose,
                                        bool quick = false)
{
    std::optional<RefinedPlacement> fit = refinePlacement(e.ink(), e.levels(), coast, pose);
    // A conic chart's cone constant comes from the step of its meridians, a percent or two off:
    // enough to bend a large chart's parallels by tens of kilometres. Moved in steps of a percent
    // while the fit gets better (a tangent cone stands for every cone of that constant).
    if (fit && fit->georef.projection() == ChartProjection::Lambert) {
        const double n0 = coneConstant(fit->georef.parallels());
        for (double direction : {1.0, -1.0}) {
            for (int k = 1; k <= 8; ++k) {
                const double n = n0 * (1 + direction * 0.01 * k);
                if (!(n > 0.2 && n < 0.995))
                    break;
                const double lat = std::asin(n) * 180 / M_PI;
                const std::optional<SearchPose> p = poseOf(fit->georef, StandardParallels{lat, lat});
                std::optional<RefinedPlacement> f =
                    p ? refinePlacement(e.ink(), e.levels(), coast, *p, fit->georef.earth()) : std::nullopt;
                if (!f || f->cost >= fit->cost)
                    break;
                fit = std::move(f);
            }
            if (std::fabs(coneConstant(fit->georef.parallels()) - n0) > 1e-9)
                break; // it moved this way: no need to look the other
        }
    }
    if (!fit)
        return fit;
    const ChartInk &ink = e.ink();
    auto agreement = [&](const ChartGeoref &g) {
        return quick ? graticuleAgreement([&ink](int x, int y) { return ink.distance2(x, y) <= 4; }, ink.width(),
                                          ink.height(), g)
                     : graticuleAgreement(e.pixels(), g);
    };
    GraticuleAgreement ga = agreement(fit->georef);
    fit->quality.graticule = ga.lift;
    fit->quality.graticuleSamples = ga.samples;
    // Where the chart prints its graticule, its straight, long lines pin the placement better than
    // coastlines each service generalises its own way (and leaves out under its tables): the round
    // meridians and parallels join the coastline in the fine fit, kept when both agree better.
    if (!quick && ga.lift >= AutoPlacement::MinGraticule && ga.stepDegrees > 0) {
        GeoExtent ext;
        const std::optional<SearchPose> again = poseOf(fit->georef);
        if (again && chartExtent(fit->georef, &ext)) {
            Coastlines both = coast;
            std::vector<float> lon, lat;
            const double step = ga.stepDegrees, south = std::max(-85.0, ext.south - step),
                         north = std::min(85.0, ext.north + step);
            for (double l = std::floor((ext.west - step) / step) * step; l <= ext.east + step; l += step) {
                lon.clear(), lat.clear();
                for (double f = south; f <= north; f += 0.1)
                    lon.push_back(float(std::remainder(l, 360.0))), lat.push_back(float(f));
                both.addLine(lon.data(), lat.data(), int(lon.size()));
            }
            for (double f = std::ceil(south / step) * step; f <= north; f += step) {
                lon.clear(), lat.clear();
                for (double l = ext.west - step; l <= ext.east + step; l += 0.1)
                    lon.push_back(float(std::remainder(l, 360.0))), lat.push_back(float(f));
                both.addLine(lon.data(), lat.data(), int(lon.size()));
            }
            std::optional<RefinedPlacement> f = refinePlacement(ink, e.levels(), both, *again, fit->georef.earth());
            if (f) {
                f->quality = placementQuality(ink, coast, f->georef);
                const GraticuleAgreement gf = agreement(f->georef);
                if (f->quality.lift() + gf.lift > fit->quality.lift() + ga.lift) {
                    f->quality.graticule = gf.lift;
                    f->quality.graticuleSamples = gf.samples;
                    fit = std::move(f);
                }
            }
        }
    }
    return fit;
}

// The corners read in the entry's projection, or without one in the projection they fit best.
ChartGeoref cornersPlacement(const PlacementHint &hint, int width, int height)
{
    if (hint.projection)
        return ChartGeoref::fromCorners(width, height, *hint.corners, *hint.projection, hint.facts);
    ChartGeoref best;
    for (ChartProjection p :
         {ChartProjection::Mercator, ChartProjection::PolarStereographic, ChartProjection::Lambert}) {
        const ChartGeoref g = ChartGeoref::fromCorners(width, height, *hint.corners, p, hint.facts);
        if (g.isValid() && (!best.isValid() || g.residual() < best.residual()))
            best = g;
    }
    return best;
}

// The coastline-only searches to make, narrowest first: around what the corners say, then around
// the station (or anywhere, without one) in the entry's projection, then in the others.
std::vector<SearchArea> searchAreas(const PlacementHint &hint, int width, int height)
{
    std::vector<SearchArea> areas;
    std::vector<ChartProjection> letter;
    if (hint.projection)
        letter = {*hint.projection};
    const double aspect = hint.facts.pixelAspect > 0 ? hint.facts.pixelAspect : 1.0;
    if (hint.corners) {
        const ChartGeoref g = cornersPlacement(hint, width, height);
        LonLat middle, left, right;
        if (g.isValid() && g.toLonLat(width / 2.0, height / 2.0, &middle) && g.toLonLat(0, height / 2.0, &left)
            && g.toLonLat(width, height / 2.0, &right)) {
            const double widthKm = greatCircleKm(left.lon, left.lat, right.lon, right.lat);
            SearchArea a;
            a.projections = letter;
            a.near = middle;
            a.nearKm = std::max(500.0, 0.35 * widthKm);
            a.southern =
                g.projection() == ChartProjection::Mercator ? std::optional<bool>() : std::optional<bool>(g.southern());
            if (g.projection() != ChartProjection::Mercator && hint.projection) {
                a.lon0 = g.centralMeridian();
                a.lon0Degrees = 20;
            }
            a.minWidthKm = 0.6 * widthKm;
            a.maxWidthKm = 1.6 * widthKm;
            a.pixelAspect = aspect;
            areas.push_back(a);
        }
    }
    // A wrong or missing letter costs time, not the placement. One search per projection, so
    // that the first trustworthy one ends the work.
    std::vector<ChartProjection> order = letter;
    for (ChartProjection p : {ChartProjection::Mercator, ChartProjection::PolarStereographic, ChartProjection::Lambert})
        if (std::find(order.begin(), order.end(), p) == order.end())
            order.push_back(p);
    for (ChartProjection p : order) {
        SearchArea a;
        a.projections = {p};
        a.near = hint.near;
        a.nearKm = 6000;
        a.pixelAspect = aspect;
        areas.push_back(a);
    }
    return areas;
}

QString describe(const AutoPlacement &r)
{
    const PlacementQuality &q = r.quality;
    const QString handFix = QStringLiteral("fix it by clicking grid points.");
    switch (r.verdict) {
    case AutoPlacement::Verdict::Placed: {
        QString name = QString::fromLatin1(projectionName(r.georef.projection()));
        if (r.georef.earth() == EarthModel::Sphere)
            name += QStringLiteral(" on a sphere");
        const QString how =
            r.source == QLatin1String("memory")      ? QStringLiteral("as an earlier chart of the same kind was")
            : r.source == QLatin1String("graticule") ? QStringLiteral("from its graticule and coastlines")
                                                     : QStringLiteral("from its coastlines");
        return QStringLiteral("Placed automatically %1, %2: %3 % of the map's coast in the picture lies on the chart's "
                              "lines (score %4).")
            .arg(how, name)
            .arg(100 * q.score, 0, 'f', 0)
            .arg(q.score, 0, 'f', 2);
    }
    case AutoPlacement::Verdict::NotAMap:
        return r.note;
    case AutoPlacement::Verdict::SeveralMaps: {
        int placed = 0;
        for (const AutoPlacement::Panel &p : r.panels)
            placed += p.placed;
        return QStringLiteral("Several maps: this page holds several maps, not one (%1 of them placed themselves): ")
                   .arg(placed)
               + handFix;
    }
    case AutoPlacement::Verdict::Stopped:
        return QStringLiteral("Stopped before a placement was found.");
    case AutoPlacement::Verdict::NoCoast:
        return QStringLiteral("No coast found: the chart's coastlines were not recognised: ") + handFix;
    case AutoPlacement::Verdict::NotTrusted:
        break;
    }
    if (q.coastSamples < AutoPlacement::MinCoastWidths * r.georef.width())
        return QStringLiteral("The best placement found shows too little coast to be trusted (score %1): ")
                   .arg(q.score, 0, 'f', 2)
               + handFix;
    return QStringLiteral(
               "The best placement found is not trustworthy (its coast stands %1 above placements a few pixels off, "
               "its graticule %2): ")
               .arg(q.lift(), 0, 'f', 2)
               .arg(q.graticule, 0, 'f', 2)
           + handFix;
}

enum class Stages {
    All,            // memory, the corners' area, the graticule, the coastlines alone
    NoCoastSearch,  // all but the coastlines alone over the wider areas
    CoastSearchOnly // the coastlines alone, where the others were tried already
};

// The best placement of one picture (a page, or a part of one) from memory, graticule and the
// coastlines alone, as far as `stages` says.
Best placeOne(const GreyPicture &picture, const Coastlines &coast, const PlacementHint &hint, Stages stages,
              const std::function<bool()> &stop, int *searches, const Evidence *given = nullptr)
{
    const bool coastSearchWanted = stages != Stages::NoCoastSearch;
    const bool others = stages != Stages::CoastSearchOnly;
    Best best;
    std::optional<Evidence> own;
    if (!given)
        own.emplace(picture);
    const Evidence &e = given ? *given : *own;
    if (e.ink().empty())
        return best;
    const int W = picture.width, H = picture.height;
    auto stopped = [&] { return stop && stop(); };
    // What earlier charts of the product taught.
    for (const GeorefParams &params : others ? hint.remembered : std::vector<GeorefParams>()) {
        if (stopped())
            return best;
        const std::optional<SearchPose> pose = poseOf(ChartGeoref::fromParams(W, H, params));
        if (!pose)
            continue;
        std::optional<RefinedPlacement> fit = fitPose(e, coast, *pose, true);
        // Judged again on the thin lines when the dark ones did not show the graticule.
        if (fit && !AutoPlacement::trustworthy(fit->quality, W)) {
            const GraticuleAgreement ga = graticuleAgreement(e.pixels(), fit->georef);
            fit->quality.graticule = ga.lift;
            fit->quality.graticuleSamples = ga.samples;
        }
        best.offer(std::move(fit), QStringLiteral("memory"), W);
        if (best.trusted)
            return best;
    }
    // Around what the corners say first (the coastlines there), then the printed graticule, then
    // the coastlines alone over the wider areas.
    const std::vector<SearchArea> areas = searchAreas(hint, W, H);
    auto coastSearch = [&](const SearchArea &area) {
        ++*searches;
        // The search ranks the true pose first nearly always; the next ones are checked too
        // until one is trustworthy.
        for (const SearchPose &pose : searchPlacements(e.ink(), coast, area, 4, nullptr, stop)) {
            if (stopped())
                return;
            best.offer(fitPose(e, coast, pose), QStringLiteral("coastlines"), W);
            if (best.trusted)
                return;
        }
    };
    std::size_t next = 0;
    if (hint.corners && stages == Stages::All && !areas.empty()) {
        coastSearch(areas.front());
        next = 1;
        if (best.trusted || stopped())
            return best;
    }
    if (others && !e.poles().empty()) {
        ++*searches;
        PoleSearchArea area;
        area.near = hint.near;
        area.pixelAspect = hint.facts.pixelAspect > 0 ? hint.facts.pixelAspect : 1.0;
        if (hint.corners) {
            const ChartGeoref g = cornersPlacement(hint, W, H);
            LonLat middle;
            if (g.isValid() && g.toLonLat(W / 2.0, H / 2.0, &middle)) {
                area.near = middle;
                area.nearKm = 2500;
            }
        }
        // The likeliest pole first: the others only when it gave nothing trustworthy.
        for (const ChartPole &pole : e.poles()) {
            for (const SearchPose &pose : searchAroundPoles(e.ink(), coast, {pole}, area, 5, stop)) {
                if (stopped())
                    return best;
                best.offer(fitPose(e, coast, pose), QStringLiteral("graticule"), W);
            }
            if (best.trusted)
                return best;
        }
    }
    if (!coastSearchWanted)
        return best;
    for (; next < areas.size(); ++next) {
        if (stopped())
            return best;
        coastSearch(areas[next]);
        if (best.trusted)
            return best;
    }
    return best;
}

// A part of a picture: the same pixels, seen from (x, y).
GreyPicture partOf(const GreyPicture &p, int x, int y, int w, int h)
{
    return {p.pixels + std::size_t(y) * p.stride + x, w, h, p.stride};
}

// The maps of a page of several, each placed on its own from its graticule.
void placeParts(const GreyPicture &picture, const std::vector<PageKind::Part> &parts, const Coastlines &coast,
                const PlacementHint &hint, const std::function<bool()> &stop, AutoPlacement *r)
{
    PlacementHint partHint = hint;
    partHint.corners.reset();
    partHint.remembered.clear();
    for (const PageKind::Part &part : parts) {
        if (stop && stop())
            return;
        AutoPlacement::Panel p;
        p.x = part.x, p.y = part.y, p.width = part.width, p.height = part.height;
        int searches = 0;
        const Best b = placeOne(partOf(picture, p.x, p.y, p.width, p.height), coast, partHint, Stages::NoCoastSearch,
                                stop, &searches);
        r->searches += searches;
        if (b.fit) {
            p.georef = b.fit->georef;
            p.quality = b.fit->quality;
            p.placed = b.trusted;
        }
        r->panels.push_back(p);
    }
}

// The picture's rows stretched (or squeezed) by `aspect`, for pixels of that height over width to
// come out square: linear between rows.
std::vector<std::uint8_t> squareRows(const GreyPicture &p, double aspect, int *height)
{
    const int H = std::max(1, int(std::lround(p.height * aspect)));
    std::vector<std::uint8_t> out(std::size_t(p.width) * H);
    for (int y = 0; y < H; ++y) {
        const double sy = std::clamp((y + 0.5) / aspect - 0.5, 0.0, double(p.height - 1));
        const int y0 = int(sy), y1 = std::min(p.height - 1, y0 + 1);
        const double t = sy - y0;
        const std::uint8_t *a = p.pixels + std::size_t(y0) * p.stride, *b = p.pixels + std::size_t(y1) * p.stride;
        std::uint8_t *d = out.data() + std::size_t(y) * p.width;
        for (int x = 0; x < p.width; ++x)
            d[x] = std::uint8_t(std::lround((1 - t) * a[x] + t * b[x]));
    }
    *height = H;
    return out;
}

// A placement of the rows stretched by `aspect`, carried back to the picture's own rows.
ChartGeoref unstretched(const ChartGeoref &g, double aspect, int width, int height)
{
    GeorefParams p = g.params();
    p.scaleY /= aspect;
    p.offsetY /= aspect;
    p.shear *= aspect;
    return ChartGeoref::fromParams(width, height, p);
}

} // namespace

bool AutoPlacement::trustworthy(const PlacementQuality &q, int width)
{
    if (q.coastSamples < MinCoastWidths * width || q.weakestHalfLift < MinHalfLift)
        return false;
    const double lift = q.lift();
    // A printed graticule that agrees carries most of the evidence: the coastline need only stand
    // out from the placements a few pixels off, over enough of it that chance does not.
    if (q.graticule >= MinGraticule && lift >= MinLiftWithGraticule
        && q.coastSamples >= MinCoastWidthsWithGraticule * width)
        return true;
    // Without one, the coastline must stand far above lines met by chance and above the nearby
    // placements alike.
    const double chanceLift = q.chance < 1 ? (q.score - q.chance) / (1 - q.chance) : 0;
    return q.score >= MinScore && chanceLift >= MinChanceLift && lift >= MinLift;
}

AutoPlacement placeAutomatically(const GreyPicture &picture, const Coastlines &coast, const PlacementHint &hint,
                                 const std::function<bool()> &stop)
{
    const auto started = std::chrono::steady_clock::now();
    AutoPlacement r;
    auto finish = [&] {
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (stop && stop() && r.verdict != AutoPlacement::Verdict::Placed) {
            r.verdict = AutoPlacement::Verdict::Stopped;
            r.placed = false;
        }
        r.note = describe(r);
        return r;
    };
    if (!picture.pixels || picture.width <= 0 || picture.height <= 0 || coast.empty())
        return finish();
    const PageKind kind = pageKind(picture);
    if (kind.kind != PageKind::Kind::Map) {
        r.verdict = AutoPlacement::Verdict::NotAMap;
        r.note = kind.why();
        return finish();
    }
    const Evidence evidence(picture);
    // A page that the rules show to hold several maps gets no search of the coastlines alone
    // over the whole page: its parts are placed instead.
    const bool severalMaps = !kind.parts.empty();
    const bool somethingKnown = hint.corners || hint.near || !hint.remembered.empty();
    // Another program's picture (no IOC: pixels of any aspect, as decoders of other line widths
    // save them, 0.7 to 1.45 seen) is searched from its graticule at each likely aspect first.
    const bool sweep = !hint.aspectKnown && !severalMaps;
    // With nothing known the coastlines' search would go over the whole world, a minute or more
    // for a chart of dense weather: it is bounded by its own steps (a template correlated, a
    // pose moved), not by the clock, so that a slow machine takes longer but finds the same.
    long steps = 0;
    const long maxSteps = somethingKnown ? 0
                          : sweep        ? AutoPlacement::MaxCoastStepsAfterSweep
                                         : AutoPlacement::MaxCoastSteps;
    const auto bounded = [&] { return (stop && stop()) || (maxSteps > 0 && ++steps > maxSteps); };
    Best best = placeOne(picture, coast, hint, severalMaps || sweep ? Stages::NoCoastSearch : Stages::All, bounded,
                         &r.searches, &evidence);
    if (!best.trusted && severalMaps && !(stop && stop())) {
        placeParts(picture, kind.parts, coast, hint, stop, &r);
        r.verdict = AutoPlacement::Verdict::SeveralMaps;
    }
    // Its rows stretched to each likely aspect in turn, the first trustworthy kept; then, as for
    // any chart, the coastlines alone.
    double stretched = 0;
    if (sweep && !best.trusted) {
        PlacementHint square = hint;
        square.facts.pixelAspect = 1;
        square.aspectKnown = true;
        square.remembered.clear();
        // The fine fit frees the aspect by a few percent: these, and 1 above, cover 0.7 to 1.45.
        for (double aspect : {0.78, 1.3, 0.72, 0.86, 1.18, 1.42}) {
            if (stop && stop())
                break;
            int h = 0;
            const std::vector<std::uint8_t> rows = squareRows(picture, aspect, &h);
            const GreyPicture view{rows.data(), picture.width, h, picture.width};
            const Best b = placeOne(view, coast, square, Stages::NoCoastSearch, stop, &r.searches);
            if (b.trusted) {
                best = b;
                stretched = aspect;
                break;
            }
        }
        if (!best.trusted && !(stop && stop())) {
            const Best b = placeOne(picture, coast, hint, Stages::CoastSearchOnly, bounded, &r.searches, &evidence);
            if (b.trusted || !best.fit)
                best = b;
        }
    }
    if (best.fit) {
        r.georef =
            stretched > 0 ? unstretched(best.fit->georef, stretched, picture.width, picture.height) : best.fit->georef;
        r.quality = best.fit->quality;
        r.source = best.source;
    }
    if (r.verdict != AutoPlacement::Verdict::SeveralMaps) {
        r.placed = best.trusted && r.georef.isValid();
        r.verdict = r.placed   ? AutoPlacement::Verdict::Placed
                    : best.fit ? AutoPlacement::Verdict::NotTrusted
                               : AutoPlacement::Verdict::NoCoast;
    }
    return finish();
}

PlacementHint hintFromTags(const TagMap &tags, int width, std::optional<LonLat> station)
{
    PlacementHint h;
    h.corners = parseCorners(tags.value(tag::Corners));
    const QString letter = tags.value(tag::Projection).trimmed();
    const ProjectionChoice choice = projectionFromLetter(letter.size() == 1 ? letter[0].toLatin1() : '\0');
    if (!choice.assumed)
        h.projection = choice.projection;
    h.near = station;
    h.facts = pictureFacts(tags, width);
    h.aspectKnown = tags.contains(tag::Ioc);
    return h;
}

// A failure is recorded too, as "none" with its score. The fit stays empty then, so that an
// untrusted georef isn't stored as a placement.
TagMap placementTags(const AutoPlacement &r)
{
    TagMap t;
    t.insert(tag::Placement, r.placed ? QStringLiteral("auto") : QStringLiteral("none"));
    t.insert(tag::PlacementScore, QString::number(r.quality.score, 'f', 3));
    t.insert(tag::PlacementFit, r.placed ? formatGeorefParams(r.georef.params()) : QString());
    return t;
}

TagMap automaticPlacementTags(const GreyPicture &picture, const TagMap &tags, const Coastlines &coast,
                              std::optional<LonLat> station, const std::function<bool()> &stop)
{
    const Placement now = placeFromTags(tags, picture.width, picture.height);
    // A placement by hand, an earlier automatic one or a georef that already fits is left alone;
    // the empty map means there is nothing to record.
    if (now.manual || now.automatic || now.georef.fits())
        return {};
    const AutoPlacement r = placeAutomatically(picture, coast, hintFromTags(tags, picture.width, station), stop);
    // Asked again because a search cut short looks like a failed one, and "none" would then be
    // recorded for a chart that was never fully searched.
    if (stop && stop())
        return {};
    return placementTags(r);
}

} // namespace orvane::geo
