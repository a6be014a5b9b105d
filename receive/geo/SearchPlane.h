// The chart projections on the unit sphere in closed form, for the coarse search of automatic
// placement: cheap enough to project the world's coastlines many times, and exact up to the
// figure of the earth, which the fine fit (through PROJ) takes care of.
//
// Plane coordinates X east, Y north. Turning a polar or conic chart's central meridian turns
// its plane about the apex (0, apexY()) by coneFactor() times the change; a Mercator chart's
// central meridian only shifts it.
#pragma once

#include "ChartGeoref.h"

namespace orvane::geo {

class SearchPlane {
public:
    SearchPlane(ChartProjection projection, bool southern, double lonRef, const StandardParallels &parallels = {});

    ChartProjection projection() const { return m_projection; }
    const StandardParallels &parallels() const { return m_parallels; }
    bool southern() const { return m_south; }
    double lonRef() const { return m_lonRef; }
    bool turns() const { return m_projection != ChartProjection::Mercator; }
    double apexY() const { return m_apexY; }
    double coneFactor() const { return m_n; }

    // False where the plane is not used: Mercator beyond 84 degrees, the far side of the
    // equator beyond 20 degrees for the polar and conic planes.
    bool forward(double lonDegrees, double latDegrees, double *x, double *y) const;
    // Back from the plane; false off the projection.
    bool inverse(double x, double y, double *lonDegrees, double *latDegrees) const;
    // Ground kilometres per plane unit near latitude `latDegrees` (earth radius 6,371 km).
    double kmPerUnit(double latDegrees) const;
    // The latitude the plane is typically used around, for scale ranges.
    double typicalLatitude() const;

private:
    ChartProjection m_projection;
    StandardParallels m_parallels;
    bool m_south;
    double m_lonRef;
    double m_n = 1.0; // cone factor
    double m_f = 1.0; // Lambert: rho = F / tan^n(pi/4 + phi/2)
    double m_apexY = 0.0;
};

} // namespace orvane::geo
