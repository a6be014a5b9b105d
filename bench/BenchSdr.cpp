// The SSB path from IQ to audio against a plain floor in the same run: the same mix, halvings
// and fax-band filter written plainly (a phasor in double, every stage a direct FIR computed at
// the samples kept). Prints the CPU share of one core for 2.048 MS/s to one channel and for each
// further channel from the same stream (targets: 25 % and 5 %), and what a mixer at the full
// rate would cost alone.
#include "IqChannel.h"

#include <complex>

#include <liquid/liquid.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

using orvane::IqSample;

namespace {

constexpr double kRate = 2048000;
constexpr double kPi = 3.141592653589793;

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The floor: what a careful programmer writes without a library.
class PlainChannel {
public:
    PlainChannel(double rate, double offsetHz)
        : m_step(std::polar(1.0, -2 * kPi * offsetHz / rate))
    {
        const int stages = orvane::iqDecimationStages(rate);
        const double out = orvane::iqAudioRate(rate);
        for (int s = 0; s < stages; ++s) {
            const double r = out * double(1 << (stages - s)); // this stage's input rate
            // Pass 2 kHz, stop where the next rate's image of the band begins.
            const double transition = std::max(0.02, (r / 2 - 2 * 2800) / r);
            const unsigned len = std::max(7u, estimate_req_filter_len(float(transition), 70.0f)) | 1u;
            std::vector<float> h(len);
            liquid_firdes_kaiser(len, 0.25f, 70.0f, 0.0f, h.data());
            float sum = 0;
            for (float v : h)
                sum += v;
            for (float &v : h)
                v /= sum;
            m_stages.push_back({h, std::vector<IqSample>(len, IqSample(0, 0)), 0, 0});
        }
        const unsigned len = estimate_req_filter_len(float(800 / out), 70.0f);
        m_band.resize(len);
        liquid_firdes_kaiser(len, float(2400 / out), 70.0f, 0.0f, m_band.data());
        m_bandHist.assign(len, IqSample(0, 0));
        m_audioStep = std::polar(1.0, 2 * kPi * 1900 / out);
    }

    void process(const IqSample *iq, std::size_t n, std::vector<float> *audio)
    {
        for (std::size_t i = 0; i < n; ++i) {
            IqSample x = IqSample(std::complex<double>(iq[i]) * m_phase);
            m_phase *= m_step;
            if ((++m_count & 4095) == 0)
                m_phase /= std::abs(m_phase);
            push(0, x, audio);
        }
    }

private:
    struct Stage {
        std::vector<float> h;
        std::vector<IqSample> hist;
        std::size_t pos;
        int phase;
    };

    void push(std::size_t s, IqSample x, std::vector<float> *audio)
    {
        if (s == m_stages.size()) {
            // The fax-band filter and the shift to audio.
            m_bandHist[m_bandPos] = x;
            m_bandPos = (m_bandPos + 1) % m_bandHist.size();
            std::complex<float> y = 0;
            for (std::size_t k = 0; k < m_band.size(); ++k)
                y += m_band[k] * m_bandHist[(m_bandPos + k) % m_bandHist.size()];
            audio->push_back(float((std::complex<double>(y) * m_audio).real()));
            m_audio *= m_audioStep;
            return;
        }
        Stage &st = m_stages[s];
        st.hist[st.pos] = x;
        st.pos = (st.pos + 1) % st.hist.size();
        if ((st.phase ^= 1) == 0)
            return; // every other sample is kept
        std::complex<float> y = 0;
        for (std::size_t k = 0; k < st.h.size(); ++k)
            y += st.h[k] * st.hist[(st.pos + k) % st.hist.size()];
        push(s + 1, y, audio);
    }

    std::complex<double> m_phase = 1, m_step;
    std::uint64_t m_count = 0;
    std::vector<Stage> m_stages;
    std::vector<float> m_band;
    std::vector<IqSample> m_bandHist;
    std::size_t m_bandPos = 0;
    std::complex<double> m_audio = 1, m_audioStep;
};

// The mixer as liquid-dsp's table NCO does it, timed against VOLK's rotator.
double ncoSeconds(const std::vector<IqSample> &in, int rounds)
{
    nco_crcf q = nco_crcf_create(LIQUID_NCO);
    nco_crcf_set_frequency(q, float(2 * kPi * 30000 / kRate));
    std::vector<IqSample> out(in.size());
    const double t0 = cpuSeconds();
    for (int r = 0; r < rounds; ++r)
        nco_crcf_mix_block_down(q, const_cast<IqSample *>(in.data()), out.data(), unsigned(in.size()));
    const double t = cpuSeconds() - t0;
    nco_crcf_destroy(q);
    return t;
}

template <class Channel> double run(const std::vector<IqSample> &in, int channels, int rounds, std::size_t block)
{
    std::vector<std::unique_ptr<Channel>> list;
    for (int c = 0; c < channels; ++c)
        list.push_back(std::make_unique<Channel>(kRate, 20000.0 + 20000.0 * c));
    std::vector<float> audio;
    audio.reserve(block);
    const double t0 = cpuSeconds();
    for (int r = 0; r < rounds; ++r)
        for (std::size_t i = 0; i < in.size(); i += block)
            for (auto &ch : list) {
                audio.clear();
                ch->process(in.data() + i, std::min(block, in.size() - i), &audio);
            }
    return cpuSeconds() - t0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // One second of stream: noise, a tone and a DC spike, as a device gives it.
    std::vector<IqSample> in(static_cast<std::size_t>(kRate));
    std::mt19937 rng(3);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = IqSample(0.1f, -0.05f) + IqSample(noise(rng), noise(rng))
                + 0.2f * std::polar(1.0f, float(2 * kPi * std::fmod(21900.0 * double(i) / kRate, 1.0)));
    const std::size_t block = 16384; // a device's usual read
    const int rounds = 2;            // seconds of stream per measure
    std::vector<double> one, two, four, floor1, floor2;
    for (int k = 0; k < repeats; ++k) { // interleaved: load and clock speed cancel out
        one.push_back(run<orvane::IqChannel>(in, 1, rounds, block) / rounds);
        floor1.push_back(run<PlainChannel>(in, 1, rounds, block) / rounds);
        two.push_back(run<orvane::IqChannel>(in, 2, rounds, block) / rounds);
        floor2.push_back(run<PlainChannel>(in, 2, rounds, block) / rounds);
        four.push_back(run<orvane::IqChannel>(in, 4, rounds, block) / rounds);
    }
    const double a = median(one), b = median(two), d = median(four), f1 = median(floor1), f2 = median(floor2);
    std::printf("2.048 MS/s to audio at %.0f Hz, CPU share of one core (median of %d)\n", orvane::iqAudioRate(kRate),
                repeats);
    std::printf("  one channel           %6.2f %%   (target <= 25 %%)   floor %6.2f %%   ratio %.2f\n", 100 * a,
                100 * f1, a / f1);
    std::printf("  each further channel  %6.2f %%   (target <= 5 %%)    floor %6.2f %%   ratio %.2f   (from 1, 2 and 4 "
                "channels: %.2f %%, %.2f %%)\n",
                100 * (b - a), 100 * (f2 - f1), (b - a) / (f2 - f1), 100 * (b - a), 100 * (d - a) / 3);
    std::vector<double> nco;
    for (int k = 0; k < repeats; ++k)
        nco.push_back(ncoSeconds(in, rounds) / rounds);
    std::printf("  a mixer at the full rate alone (liquid-dsp's table NCO) would cost %.2f %%: the first stage's taps "
                "carry it\n",
                100 * median(nco));
    const bool met = a <= 0.25 && (b - a) <= 0.05;
    std::printf("%s\n", met ? "targets met" : "targets NOT met");
    return met ? 0 : 1;
}
