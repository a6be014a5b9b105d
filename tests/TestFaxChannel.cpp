// The channel simulator measured against the standard it claims: each Watterson path fades as a
// Rayleigh process of mean power 1 with the condition's Doppler spread, the two independently,
// and the later path arrives the differential delay after the earlier.
#include "FaxChannel.h"

#include <QtTest>

using namespace faxtest;

Q_DECLARE_METATYPE(faxtest::Condition)

class TestFaxChannel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pathStatistics_data()
    {
        QTest::addColumn<faxtest::Condition>("condition");
        QTest::addRow("quiet") << Condition::Quiet;
        QTest::addRow("moderate") << Condition::Moderate;
        QTest::addRow("disturbed") << Condition::Disturbed;
    }

    // Over an hour of each path's gain: power, fades (|g|^2 exponential: 9.5 % of the time
    // below -10 dB, 1 % below -20 dB), the spread as twice the Doppler spectrum's standard
    // deviation (from the gain's autocorrelation at one gain step, exp(-2 pi^2 sigma^2 t^2) for
    // a Gaussian spectrum), and no correlation between the two paths.
    void pathStatistics()
    {
        QFETCH(faxtest::Condition, condition);
        const Channel c = Channel::standard(condition);
        std::mt19937 rng(17);
        const double seconds = 3600;
        const detail::WattersonPath p1(c.dopplerHz, seconds, rng), p2(c.dopplerHz, seconds, rng);
        const auto &g = p1.gains();
        const auto &h = p2.gains();
        const double n = static_cast<double>(g.size());
        double power = 0, below10 = 0, below20 = 0;
        std::complex<double> lag1 = 0, cross = 0;
        for (std::size_t i = 0; i < g.size(); ++i) {
            const double p = std::norm(g[i]);
            power += p / n;
            below10 += (p < 0.1) / n;
            below20 += (p < 0.01) / n;
            cross += g[i] * std::conj(h[i]) / n;
            if (i + 1 < g.size())
                lag1 += g[i + 1] * std::conj(g[i]) / (n - 1);
        }
        const double step = 1.0 / detail::WattersonPath::GainRate;
        const double sigma = std::sqrt(-std::log(std::abs(lag1) / power) / (2 * detail::Pi * detail::Pi * step * step));
        const QString figures = QStringLiteral("power %1, below -10 dB %2, below -20 dB %3, spread %4 Hz, cross %5")
                                    .arg(power)
                                    .arg(below10)
                                    .arg(below20)
                                    .arg(2 * sigma)
                                    .arg(std::abs(cross));
        qInfo("%s", qPrintable(figures));
        QVERIFY2(std::abs(power - 1) < 0.1, qPrintable(figures));
        QVERIFY2(std::abs(below10 - 0.095) < 0.02, qPrintable(figures));
        QVERIFY2(std::abs(below20 - 0.00995) < 0.004, qPrintable(figures));
        QVERIFY2(std::abs(2 * sigma - c.dopplerHz) < 0.1 * c.dopplerHz, qPrintable(figures));
        QVERIFY2(std::abs(cross) < 0.1, qPrintable(figures));
        // The mean Doppler shift is none.
        QVERIFY2(std::abs(std::arg(lag1)) * detail::WattersonPath::GainRate / (2 * detail::Pi)
                     < 0.02 * c.dopplerHz + 0.002,
                 qPrintable(QString::number(std::arg(lag1))));
    }

    void delay_data()
    {
        QTest::addColumn<faxtest::Condition>("condition");
        QTest::addColumn<double>("rate");
        QTest::addRow("quiet, 11025 Hz") << Condition::Quiet << 11025.0;
        QTest::addRow("moderate, 11025 Hz") << Condition::Moderate << 11025.0;
        QTest::addRow("disturbed, 8000 Hz") << Condition::Disturbed << 8000.0;
    }

    // White noise in, the channel's output against it: its impulse response, averaged over
    // short stretches in which the gains hardly move, has two peaks of like height, at 0 and
    // one differential delay later (fractional delays included); nothing between.
    void delay()
    {
        QFETCH(faxtest::Condition, condition);
        QFETCH(double, rate);
        const Channel c = Channel::standard(condition).realisation(3);
        std::mt19937 rng(5);
        std::normal_distribution<float> white(0.0f, 0.3f);
        std::vector<float> x(static_cast<std::size_t>(60 * rate));
        for (float &v : x)
            v = white(rng);
        const auto a = detail::analytic(x);
        const auto b = detail::analytic(applyChannel(x, rate, c));
        const int maxLag = static_cast<int>(std::ceil(3e-3 * rate));
        const auto window = static_cast<std::size_t>(0.05 * rate);
        std::vector<double> response(static_cast<std::size_t>(maxLag + 1), 0.0);
        for (std::size_t w0 = static_cast<std::size_t>(maxLag); w0 + window < x.size(); w0 += window)
            for (int k = 0; k <= maxLag; ++k) {
                std::complex<double> sum = 0;
                for (std::size_t m = w0; m < w0 + window; ++m)
                    sum += std::complex<double>(b[m])
                           * std::conj(std::complex<double>(a[m - static_cast<std::size_t>(k)]));
                response[static_cast<std::size_t>(k)] += std::norm(sum);
            }
        const double expected = c.delayMs * 1e-3 * rate;
        int peak = 1;
        for (int k = 1; k <= maxLag; ++k)
            if (response[static_cast<std::size_t>(k)] > response[static_cast<std::size_t>(peak)] && k > expected / 2)
                peak = k;
        double at = peak;
        if (peak < maxLag) {
            const double y0 = response[static_cast<std::size_t>(peak - 1)],
                         y1 = response[static_cast<std::size_t>(peak)],
                         y2 = response[static_cast<std::size_t>(peak + 1)];
            at += 0.5 * (y0 - y2) / (y0 - 2 * y1 + y2);
        }
        const QString figures = QStringLiteral("later path at %1 samples (%2 expected), strength %3 of the earlier")
                                    .arg(at)
                                    .arg(expected)
                                    .arg(response[static_cast<std::size_t>(peak)] / response[0]);
        qInfo("%s", qPrintable(figures));
        QVERIFY2(std::abs(at - expected) < 0.15, qPrintable(figures));
        // Like mean strengths: a minute of fading leaves them within a few dB.
        const double ratio = response[static_cast<std::size_t>(peak)] / response[0];
        QVERIFY2(ratio > 0.3 && ratio < 3.0, qPrintable(figures));
        // Between the paths, only the filters' skirts.
        const int between = static_cast<int>(std::lround(expected / 2));
        if (expected >= 4)
            QVERIFY2(response[static_cast<std::size_t>(between)]
                         < 0.1 * std::min(response[0], response[static_cast<std::size_t>(peak)]),
                     qPrintable(figures));
    }
};

QTEST_GUILESS_MAIN(TestFaxChannel)
#include "TestFaxChannel.moc"
