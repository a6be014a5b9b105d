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
    Lambert,            // conformal conic, standard parallels 30 and 60 of the chart's hemisphere
};

struct LonLat {
    double lon = 0.0;
    double lat = 0.0;
};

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

// A picture position whose latitude and longitude the user typed (a manual fix).
struct GridPoint {
    double x = 0.0;
    double y = 0.0;
    LonLat pos;
};

class ChartGeoref {
public:
    // Residual (pixels) above which the given corners or points are said not to fit.
    static constexpr double FitTolerance = 3.0;

    ChartGeoref() = default; // not placed

    // Fits the picture rectangle of width x height pixels to the projected corners (least
    // squares). For the polar and Lambert projections the central meridian is fitted too.
    static ChartGeoref fromCorners(int width, int height, const ChartCorners &corners, ChartProjection projection);
    // Fits to two or more grid points instead. Two points fix one scale and the offsets; three
    // or more fix a scale per axis and, for the polar and Lambert projections, the central
    // meridian. `hint`, when given (the entry's corners), supplies the central meridian and the
    // hemisphere that two points cannot.
    static ChartGeoref fromGridPoints(int width, int height, const std::vector<GridPoint> &points,
                                      ChartProjection projection, const ChartCorners *hint = nullptr);

    // A placement given outright: projection, hemisphere, central meridian and the picture's
    // scale and offsets (pixels per metre, pixels), for a chart whose making is known.
    static ChartGeoref fromProjection(int width, int height, ChartProjection projection, bool southern, double lon0,
                                      double scaleX, double scaleY, double offsetX, double offsetY);

    bool isValid() const { return m_proj != nullptr; }
    // Why the fit failed (empty when valid).
    const std::string &error() const { return m_error; }

    ChartProjection projection() const { return m_projection; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    bool southern() const { return m_south; }
    double centralMeridian() const { return m_lon0; }
    // The PROJ definition of the chart's projection (metres on the WGS 84 ellipsoid).
    std::string projString() const;
    // Largest distance in picture pixels between a fitted point and where the fit puts it, and
    // the root mean square of those distances.
    double residual() const { return m_residual; }
    double rmsResidual() const { return m_rms; }
    bool fits() const { return isValid() && m_residual <= FitTolerance; }
    // True when the fit came from grid points rather than the corners.
    bool fromGrid() const { return m_fromGrid; }

    // Picture pixel = (scaleX * easting + offsetX, offsetY - scaleY * northing), metres.
    double scaleX() const { return m_sx; }
    double scaleY() const { return m_sy; }
    double offsetX() const { return m_tx; }
    double offsetY() const { return m_ty; }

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
    std::shared_ptr<Projector> m_proj;
    std::string m_error;
    ChartProjection m_projection = ChartProjection::Mercator;
    int m_width = 0;
    int m_height = 0;
    bool m_south = false;
    bool m_fromGrid = false;
    double m_lon0 = 0.0;
    double m_sx = 0.0, m_sy = 0.0, m_tx = 0.0, m_ty = 0.0;
    double m_residual = 0.0;
    double m_rms = 0.0;
};

// The area a placed picture covers: west and east longitude (east may pass 180 when the chart
// crosses the date line), south and north latitude, degrees; from its border and the poles.
struct GeoExtent {
    double west = 0, east = 0, south = 0, north = 0;
};
bool chartExtent(const ChartGeoref &georef, GeoExtent *out);

// The PROJ definition for a projection, hemisphere and central meridian.
std::string projDefinition(ChartProjection projection, bool southern, double lon0);

} // namespace orvane::geo
