// The phasing lock: pulses found line by line, their line fitted, the picture's first line.
#include "FaxPhasingLock.h"

#include "FaxSignal.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace orvane {

using namespace faxsignal;

namespace {

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Under two-path fading a pulse comes with one path or the other, whichever is stronger: the
// pulses sit on two parallel lines a path delay apart, and one line through them all tilts
// with the order in which the paths took turns. When the residuals split into two clear
// groups, the fit is p_j = a + b j + d s_j with s_j saying which group; `a` is the earlier path.
void fitTwoPaths(const std::vector<std::pair<double, double>> &pts, double limit, double maxDelay, FaxLineFit &f)
{
    // The first fit follows whichever path brought most pulses: the other's lie up to a path
    // delay to either side of it.
    std::vector<double> r;
    for (const auto &[x, y] : pts) {
        const double e = y - f.a - f.b * x;
        if (std::abs(e) <= limit + maxDelay)
            r.push_back(e);
    }
    std::sort(r.begin(), r.end());
    const std::size_t n = r.size();
    std::vector<double> prefix(n + 1, 0.0), prefixSq(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        prefix[i + 1] = prefix[i] + r[i];
        prefixSq[i + 1] = prefixSq[i] + r[i] * r[i];
    }
    const auto spread = [&](std::size_t from, std::size_t to) {
        const double m = (prefix[to] - prefix[from]) / static_cast<double>(to - from);
        return prefixSq[to] - prefixSq[from] - static_cast<double>(to - from) * m * m;
    };
    double bestSpread = -1;
    std::size_t split = 0;
    for (std::size_t k = std::max<std::size_t>(2, n / 5); k + std::max<std::size_t>(2, n / 5) <= n; ++k) {
        const double within = spread(0, k) + spread(k, n);
        if (bestSpread < 0 || within < bestSpread) {
            bestSpread = within;
            split = k;
        }
    }
    if (split == 0)
        return;
    const double low = prefix[split] / static_cast<double>(split);
    const double high = (prefix[n] - prefix[split]) / static_cast<double>(n - split);
    const double sd = std::sqrt(bestSpread / static_cast<double>(n - 2));
    // Two halves of one Gaussian group stand 2.7 spreads apart; two groups further.
    if (high - low < std::max(1.0, 3.2 * sd))
        return;
    // Least squares on [1, j, s_j], the groups reassigned to the nearer line each round.
    double a = f.a + low, b = f.b, d = high - low;
    for (int round = 0; round < 4; ++round) {
        double m[3][4] = {};
        for (const auto &[x, y] : pts) {
            const double e = y - a - b * x;
            if (e < -limit || e > d + limit)
                continue;
            const double sIndicator = std::abs(e - d) < std::abs(e) ? 1.0 : 0.0;
            const double v[3] = {1.0, x, sIndicator};
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j)
                    m[i][j] += v[i] * v[j];
                m[i][3] += v[i] * y;
            }
        }
        // Gauss-Jordan on the 3 x 3 normal equations.
        for (int c = 0; c < 3; ++c) {
            int pivot = c;
            for (int i = c + 1; i < 3; ++i)
                if (std::abs(m[i][c]) > std::abs(m[pivot][c]))
                    pivot = i;
            if (std::abs(m[pivot][c]) < 1e-9)
                return;
            for (int j = 0; j < 4; ++j)
                std::swap(m[c][j], m[pivot][j]);
            for (int i = 0; i < 3; ++i)
                if (i != c) {
                    const double k = m[i][c] / m[c][c];
                    for (int j = c; j < 4; ++j)
                        m[i][j] -= k * m[c][j];
                }
        }
        a = m[0][3] / m[0][0];
        b = m[1][3] / m[1][1];
        d = m[2][3] / m[2][2];
        if (d < 0) {
            a += d;
            d = -d;
        }
    }
    f.a = a;
    f.b = b;
    f.d = d;
}

} // namespace

// p_j = a + b j: a robust first guess (median step, median intercept) says which points are
// pulses at all, then least squares over those.
FaxLineFit fitPulseLine(const std::vector<std::pair<double, double>> &pts, double maxDelay)
{
    FaxLineFit f;
    if (pts.empty())
        return f;
    std::vector<double> steps;
    for (std::size_t i = 1; i < pts.size(); ++i)
        if (pts[i].first > pts[i - 1].first)
            steps.push_back((pts[i].second - pts[i - 1].second) / (pts[i].first - pts[i - 1].first));
    double b = median(steps);
    std::vector<double> icepts;
    for (const auto &[x, y] : pts)
        icepts.push_back(y - b * x);
    double a = median(icepts);
    std::vector<double> dev;
    for (const auto &[x, y] : pts)
        dev.push_back(std::abs(y - a - b * x));
    const double limit = std::max(4.0 * median(dev), 0.5);
    double sx = 0, sy = 0, sxx = 0, sxy = 0, n = 0;
    for (const auto &[x, y] : pts) {
        if (std::abs(y - a - b * x) > limit)
            continue;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        n += 1;
    }
    const double den = n * sxx - sx * sx;
    if (n >= 3 && den > 0) {
        b = (n * sxy - sx * sy) / den;
        a = (sy - b * sx) / n;
    }
    f.a = a;
    f.b = b;
    f.used = static_cast<int>(n);
    if (n >= 12 && maxDelay > 0)
        fitTwoPaths(pts, limit, maxDelay, f);
    return f;
}

void FaxPhasingLock::notePower(double power)
{
    m_powerSum += power;
    m_powerSq += power * power;
    ++m_powerCount;
}

// Two paths take turns only where the signal fades: a line's power then varies by a good part
// of itself from line to line. A steady signal's pulses falling into two groups (noise, the
// sampling of a drifting clock) are no second path.
bool FaxPhasingLock::fading() const
{
    if (m_powerCount < 8 || m_powerSum <= 0)
        return false;
    const double mean = m_powerSum / m_powerCount;
    const double spread = std::sqrt(std::max(0.0, m_powerSq / m_powerCount - mean * mean));
    return spread > 0.2 * mean;
}

double FaxPhasingLock::pathDelayLimit(double workRate) const
{
    return fading() ? 3e-3 * workRate : 0.0;
}

void FaxPhasingLock::reset(std::int64_t origin)
{
    m_pending = -1;
    m_pendingLines = 0;
    m_candidate = -1;
    m_candidateLines = 0;
    m_powerSum = m_powerSq = 0;
    m_powerCount = 0;
    m_origin = origin;
    m_locked = false;
    m_pulses.clear();
    m_fit = {};
    m_nextLine = 0;
    m_unclearLines = 0;
    m_unclearPowers.clear();
    m_phasingPower = 0;
}

std::pair<double, double> FaxPhasingLock::findPulse(const FaxFrequencyStore &store, double t0, double period,
                                                    bool whitePulse, double offsetHz)
{
    const int n = static_cast<int>(std::floor(period));
    const double mid = CenterHz + offsetHz;
    std::vector<float> v(static_cast<std::size_t>(n));
    const auto s0 = static_cast<std::int64_t>(std::floor(t0));
    for (int i = 0; i < n; ++i) {
        const auto d = static_cast<float>((store.freqAt(s0 + i) - mid) / 400.0);
        v[static_cast<std::size_t>(i)] = std::clamp(whitePulse ? d : -d, -1.5f, 1.5f);
    }
    const int w = std::max(2, static_cast<int>(std::lround(0.05 * period)));
    double sum = 0;
    for (int i = 0; i < w; ++i)
        sum += v[static_cast<std::size_t>(i % n)];
    double best = sum;
    int bestAt = 0;
    for (int i = 1; i < n; ++i) {
        sum += v[static_cast<std::size_t>((i + w - 1) % n)] - v[static_cast<std::size_t>(i - 1)];
        if (sum > best) {
            best = sum;
            bestAt = i;
        }
    }
    // Refine both edges by area: over a short window round an edge the sum of the signal
    // says where it steps from one level to the other. Linear in the signal, so noise
    // averages out over the lines instead of pulling every line the same way.
    const auto sample = [&](std::int64_t k) {
        const double d = (store.freqAt(k) - mid) / 400.0;
        return std::clamp(whitePulse ? d : -d, -2.5, 2.5);
    };
    const auto meanOver = [&](double from, double to) {
        const auto a = static_cast<std::int64_t>(std::ceil(from));
        const auto b = static_cast<std::int64_t>(std::floor(to));
        double sum = 0;
        for (std::int64_t k = a; k < b; ++k)
            sum += sample(k);
        return b > a ? sum / static_cast<double>(b - a) : 0.0;
    };
    const auto edge = [&](double near, int half, double before, double after) {
        const auto a = static_cast<std::int64_t>(std::lround(near)) - half;
        const std::int64_t b = a + 2 * half;
        double sum = 0;
        for (std::int64_t k = a; k < b; ++k)
            sum += sample(k);
        const double e = (sum - static_cast<double>(b) * after + static_cast<double>(a) * before) / (before - after);
        return std::clamp(e - 0.5, static_cast<double>(a), static_cast<double>(b));
    };
    const double exactW = 0.05 * period;
    const int half = std::max(6, static_cast<int>(exactW / 12));
    double lead = std::floor(t0) + bestAt;
    double trail = lead + exactW;
    for (int pass = 0; pass < 3; ++pass) {
        const double hi = meanOver(lead + half, trail - half);
        const double lo =
            0.5 * (meanOver(lead - 0.5 * exactW, lead - half) + meanOver(trail + half, trail + 0.5 * exactW));
        if (hi - lo < 0.5)
            break;
        lead = edge(lead, half, lo, hi);
        trail = edge(trail, half, hi, lo);
    }
    const double centre = 0.5 * (lead + trail);
    double start = centre - 0.025 * period - t0;
    start = std::fmod(start + 2 * period, period);
    // Clear pulse: window average near +1 and the rest of the line near -1.
    double rest = 0;
    for (int i = 0; i < n; ++i)
        rest += v[static_cast<std::size_t>(i)];
    rest = (rest - best) / std::max(1, n - w);
    const double quality = std::clamp(0.5 * (best / w - rest), 0.0, 1.0);
    return {start, quality};
}

void FaxPhasingLock::candidate(double start)
{
    m_candidate = start;
    m_candidateLines = 0;
    m_pending = -1;
}

FaxPhasingLock::Outcome FaxPhasingLock::picture(double start, double period)
{
    m_pictureStart = start;
    m_picturePeriod = period;
    return Outcome::Picture;
}

FaxPhasingLock::Outcome FaxPhasingLock::process(const FaxFrequencyStore &store, double nominalPeriod, double &offsetHz,
                                                bool offsetKnown)
{
    const double avail = static_cast<double>(store.count()) - 2.0;
    if (!m_locked) {
        if (avail - m_origin < AnalyseSeconds * store.workRate())
            return Outcome::Waiting;
        return analyse(store, nominalPeriod, offsetHz, offsetKnown);
    }
    // Locked: take each further line. The picture starts at the first line that is plainly
    // no phasing line, or at the first of a run of lines that are neither (a dark picture);
    // a line or two lost in a fade is neither, and does not start it. Lines that are
    // neither just before a plain picture line are picture too (its first rows may be
    // anything) unless they came weak, as a fade leaves them.
    const double period = nominalPeriod + m_fit.b;
    const double start = m_origin + m_fit.a + m_nextLine * period;
    if (start + period + 2 > avail)
        return Outcome::Waiting;
    const Look look = classify(store, start, period, offsetHz);
    const double power = store.meanPower(start, start + period);
    if (m_candidate >= 0) {
        // Where the picture seemed to begin, the next lines must be no phasing: under a fade
        // at low SNR a few seconds of phasing lines can look like picture, or like a dark one.
        if (look != Look::Phasing) {
            ++m_nextLine;
            if (++m_candidateLines >= ConfirmLines || start - m_origin > MaxSeconds * store.workRate())
                return picture(m_candidate, period);
            return Outcome::Waiting;
        }
        m_candidate = -1;
    }
    if (look == Look::Phasing) {
        // A line that looked like picture among phasing lines was a fade's.
        m_pending = -1;
        notePower(power);
        m_unclearLines = 0;
        m_unclearPowers.clear();
        m_phasingPower = m_phasingPower > 0 ? m_phasingPower + 0.2 * (power - m_phasingPower) : power;
        const auto [pos, q] = findPulse(store, start - 0.25 * period, period, m_whitePulse, offsetHz);
        if (q > 0.5) {
            // findPulse gives the pulse's centre less 2.5 % of the line it was given; the
            // analysis gave it the nominal line, so the same is taken off here: else a clock
            // error moves every later pulse against the first ones and bends the fit's slope.
            double p =
                pos + 0.025 * (period - nominalPeriod) + start - 0.25 * period - m_origin - m_nextLine * nominalPeriod;
            const double predicted = m_fit.a + m_fit.b * m_nextLine;
            while (p - predicted > 0.5 * period)
                p -= period;
            while (predicted - p > 0.5 * period)
                p += period;
            m_pulses.emplace_back(m_nextLine, p);
            m_fit = fitPulseLine(m_pulses, pathDelayLimit(store.workRate()));
        }
    } else if (m_pending >= 0 && (look == Look::Picture || ++m_pendingLines >= 3)) {
        // Another line that looks like picture, or three that are no phasing lines: the
        // picture began there.
        candidate(m_pending);
    } else if (look == Look::Picture) {
        int before = 0;
        while (before < static_cast<int>(m_unclearPowers.size())
               && m_unclearPowers[m_unclearPowers.size() - 1 - static_cast<std::size_t>(before)]
                      >= 0.5 * m_phasingPower)
            ++before;
        // Under fading a phasing line may look like picture: the next lines say.
        m_pending = start - before * period;
        m_pendingLines = 0;
    } else if (m_pending < 0) {
        // Only lines that came strong count towards a dark picture: a fade leaves lines that
        // are neither, and the phasing goes on after it.
        m_unclearPowers.push_back(power);
        if (power >= 0.5 * m_phasingPower && ++m_unclearLines >= 6) {
            const double first = start - static_cast<double>(m_unclearPowers.size() - 1) * period;
            m_unclearLines = 0;
            m_unclearPowers.clear();
            candidate(first);
        }
    }
    ++m_nextLine;
    if (start - m_origin > MaxSeconds * store.workRate())
        return picture(start + period, period);
    return Outcome::Waiting;
}

// Forty segments of 2.5 %: the pulse (two segments) on the pulse side, all others on the
// other. A phasing line has at most two segments wrong and none of the four at the pulse's
// edges. A line with most segments wrong is picture, and so is a line of plain levels whose
// pulse edges are plainly the other way: a chart's dark frame between white margins looks
// much like phasing otherwise. Anything else (a line lost in a fade) is unclear.
FaxPhasingLock::Look FaxPhasingLock::classify(const FaxFrequencyStore &store, double start, double period,
                                              double offsetHz) const
{
    constexpr int Segments = 40;
    const double seg = period / Segments;
    const double mid = CenterHz + offsetHz;
    int wrong = 0, edgeWrong = 0, edgePlainlyWrong = 0, plain = 0;
    for (int s = 0; s < Segments; ++s) {
        const double m = (store.meanWeighted(start + (s + 0.15) * seg, start + (s + 0.85) * seg, CenterHz) - mid)
                         / (0.5 * DeviationHz);
        const bool wantWhite = (s < 2) == m_whitePulse;
        const double along = wantWhite ? m : -m; // +1 as in phasing, -1 the other level
        const bool edge = s < 3 || s == Segments - 1;
        if (std::abs(m) > 0.5)
            ++plain;
        if (along < 0) {
            ++wrong;
            edgeWrong += edge;
            edgePlainlyWrong += edge && along < -0.5;
        }
    }
    if (wrong >= 30)
        return Look::Picture;
    if (wrong <= 2 && edgeWrong == 0)
        return Look::Phasing;
    if (edgePlainlyWrong > 0 && plain >= Segments - 4)
        return Look::Picture;
    return Look::Unclear;
}

FaxPhasingLock::Outcome FaxPhasingLock::analyse(const FaxFrequencyStore &store, double nominalPeriod, double &offsetHz,
                                                bool offsetKnown)
{
    // Polarity: the level most of the phasing has.
    const double t0 = static_cast<double>(m_origin);
    const double span = AnalyseSeconds * store.workRate();
    m_whitePulse = store.meanFreq(t0, t0 + span, CenterHz) < CenterHz + offsetHz;
    const double period = nominalPeriod;
    const int lines = static_cast<int>(span / period);
    m_pulses.clear();
    // Where the pulses are, from the first clear one; then each looked for in a window that
    // has it in its middle. A window that cuts a pulse in two would join halves of two lines,
    // a clock's drift apart.
    double shift = 0;
    for (int j = 1; j < lines; ++j) {
        const auto [pos, q] = findPulse(store, t0 + j * period, period, m_whitePulse, offsetHz);
        if (q > 0.5) {
            shift = pos - 0.5 * period;
            break;
        }
    }
    // The first line may still hold the end of the start tone.
    for (int j = 1; j < lines; ++j) {
        const auto [pos, q] = findPulse(store, t0 + shift + j * period, period, m_whitePulse, offsetHz);
        if (q > 0.5)
            m_pulses.emplace_back(j, pos + shift);
        notePower(store.meanPower(t0 + j * period, t0 + (j + 1) * period));
    }
    if (m_pulses.size() < 3)
        return Outcome::NoPhasing;
    // Unwrap against the previous good pulse.
    for (std::size_t i = 1; i < m_pulses.size(); ++i) {
        while (m_pulses[i].second - m_pulses[i - 1].second > 0.5 * period)
            m_pulses[i].second -= period;
        while (m_pulses[i - 1].second - m_pulses[i].second > 0.5 * period)
            m_pulses[i].second += period;
    }
    m_fit = fitPulseLine(m_pulses, pathDelayLimit(store.workRate()));
    m_locked = true;
    m_nextLine = lines;
    // Levels from the locked lines: the mistuning, when the start tone gave none. The
    // product sums over all pulses and all the rest, less the noise's pull, so that noise
    // does not draw both levels towards the carrier.
    std::complex<double> pulseSum = 0, restSum = 0;
    int used = 0;
    for (const auto &[j, pos] : m_pulses) {
        const double s = t0 + j * period + pos;
        if (s + period > static_cast<double>(store.count()) - 2)
            break;
        pulseSum += store.productOver(s + 0.01 * period, s + 0.04 * period);
        restSum += store.productOver(s + 0.2 * period, s + 0.9 * period);
        ++used;
    }
    if (used > 0 && !offsetKnown && pulseSum != 0.0 && restSum != 0.0) {
        const double midHz = CenterHz + 0.5 * (std::arg(pulseSum) + std::arg(restSum)) * store.workRate() / (2 * Pi);
        offsetHz = std::clamp(midHz - CenterHz, -150.0, 150.0);
    }
    return Outcome::Waiting;
}

double FaxPhasingLock::periodUncertainty() const
{
    if (m_pulses.size() < 3)
        return -1;
    // The scatter of the pulses the fit kept: a pulse lost in noise, or cut at the edge of its
    // window, is no measure of how well the others were timed.
    std::vector<double> e;
    for (const auto &[x, y] : m_pulses) {
        double r = y - m_fit.a - m_fit.b * x;
        if (m_fit.d > 0 && std::abs(r - m_fit.d) < std::abs(r))
            r -= m_fit.d;
        e.push_back(r);
    }
    std::vector<double> dev;
    for (double r : e)
        dev.push_back(std::abs(r));
    const double limit = std::max(4.0 * median(dev), 0.5);
    double r2 = 0, n = 0, first = 0, last = 0;
    for (std::size_t i = 0; i < e.size(); ++i)
        if (std::abs(e[i]) <= limit) {
            if (n == 0)
                first = m_pulses[i].first;
            last = m_pulses[i].first;
            r2 += e[i] * e[i];
            n += 1;
        }
    if (n < 3)
        return -1;
    const double span = last - first + 1;
    return std::sqrt(r2 / n) * std::sqrt(12.0 / (n * span * span));
}

} // namespace orvane
