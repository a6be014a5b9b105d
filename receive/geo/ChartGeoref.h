// Where a received chart lies on the earth: a mapping between picture pixels and latitude and
// longitude through the chart's own projection (PROJ), fitted to the chart's corners or to grid
// points the user clicked.
//
// Positions here are degrees, longitude EAST positive and latitude NORTH positive (the world's
// usual signs, not the map data's). Picture pixels are continuous: (0, 0) is the top-left corner
// of the first pixel and (width, height) the bottom-right corner of the last.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace orvane::geo {

enum class ChartProjection {
    Mercator,
    PolarStereographic, // true scale at 60 degrees, the pole of the chart's hemisphere
    Lambert,            // conformal conic, standard parallels 30 and 60 of the chart's hemisphere unless given
    AzimuthalEqualArea, // Lambert's azimuthal equal-area, centred on the pole of the chart's hemisphere
};

// A conic chart's standard parallels, degrees from the equator toward the chart's pole.
struct StandardParallels {
    double lat1 = 30.0;
    double lat2 = 60.0;
    bool operator==(const StandardParallels &o) const { return lat1 == o.lat1 && lat2 == o.lat2; }
    bool operator!=(const StandardParallels &o) const { return !(*this == o); }
    // Between the equator and the pole, the first no further from it than the second.
    bool valid() const { return lat1 > 0 && lat2 < 90 && lat1 <= lat2; }
};
// How far a conic chart turns for one degree of longitude (1 for the polar charts).
double coneConstant(const StandardParallels &parallels);

struct LonLat {
    double lon = 0.0;
    double lat = 0.0;
};

// The figure of the earth the chart was drawn on. Many weather services draw on a sphere; the
// difference to WGS 84 moves a polar chart's coastlines by several kilometres.
enum class EarthModel {
    Wgs84,
    Sphere, // radius 6,371 km (the scale of a fit takes up any other radius)
};
const char *earthModelName(EarthModel earth);

// The projection a schedule entry's letter names (M, P, L). Any other letter or none gives
// Mercator with `assumed` set, so that the user can be told.
struct ProjectionChoice {
    ChartProjection projection = ChartProjection::Mercator;
    bool assumed = false;
};
ProjectionChoice projectionFromLetter(char letter);
char projectionLetter(ChartProjection projection);
const char *projectionName(ChartProjection projection);

// The chart's corners as a schedule entry gives them: north-west, north-east, south-east,
// south-west, which are the picture's top-left, top-right, bottom-right and bottom-left.
struct ChartCorners {
    LonLat corner[4];
};

// From the schedule's whole minutes (east positive, SOUTH positive), corners 1..4 at index 0..3.
ChartCorners cornersFromMinutes(const int lonMinutes[4], const int latMinutes[4]);

// What the picture tells about its own pixels, for a fit to corners or two grid points.
struct PictureFacts {
    // Pixel height over pixel width. At the IOC the picture was received with, pixels are
    // square: picture width / (pi x IOC); 1 when the IOC is unknown.
    double pixelAspect = 1.0;
    // The reception ended early: the picture is the chart's top part, its bottom is missing.
    bool incomplete = false;
};

// Everything that places a picture: picture pixel (x, y) of a position with projected metres
// (E, N) is y = offsetY - scaleY * N, x = scaleX * E + offsetX + shear * y.
struct GeorefParams {
    ChartProjection projection = ChartProjection::Mercator;
    bool southern = false;
    double lon0 = 0.0; // central meridian, degrees east
    EarthModel earth = EarthModel::Wgs84;
    double scaleX = 0.0, scaleY = 0.0;   // pixels per metre
    double offsetX = 0.0, offsetY = 0.0; // pixels
    double shear = 0.0;                  // pixels to the right per line down (a slant left in the picture)
    StandardParallels parallels;         // Lambert only
};

// A picture position whose latitude and longitude the user typed (a manual fix).
struct GridPoint {
    double x = 0.0;
    double y = 0.0;
    LonLat pos;
};

class ChartGeoref {
public:
    // Error (pixels) above which the given corners or points are said not to fit.
    static constexpr double FitTolerance = 3.0;
    // Mercator charts end here: beyond, the projection runs off to infinity.
    static constexpr double MercatorLimit = 85.0;
    // A hand fix clicks grid intersections: a chart shows well under a hundred. A fit's bound
    // refits it for each of at most 24 points left out; with this many points a fit stays
    // under a tenth of a second in every projection.
    static constexpr int MaxGridPoints = 200;

    ChartGeoref() = default; // not placed

    // Fits the picture rectangle of width x height pixels to the projected corners (least
    // squares). For the polar and Lambert projections the central meridian is fitted too. An
    // incomplete picture, or one whose height does not match its corners with square pixels,
    // is placed from its top corners with square pixels and never stretched to the bottom ones;
    // the second kind is reported as not fitting (squashed()).
    static ChartGeoref fromCorners(int width, int height, const ChartCorners &corners, ChartProjection projection,
                                   const PictureFacts &facts = {});
    // Fits to two or more grid points instead. Two points fix one scale and the offsets; three
    // or more fix a scale per axis and, for the polar and Lambert projections, the central
    // meridian. `hint`, when given (the entry's corners), supplies the central meridian and the
    // hemisphere that two points cannot.
    static ChartGeoref fromGridPoints(int width, int height, const std::vector<GridPoint> &points,
                                      ChartProjection projection, const ChartCorners *hint = nullptr,
                                      const PictureFacts &facts = {});

    // A placement given outright: projection, hemisphere, central meridian and the picture's
    // scale and offsets (pixels per metre, pixels), for a chart whose making is known.
    static ChartGeoref fromProjection(int width, int height, ChartProjection projection, bool southern, double lon0,
                                      double scaleX, double scaleY, double offsetX, double offsetY);
    static ChartGeoref fromParams(int width, int height, const GeorefParams &params);

    bool isValid() const { return m_proj != nullptr; }
    // Why the fit failed (empty when valid).
    const std::string &error() const { return m_error; }

    ChartProjection projection() const { return m_projection; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    bool southern() const { return m_south; }
    double centralMeridian() const { return m_lon0; }
    EarthModel earth() const { return m_earth; }
    const StandardParallels &parallels() const { return m_parallels; }
    // The PROJ definition of the chart's projection (metres on the chosen figure of the earth).
    std::string projString() const;
    // Largest distance in picture pixels between a fitted point and where the fit puts it, and
    // the root mean square of those distances.
    double residual() const { return m_residual; }
    double rmsResidual() const { return m_rms; }
    // How far the placement may be off inside the picture, pixels: the largest of the residual,
    // the error at each point when the fit is made without it, and the move of any place in the
    // picture between the fits with and without each point (of more than 24 points, the 16
    // farthest from their middle and the 8 fitted worst). With the least points that fix the
    // projection there is nothing to check against and this is the residual.
    double errorBound() const { return m_bound; }
    // The picture is not as high as its corners with square pixels say (by more than the
    // tolerance, and not tagged incomplete): its height over the height the corners give.
    bool squashed() const { return m_squash > 0; }
    double heightRatio() const { return m_squash; }
    bool fits() const { return isValid() && m_bound <= FitTolerance && !squashed(); }
    // True when the fit came from grid points rather than the corners.
    bool fromGrid() const { return m_fromGrid; }

    // Picture pixel: y = offsetY - scaleY * northing, x = scaleX * easting + offsetX + shear * y.
    double scaleX() const { return m_sx; }
    double scaleY() const { return m_sy; }
    double offsetX() const { return m_tx; }
    double offsetY() const { return m_ty; }
    double shear() const { return m_shear; }
    GeorefParams params() const;

    // Position to picture pixel; false where the projection has no answer (the far pole).
    bool toPicture(const LonLat &pos, double *x, double *y) const;
    // Many positions at once (far cheaper per point): x and y get NaN where there is no answer.
    void toPicture(const LonLat *pos, int count, double *x, double *y) const;
    // Picture pixel to position; false outside the projection's domain.
    bool toLonLat(double x, double y, LonLat *pos) const;
    // Projected metres of a position and back, in the fitted projection.
    bool project(const LonLat &pos, double *easting, double *northing) const;
    bool unproject(double easting, double northing, LonLat *pos) const;

    // The corners of the picture rectangle where the fit puts them (NW, NE, SE, SW).
    bool pictureCorners(ChartCorners *out) const;

    class Projector; // a PROJ object with its own context

private:
    // `centre`, when given, is the longitude the fit starts from (the middle of a Mercator
    // chart's corners, which may be more than half a turn apart).
    static ChartGeoref fitPoints(int width, int height, const std::vector<GridPoint> &points,
                                 ChartProjection projection, const ChartCorners *hint, const PictureFacts &facts,
                                 const double *centre);

    std::shared_ptr<Projector> m_proj;
    std::string m_error;
    ChartProjection m_projection = ChartProjection::Mercator;
    int m_width = 0;
    int m_height = 0;
    bool m_south = false;
    bool m_fromGrid = false;
    EarthModel m_earth = EarthModel::Wgs84;
    double m_lon0 = 0.0;
    StandardParallels m_parallels;
    double m_sx = 0.0, m_sy = 0.0, m_tx = 0.0, m_ty = 0.0, m_shear = 0.0;
    double m_residual = 0.0;
    double m_rms = 0.0;
    double m_bound = 0.0;
    double m_squash = 0.0;
};

// The area a placed picture covers: west and east longitude (east may pass 180 when the chart
// crosses the date line), south and north latitude, degrees; from its border and the poles.
struct GeoExtent {
    double west = 0, east = 0, south = 0, north = 0;
};
bool chartExtent(const ChartGeoref &georef, GeoExtent *out);

// The PROJ definition for a projection, hemisphere, central meridian and figure of the earth
// (and for Lambert its standard parallels).
std::string projDefinition(ChartProjection projection, bool southern, double lon0, EarthModel earth = EarthModel::Wgs84,
                           const StandardParallels &parallels = {});

} // namespace orvane::geo
