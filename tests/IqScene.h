// IQ signals for the SDR tests and benchmark: a fax signal made into the complex baseband of
// its upper sideband (our SSB modulator), and a scene of such stations at their frequencies
// rendered as a device would stream it around its centre: band-limited noise and a DC spike.
#pragma once

#include <complex>

#include <liquid/liquid.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace iqtest {

using Iq = std::complex<float>;
constexpr double Pi = 3.141592653589793;

// Real audio at `rate` to the complex baseband around the assigned frequency: the analytic
// signal (a windowed Hilbert filter) moved down by 1.9 kHz, so that the dial 1.9 kHz below the
// assigned frequency hears the audio again in its upper sideband.
inline std::vector<Iq> ssbBaseband(const std::vector<float> &audio, double rate)
{
    constexpr int Half = 100;
    std::vector<double> h(2 * Half + 1, 0.0);
    for (int i = -Half; i <= Half; ++i)
        if (i % 2 != 0)
            h[std::size_t(i + Half)] = 2.0 / (Pi * i) * (0.54 + 0.46 * std::cos(Pi * i / Half));
    const auto n = std::int64_t(audio.size());
    std::vector<Iq> out(audio.size());
    const std::complex<double> step = std::polar(1.0, -2 * Pi * 1900.0 / rate);
    std::complex<double> turn = 1;
    for (std::int64_t m = 0; m < n; ++m) {
        double q = 0;
        for (int i = -Half + 1; i < Half; i += 2) {
            const std::int64_t k = m - i;
            if (k >= 0 && k < n)
                q += h[std::size_t(i + Half)] * audio[std::size_t(k)];
        }
        out[std::size_t(m)] = Iq(std::complex<double>(audio[std::size_t(m)], q) * turn);
        turn *= step;
        if ((m & 1023) == 0)
            turn /= std::abs(turn);
    }
    return out;
}

struct SceneStation {
    double assignedHz = 0;
    float amplitude = 0.1f;
    std::vector<Iq> baseband; // at the scene's baseband rate, unit power
};

// Stations interpolated from the baseband rate to an intermediate rate wide enough for all of
// them, mixed to their place, summed with noise, then interpolated once to the device's rate:
// a 2.048 MS/s stream costs little more than a 250 kS/s one.
class Scene {
public:
    // `deviceRate` = basebandRate x 2^k. `snrDb`: the first station's power to the noise in
    // 3 kHz (above 150: no noise). `dc`: the DC spike's amplitude.
    Scene(double basebandRate, double deviceRate, std::vector<SceneStation> stations, double snrDb, float dc,
          double centreHz, std::uint32_t seed = 7)
        : m_stations(std::move(stations))
        , m_dc(dc, -0.6f * dc)
    {
        m_noise += seed;
        const int total = int(std::lround(std::log2(deviceRate / basebandRate)));
        // The intermediate rate: at least 4 x the widest offset a station may have (80 % of the
        // device's band), never above the device's.
        m_innerStages = 0;
        while (m_innerStages < total && basebandRate * double(1 << m_innerStages) < 0.4 * deviceRate * 2 * 1.25)
            ++m_innerStages;
        m_innerRate = basebandRate * double(1 << m_innerStages);
        m_outerStages = total - m_innerStages;
        for (std::size_t i = 0; i < m_stations.size(); ++i)
            m_up.push_back(m_innerStages > 0
                               ? msresamp2_crcf_create(LIQUID_RESAMP_INTERP, unsigned(m_innerStages), 0.2f, 0.0f, 70.0f)
                               : nullptr);
        m_outer = m_outerStages > 0
                      ? msresamp2_crcf_create(LIQUID_RESAMP_INTERP, unsigned(m_outerStages), 0.4f, 0.0f, 70.0f)
                      : nullptr;
        // The interpolators' gain, so that amplitudes and the noise keep their meaning.
        m_innerGain = gainOf(m_innerStages, 0.2f);
        m_outerGain = gainOf(m_outerStages, 0.4f);
        const float p0 = m_stations.empty() ? 0.01f : m_stations[0].amplitude * m_stations[0].amplitude;
        m_sigma = snrDb < 150 ? float(std::sqrt(p0 / std::pow(10.0, snrDb / 10.0) * m_innerRate / 3000.0 / 2.0)) : 0.0f;
        setCentre(centreHz);
    }
    ~Scene()
    {
        for (msresamp2_crcf q : m_up)
            if (q)
                msresamp2_crcf_destroy(q);
        if (m_outer)
            msresamp2_crcf_destroy(m_outer);
    }
    Scene(const Scene &) = delete;
    Scene &operator=(const Scene &) = delete;

    void setCentre(double hz)
    {
        m_steps.clear();
        for (const SceneStation &s : m_stations)
            m_steps.push_back(std::polar(1.0, 2 * Pi * (s.assignedHz - hz) / m_innerRate));
        m_turns.resize(m_stations.size(), 1.0);
    }
    // Device samples from the scene's start to the end of its longest station.
    std::int64_t length() const
    {
        std::size_t n = 0;
        for (const SceneStation &s : m_stations)
            n = std::max(n, s.baseband.size());
        return std::int64_t(n) << (m_innerStages + m_outerStages);
    }

    // Jumps to device sample `at` (a device that was away): no rendering of what was missed.
    void seek(std::int64_t at)
    {
        m_pos = std::size_t(at >> (m_innerStages + m_outerStages));
        m_ready.clear();
        m_readyPos = 0;
    }

    // The next `count` device samples (past the stations' end: noise and DC only).
    void render(Iq *out, std::size_t count)
    {
        while (count > 0) {
            if (m_ready.empty())
                makeInner();
            const std::size_t n = std::min(count, m_ready.size() - m_readyPos);
            std::copy(m_ready.begin() + std::ptrdiff_t(m_readyPos), m_ready.begin() + std::ptrdiff_t(m_readyPos + n),
                      out);
            out += n;
            count -= n;
            m_readyPos += n;
            if (m_readyPos == m_ready.size()) {
                m_ready.clear();
                m_readyPos = 0;
            }
        }
    }

private:
    // Near enough to Gaussian for a noise floor (the sum of four uniform numbers, unit
    // variance), and cheap: a stream at 2 MS/s takes millions a second.
    float gaussian()
    {
        float sum = 0;
        for (int i = 0; i < 4; ++i) {
            m_noise ^= m_noise << 13;
            m_noise ^= m_noise >> 7;
            m_noise ^= m_noise << 17;
            sum += float(m_noise >> 40) * (1.0f / float(1u << 24));
        }
        return (sum - 2.0f) * 1.7320508f; // four uniforms: mean 2, variance 1/3
    }

    static float gainOf(int stages, float fc)
    {
        if (stages == 0)
            return 1.0f;
        msresamp2_crcf q = msresamp2_crcf_create(LIQUID_RESAMP_INTERP, unsigned(stages), fc, 0.0f, 70.0f);
        std::vector<Iq> y(std::size_t(1) << stages);
        Iq one(1, 0);
        for (int i = 0; i < 200; ++i)
            msresamp2_crcf_execute(q, &one, y.data());
        msresamp2_crcf_destroy(q);
        return std::abs(y.back());
    }

    // One baseband sample of every station: 2^inner inner samples, 2^total device samples.
    void makeInner()
    {
        const std::size_t inner = std::size_t(1) << m_innerStages, outer = std::size_t(1) << m_outerStages;
        m_sum.assign(inner, Iq(0, 0));
        m_tmp.resize(inner);
        for (std::size_t s = 0; s < m_stations.size(); ++s) {
            const SceneStation &st = m_stations[s];
            Iq x = m_pos < st.baseband.size() ? st.baseband[m_pos] * (st.amplitude / m_innerGain) : Iq(0, 0);
            if (m_up[s])
                msresamp2_crcf_execute(m_up[s], &x, m_tmp.data());
            else
                m_tmp[0] = x;
            for (std::size_t i = 0; i < inner; ++i) {
                m_sum[i] += m_tmp[i] * Iq(m_turns[s]);
                m_turns[s] *= m_steps[s];
            }
            m_turns[s] /= std::abs(m_turns[s]);
        }
        if (m_sigma > 0)
            for (Iq &v : m_sum)
                v += Iq(m_sigma * gaussian(), m_sigma * gaussian());
        m_ready.resize(inner * outer);
        for (std::size_t i = 0; i < inner; ++i) {
            if (m_outer) {
                Iq x = m_sum[i] / m_outerGain;
                msresamp2_crcf_execute(m_outer, &x, m_ready.data() + i * outer);
            } else {
                m_ready[i] = m_sum[i];
            }
        }
        for (Iq &v : m_ready)
            v += m_dc;
        ++m_pos;
    }

    std::vector<SceneStation> m_stations;
    Iq m_dc;
    std::uint64_t m_noise = 0x9E3779B97F4A7C15ull;
    int m_innerStages = 0, m_outerStages = 0;
    double m_innerRate = 0;
    std::vector<msresamp2_crcf> m_up;
    msresamp2_crcf m_outer = nullptr;
    float m_sigma = 0;
    float m_innerGain = 1, m_outerGain = 1;
    std::vector<std::complex<double>> m_steps, m_turns;
    std::vector<Iq> m_sum, m_tmp, m_ready;
    std::size_t m_readyPos = 0;
    std::size_t m_pos = 0;
};

// A scene as the test driver reads it: lines of "key value...", the stations' baseband in
// files of 32-bit float IQ pairs.
//   baseband RATE / rate RATE / centre HZ / paced 0|1 / snr DB / dc AMPLITUDE
//   station ASSIGNED_HZ AMPLITUDE FILE / unplugged FLAG_FILE
struct SceneFile {
    double basebandRate = 16000;
    double rate = 2048000;
    bool paced = false;
    double snrDb = 200;
    float dc = 0;
    std::string unpluggedFlag;
    struct Station {
        double assignedHz;
        float amplitude;
        std::string file;
    };
    std::vector<Station> stations;

    bool read(const std::string &path)
    {
        std::ifstream in(path);
        if (!in)
            return false;
        std::string key;
        while (in >> key) {
            if (key == "baseband")
                in >> basebandRate;
            else if (key == "rate")
                in >> rate;
            else if (key == "paced")
                in >> paced;
            else if (key == "snr")
                in >> snrDb;
            else if (key == "dc")
                in >> dc;
            else if (key == "unplugged")
                in >> unpluggedFlag;
            else if (key == "station") {
                Station s{};
                in >> s.assignedHz >> s.amplitude >> s.file;
                stations.push_back(s);
            } else
                return false;
        }
        return true;
    }
    bool write(const std::string &path) const
    {
        std::ofstream out(path);
        out << "baseband " << basebandRate << "\nrate " << rate << "\npaced " << paced << "\nsnr " << snrDb << "\ndc "
            << dc << "\n";
        if (!unpluggedFlag.empty())
            out << "unplugged " << unpluggedFlag << "\n";
        for (const Station &s : stations)
            out << "station " << s.assignedHz << " " << s.amplitude << " " << s.file << "\n";
        return bool(out);
    }
};

inline bool writeIq(const std::string &path, const std::vector<Iq> &iq)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(iq.data()), std::streamsize(iq.size() * sizeof(Iq)));
    return bool(out);
}

inline std::vector<Iq> readIq(const std::string &path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<Iq> iq(in ? std::size_t(in.tellg()) / sizeof(Iq) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char *>(iq.data()), std::streamsize(iq.size() * sizeof(Iq)));
    return iq;
}

} // namespace iqtest
