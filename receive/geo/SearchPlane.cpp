#include "SearchPlane.h"

#include <cmath>

namespace orvane::geo {

namespace {

constexpr double Deg = M_PI / 180.0;
constexpr double EarthKm = 6371.0;

double wrapPi(double a)
{
    a = std::fmod(a + M_PI, 2 * M_PI);
    if (a < 0)
        a += 2 * M_PI;
    return a - M_PI;
}

} // namespace

SearchPlane::SearchPlane(ChartProjection projection, bool southern, double lonRef, const StandardParallels &parallels)
    : m_projection(projection)
    , m_south(southern)
    , m_lonRef(lonRef)
{
    if (projection == ChartProjection::Lambert) {
        // The apex at rho(origin) above the origin, the origin half way between the parallels as
        // in the PROJ definition.
        m_parallels = parallels;
        const double p1 = parallels.lat1 * Deg, p0 = (parallels.lat1 + parallels.lat2) / 2 * Deg;
        m_n = coneConstant(parallels);
        m_f = std::cos(p1) * std::pow(std::tan(M_PI / 4 + p1 / 2), m_n) / m_n;
        m_apexY = m_f / std::pow(std::tan(M_PI / 4 + p0 / 2), m_n);
    }
}

bool SearchPlane::forward(double lonDegrees, double latDegrees, double *x, double *y) const
{
    // The southern planes are the northern ones mirrored at the equator.
    const double phi = (m_south ? -latDegrees : latDegrees) * Deg;
    const double dl = wrapPi((lonDegrees - m_lonRef) * Deg);
    switch (m_projection) {
    case ChartProjection::Mercator:
        if (std::fabs(latDegrees) > 84)
            return false;
        *x = dl;
        *y = std::log(std::tan(M_PI / 4 + latDegrees * Deg / 2));
        return true;
    case ChartProjection::PolarStereographic: {
        if (phi < -20 * Deg)
            return false;
        const double rho = 2 * std::tan(M_PI / 4 - phi / 2);
        *x = rho * std::sin(dl);
        *y = -rho * std::cos(dl);
        break;
    }
    case ChartProjection::Lambert: {
        if (phi < -20 * Deg || phi > 89 * Deg)
            return false;
        const double rho = m_f / std::pow(std::tan(M_PI / 4 + phi / 2), m_n);
        *x = rho * std::sin(m_n * dl);
        *y = m_apexY - rho * std::cos(m_n * dl);
        break;
    }
    case ChartProjection::AzimuthalEqualArea: {
        if (phi < -20 * Deg)
            return false;
        const double rho = 2 * std::sin(M_PI / 4 - phi / 2);
        *x = rho * std::sin(dl);
        *y = -rho * std::cos(dl);
        break;
    }
    }
    if (m_south)
        *y = -*y;
    return true;
}

bool SearchPlane::inverse(double x, double y, double *lonDegrees, double *latDegrees) const
{
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    double phi = 0, dl = 0;
    if (m_south && m_projection != ChartProjection::Mercator)
        y = -y;
    switch (m_projection) {
    case ChartProjection::Mercator:
        dl = x;
        phi = 2 * std::atan(std::exp(y)) - M_PI / 2;
        *lonDegrees = m_lonRef + dl / Deg;
        *latDegrees = phi / Deg;
        return std::fabs(dl) <= M_PI;
    case ChartProjection::PolarStereographic: {
        const double rho = std::hypot(x, y);
        phi = M_PI / 2 - 2 * std::atan(rho / 2);
        dl = std::atan2(x, -y);
        break;
    }
    case ChartProjection::AzimuthalEqualArea: {
        const double rho = std::hypot(x, y);
        if (rho > 2)
            return false;
        phi = M_PI / 2 - 2 * std::asin(rho / 2);
        dl = std::atan2(x, -y);
        break;
    }
    case ChartProjection::Lambert: {
        const double dy = m_apexY - y;
        const double rho = std::hypot(x, dy);
        if (!(rho > 0))
            return false;
        phi = 2 * std::atan(std::pow(m_f / rho, 1 / m_n)) - M_PI / 2;
        dl = std::atan2(x, dy) / m_n;
        if (std::fabs(dl) > M_PI)
            return false;
        break;
    }
    }
    *lonDegrees = std::remainder(m_lonRef + dl / Deg, 360.0);
    *latDegrees = (m_south ? -phi : phi) / Deg;
    return true;
}

double SearchPlane::kmPerUnit(double latDegrees) const
{
    const double phi = std::fabs(latDegrees) * Deg;
    switch (m_projection) {
    case ChartProjection::Mercator:
        return EarthKm * std::cos(phi);
    case ChartProjection::PolarStereographic:
        return EarthKm * (1 + std::sin(phi)) / 2;
    case ChartProjection::AzimuthalEqualArea:
        return EarthKm * std::cos(M_PI / 4 - phi / 2); // the radial scale; across it is the inverse
    case ChartProjection::Lambert: {
        const double rho = m_f / std::pow(std::tan(M_PI / 4 + phi / 2), m_n);
        return EarthKm * std::cos(phi) / (m_n * rho);
    }
    }
    return EarthKm;
}

double SearchPlane::typicalLatitude() const
{
    switch (m_projection) {
    case ChartProjection::Mercator:
        return 30;
    case ChartProjection::PolarStereographic:
    case ChartProjection::AzimuthalEqualArea:
        return 55;
    case ChartProjection::Lambert:
        return 40;
    }
    return 45;
}

} // namespace orvane::geo
