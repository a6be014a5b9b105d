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

SearchPlane::SearchPlane(ChartProjection projection, bool southern, double lonRef)
    : m_projection(projection), m_south(southern), m_lonRef(lonRef)
{
    if (projection == ChartProjection::Lambert) {
        // Standard parallels 30 and 60; the apex at rho(45) above the origin, as PROJ's lat_0=45.
        const double p1 = 30 * Deg, p2 = 60 * Deg;
        m_n = std::log(std::cos(p1) / std::cos(p2)) / std::log(std::tan(M_PI / 4 + p2 / 2) / std::tan(M_PI / 4 + p1 / 2));
        m_f = std::cos(p1) * std::pow(std::tan(M_PI / 4 + p1 / 2), m_n) / m_n;
        m_apexY = m_f / std::pow(std::tan(M_PI / 4 + 45 * Deg / 2), m_n);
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
    }
    if (m_south)
        *y = -*y;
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
        return 55;
    case ChartProjection::Lambert:
        return 40;
    }
    return 45;
}

} // namespace orvane::geo
