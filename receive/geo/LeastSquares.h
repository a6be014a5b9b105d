// Small weighted linear least squares by normal equations, for the placement fits (a handful of
// unknowns, thousands of observations at most).
#pragma once

#include <array>
#include <cmath>
#include <utility>

namespace orvane::geo {

template <int N> class LeastSquares {
public:
    // One observation: sum(row[i] * unknown[i]) = value, with weight w.
    void add(const double (&row)[N], double value, double w = 1.0)
    {
        for (int i = 0; i < N; ++i) {
            m_b[i] += w * row[i] * value;
            for (int j = i; j < N; ++j)
                m_a[i][j] += w * row[i] * row[j];
        }
        m_vv += w * value * value;
        m_count += w;
    }

    double weight() const { return m_count; }

    // Gaussian elimination with partial pivoting on the system scaled to a unit diagonal, so
    // that unknowns of very different units (metres and pixels) are judged alike; false when
    // the system is singular.
    bool solve(std::array<double, N> *out) const
    {
        double d[N];
        for (int i = 0; i < N; ++i) {
            if (!(m_a[i][i] > 0))
                return false;
            d[i] = std::sqrt(m_a[i][i]);
        }
        double a[N][N + 1];
        for (int i = 0; i < N; ++i) {
            for (int j = 0; j < N; ++j)
                a[i][j] = (j >= i ? m_a[i][j] : m_a[j][i]) / (d[i] * d[j]);
            a[i][N] = m_b[i] / d[i];
        }
        for (int c = 0; c < N; ++c) {
            int p = c;
            for (int r = c + 1; r < N; ++r)
                if (std::fabs(a[r][c]) > std::fabs(a[p][c]))
                    p = r;
            if (std::fabs(a[p][c]) <= 1e-12)
                return false;
            if (p != c)
                for (int j = 0; j <= N; ++j)
                    std::swap(a[p][j], a[c][j]);
            for (int r = c + 1; r < N; ++r) {
                const double f = a[r][c] / a[c][c];
                for (int j = c; j <= N; ++j)
                    a[r][j] -= f * a[c][j];
            }
        }
        double x[N];
        for (int i = N - 1; i >= 0; --i) {
            double s = a[i][N];
            for (int j = i + 1; j < N; ++j)
                s -= a[i][j] * x[j];
            x[i] = s / a[i][i];
        }
        for (int i = 0; i < N; ++i) {
            (*out)[i] = x[i] / d[i];
            if (!std::isfinite((*out)[i]))
                return false;
        }
        return true;
    }

private:
    double m_a[N][N] = {};
    double m_b[N] = {};
    double m_vv = 0;
    double m_count = 0;
};

} // namespace orvane::geo
