// Software-defined radios: the SSB path's band, where the centre goes, IQ recordings as SDR
// programs write them, and charts received through the real SoapySDR API from the test driver
// (noise, fading, mistuning, a station next door, the DC spike; two broadcasts at once).
#include "SdrFixtures.h"

#include "IqFile.h"
#include "Reception.h"
#include "SdrReceiver.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <mutex>

using namespace orvane;

namespace {

// Power out of a channel for a tone at `toneHz` from the stream's centre, dB against a tone on
// the assigned frequency.
double channelGainDb(double rate, double offsetHz, double toneHz)
{
    // The lambda builds a fresh channel for each tone, so the filter history of one measurement
    // can't leak into the next, and feeds it a quarter of a second of a unit tone.
    auto power = [&](double f) {
        IqChannel channel(rate, offsetHz);
        // At 250 kS/s this is 62,500 samples, at 2.048 MS/s 512,000.
        const auto n = std::size_t(rate * 0.25);
        std::vector<IqSample> x(n);
        // The phase is counted in turns as a double and cut to its fraction before it becomes a
        // float. A tone at 120 kHz makes 30,000 turns in this time, and a float holding that many
        // radians would have too few digits left for a clean tone; the rounding would show up as
        // noise in the stop band.
        for (std::size_t i = 0; i < n; ++i)
            x[i] = std::polar(1.0f, float(2 * iqtest::Pi * std::fmod(f * double(i) / rate, 1.0)));
        std::vector<float> audio;
        channel.process(x.data(), n, &audio);
        double p = 0;
        // The first half of the audio is left out, so the filters' start-up does not count as
        // power.
        for (std::size_t i = audio.size() / 2; i < audio.size(); ++i)
            p += double(audio[i]) * audio[i];
        // Mean power per sample. The tiny term keeps the logarithm finite when nothing comes
        // through: against a reference of 0.5, silence reads about -297 dB, still above the -300
        // dB floor of the stop-band rows.
        return p / double(audio.size() - audio.size() / 2) + 1e-30;
    };
    // Both powers go through the same kind of channel, so its constant gain cancels out and 0 dB
    // means "as loud as a tone on the assigned frequency".
    return 10 * std::log10(power(toneHz) / power(offsetHz));
}

// Audio of every channel as the receiver gives it.
struct Collected {
    // Guards the map while the receiver's callback appends and the test polls. The tests read the
    // audio without it after stop(), which relies on no callback coming later.
    std::mutex lock;
    // Keyed by the id addChannel() returned. Looking up an id that has had no audio yet makes an
    // empty entry, so polling early just sees size 0.
    std::map<int, std::vector<float>> audio;
};

// One set of decoder settings serves both the audio that came through the SDR and the audio made
// directly, so a difference between the pictures comes from the signal path. The rate is that of
// the audio, not of the IQ stream.
std::vector<faxtest::Received> decodeAudio(const std::vector<float> &audio, double rate)
{
    return faxtest::decodeSignal(audio, recordingDecoderSettings(rate, 120, 576, false));
}

} // namespace

// Qt Test runs initTestCase() first, then the other slots in the order declared; a slot named with
// _data fills the table its namesake is run over, once for each row.
class TestSdr : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void channelBand_data();
    void channelBand();
    void centre_data();
    void centre();
    void fileNames_data();
    void fileNames();
    void iqWav_data();
    void iqWav();
    void receivedAsFromAudio_data();
    void receivedAsFromAudio();
    void twoBroadcastsAtOnce();

private:
    // Holds the recordings iqWav() writes and goes away with the test object; the tests that play
    // a scene make a directory of their own.
    QTemporaryDir m_dir;
};

// The scenes here are read as fast as they go: the silence before the stations covers the
// channels' opening after the stream's start, which a busy machine can delay by 100 ms and more.
constexpr double kLeadSeconds = 10;

void TestSdr::initTestCase()
{
    // Comes before any receiver is made, because the later tests open their device as
    // driver=orvanetest.
    sdrtest::useTestDriver();
    QVERIFY(m_dir.isValid());
}

void TestSdr::channelBand_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("toneHz"); // from the assigned frequency
    QTest::addColumn<double>("lowDb");
    QTest::addColumn<double>("highDb");
    for (double rate : {250000.0, 2048000.0}) {
        const QString r = rate < 1e6 ? QStringLiteral("250k") : QStringLiteral("2M");
        QTest::addRow("%s: black tone", qPrintable(r)) << rate << -400.0 << -0.5 << 0.5;
        QTest::addRow("%s: white tone", qPrintable(r)) << rate << 400.0 << -0.5 << 0.5;
        // The edge may sag by 1 dB but rise by no more than half a dB.
        QTest::addRow("%s: edge of the fax band", qPrintable(r)) << rate << 1800.0 << -1.0 << 0.5;
        // From here on -300 stands for "no lower limit": what counts is that the unwanted tone is
        // at least 65 dB down.
        QTest::addRow("%s: a station 5 kHz up", qPrintable(r)) << rate << 5000.0 << -300.0 << -65.0;
        QTest::addRow("%s: a station 5 kHz down", qPrintable(r)) << rate << -5000.0 << -300.0 << -65.0;
        // With the channel at +30 kHz this tone falls on 0 Hz of the stream, a constant IQ value.
        QTest::addRow("%s: the DC spike", qPrintable(r)) << rate << -30000.0 << -300.0 << -65.0;
        // This lands at 30 + 90 = 120 kHz from the centre, still under the 125 kHz that half of
        // 250 kS/s allows, so the tone does not alias.
        QTest::addRow("%s: far off in the band", qPrintable(r)) << rate << 90000.0 << -300.0 << -65.0;
    }
}

void TestSdr::channelBand()
{
    QFETCH(double, rate);
    QFETCH(double, toneHz);
    QFETCH(double, lowDb);
    QFETCH(double, highDb);
    const double offset = 30000; // the channel 30 kHz above the centre: the DC spike 30 kHz below it
    // The table counts tones from the assigned frequency, channelGainDb() from the stream's
    // centre, hence the sum.
    const double db = channelGainDb(rate, offset, offset + toneHz);
    QVERIFY2(db >= lowDb && db <= highDb, qPrintable(QStringLiteral("%1 dB").arg(db)));
}

void TestSdr::centre_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<QList<double>>("assigned");
    QTest::addColumn<bool>("fits");
    QTest::addRow("one broadcast") << 250000.0 << QList<double>{8040000} << true;
    QTest::addRow("two 20 kHz apart") << 250000.0 << QList<double>{8040000, 8060000} << true;
    QTest::addRow("two 5 kHz apart") << 250000.0 << QList<double>{8040000, 8045000} << true;
    QTest::addRow("three across most of the band") << 250000.0 << QList<double>{8000000, 8090000, 8150000} << true;
    // Halfway between them each would be 100 kHz from the centre, inside the 125 kHz of half the
    // rate. The refusal expected here means the usable band is narrower than the sample rate.
    QTest::addRow("two wider apart than the band") << 250000.0 << QList<double>{8000000, 8200000} << false;
    QTest::addRow("two in different bands at 2 MS/s") << 2048000.0 << QList<double>{4000000, 8000000} << false;
    QTest::addRow("two 1.5 MHz apart at 2 MS/s") << 2048000.0 << QList<double>{6000000, 6600000} << true;
}

void TestSdr::centre()
{
    QFETCH(double, rate);
    QFETCH(QList<double>, assigned);
    QFETCH(bool, fits);
    const std::vector<double> list(assigned.begin(), assigned.end());
    const std::optional<double> centre = chooseSdrCentre(list, rate);
    QCOMPARE(centre.has_value(), fits);
    // A mismatch has already ended the test above, so no centre here is the refusal the row
    // expects.
    if (!centre)
        return;
    // The test does not prescribe a centre: any will do that leaves every channel within the
    // usable band.
    for (double f : list)
        QVERIFY2(sdrChannelFits(f - *centre, rate),
                 qPrintable(QStringLiteral("%1 Hz from the centre").arg(f - *centre)));
}

void TestSdr::fileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("centreHz");
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("start");
    QTest::addRow("in Hz, with its start")
        << "SDRSharp_20261215_023000Z_8040000Hz_IQ.wav" << 8040000.0 << 0.0 << "2026-12-15T02:30:00Z";
    QTest::addRow("in kHz") << "HDSDR_20261215_023000Z_8040kHz_RF.wav" << 8040000.0 << 0.0 << "2026-12-15T02:30:00Z";
    QTest::addRow("in kHz with a fraction")
        << "SDRuno_20261215_023000Z_8038.1kHz.wav" << 8038100.0 << 0.0 << "2026-12-15T02:30:00Z";
    // The expected start is empty although the name has a date: a date written this way is not
    // taken as a start time.
    QTest::addRow("in MHz after a space") << "15-Dec-2026 023000.000 8.040MHz.wav" << 8040000.0 << 0.0 << "";
    // Two bare numbers before the ending are the centre and then the rate. The time lacks its Z,
    // and no start is expected from it.
    QTest::addRow("a raw file gives its rate")
        << "gqrx_20261215_023000_8040000_250000_fc.raw" << 8040000.0 << 250000.0 << "";
    QTest::addRow("no frequency") << "recording.wav" << 0.0 << 0.0 << "";
    // A bare 8040 without a unit must not be taken for a frequency.
    QTest::addRow("a number that is no frequency") << "take_2_8040.wav" << 0.0 << 0.0 << "";
    // Month 13, day 45: the start is dropped, yet the frequency is still read.
    QTest::addRow("a date that is none") << "x_20261345_023000Z_7MHz.wav" << 7e6 << 0.0 << "";
}

void TestSdr::fileNames()
{
    QFETCH(QString, name);
    QFETCH(double, centreHz);
    QFETCH(double, rate);
    QFETCH(QString, start);
    // A folder in front checks that a whole path is accepted.
    const IqNameFacts facts = parseIqFileName(QStringLiteral("/some/folder/") + name);
    QCOMPARE(facts.centreHz, centreHz);
    QCOMPARE(facts.sampleRate, rate);
    // An invalid time becomes an empty string to match the table. A UTC time prints with a closing
    // Z, so this also checks the time zone.
    QCOMPARE(facts.startUtc.isValid() ? facts.startUtc.toString(Qt::ISODate) : QString(), start);
}

void TestSdr::iqWav_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("auxi");
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("centreHz");
    QTest::addColumn<QString>("centreFrom");
    QTest::addRow("8-bit with auxi") << 8 << true << "rec.wav" << 8040000.0 << "auxi chunk";
    // The two sources disagree on purpose, 8040 kHz against 7000 kHz: the chunk wins over the
    // name.
    QTest::addRow("16-bit with auxi, the name saying otherwise")
        << 16 << true << "x_7000kHz.wav" << 8040000.0 << "auxi chunk";
    QTest::addRow("float, centre in the name") << 32 << false << "y_8040000Hz_IQ.wav" << 8040000.0 << "file name";
    QTest::addRow("16-bit, no centre anywhere") << 16 << false << "z.wav" << 0.0 << "";
}

void TestSdr::iqWav()
{
    QFETCH(int, bits);
    QFETCH(bool, auxi);
    QFETCH(QString, name);
    QFETCH(double, centreHz);
    QFETCH(QString, centreFrom);
    std::vector<iqtest::Iq> iq(5000);
    for (std::size_t i = 0; i < iq.size(); ++i)
        iq[i] = 0.5f * std::polar(1.0f, float(i) * 0.01f);
    const QString path = m_dir.filePath(name);
    QVERIFY(sdrtest::writeIqWav(path, iq, 250000, bits, auxi ? 8040000.0 : 0.0));
    IqFileReader reader;
    QString error;
    QVERIFY2(reader.open(path, &error), qPrintable(error));
    QCOMPARE(reader.info().sampleRate, 250000.0);
    QCOMPARE(reader.info().frames, std::int64_t(iq.size()));
    QCOMPARE(reader.info().centreHz, centreHz);
    QCOMPARE(reader.info().centreFrom, centreFrom);
    // 777 does not divide 5000, so the reader has to give six full blocks and then a short one of
    // 338 before it returns 0.
    std::vector<IqSample> got, all;
    while (reader.read(&got, 777) > 0)
        all.insert(all.end(), got.begin(), got.end());
    QCOMPARE(all.size(), iq.size());
    const float step = bits == 8 ? 2.0f / 255 : 1e-4f; // I and Q in order, the 8-bit ones around 128
    // The sizes were compared first, so the index stays in range. The tolerance is one and a half
    // steps, about 0.012 for 8 bits and 0.00015 for the others.
    for (std::size_t i = 0; i < iq.size(); i += 97)
        QVERIFY2(std::abs(all[i] - iq[i]) <= 1.5f * step, qPrintable(QStringLiteral("sample %1").arg(i)));
}

void TestSdr::receivedAsFromAudio_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("snrDb");
    QTest::addColumn<double>("mistuneHz");
    QTest::addColumn<bool>("fading");
    // At 200 dB the noise is as good as absent.
    QTest::addRow("250 kS/s, clean") << 250000.0 << 200.0 << 0.0 << false;
    QTest::addRow("2.048 MS/s, noisy and mistuned") << 2048000.0 << 22.0 << 35.0 << false;
    QTest::addRow("2.048 MS/s, fading") << 2048000.0 << 30.0 << 0.0 << true;
}

// The chart through the SDR (a station 5 kHz up twice as strong, a DC spike, wideband noise
// far below) decodes as well as the same audio given to the decoder, within 1 dB.
void TestSdr::receivedAsFromAudio()
{
    QFETCH(double, rate);
    QFETCH(double, snrDb);
    QFETCH(double, mistuneHz);
    QFETCH(bool, fading);
    // The charts are made at the rate the receiver puts out, so both decodes work at the same
    // rate.
    const double audioRate = iqAudioRate(rate);
    const QImage chart = sdrtest::chartBand(faxtest::Chart::NorthAtlantic, 24);
    faxtest::Channel hf = fading ? faxtest::Channel::moderate() : faxtest::Channel{};
    hf.snr(snrDb).offset(mistuneHz);
    // Noise, fading and mistuning are put on the audio before it goes into the scene. Both
    // decoders therefore meet the same damage, and what is left between them is the radio path.
    const std::vector<float> audio = faxtest::applyChannel(sdrtest::shortChartAudio(chart, audioRate), audioRate, hf);
    const std::vector<float> neighbour =
        sdrtest::shortChartAudio(sdrtest::chartBand(faxtest::Chart::NorthPacific, 40), audioRate);
    QTemporaryDir dir;
    const double assigned = 8040000;
    const QString scene =
        sdrtest::writeScene(dir.path(), rate, {{assigned, 0.05f, audio}, {assigned + 5000, 0.1f, neighbour}}, 60, 0.2f,
                            false, kLeadSeconds);
    const std::vector<faxtest::Received> direct = decodeAudio(audio, audioRate);
    QCOMPARE(int(direct.size()), 1);

    SdrSettings settings;
    settings.args = QStringLiteral("driver=orvanetest,scene=") + scene;
    // Chosen for both stations, so that the neighbour lies within the stream too and the channel
    // has to reject it.
    settings.centreHz = *chooseSdrCentre({assigned, assigned + 5000}, rate);
    SdrReceiver sdr(settings);
    Collected got;
    // Set before start(), so no audio can arrive without a taker. The samples are copied out under
    // the lock.
    sdr.onAudio = [&](int id, const float *a, std::size_t n) {
        const std::lock_guard<std::mutex> guard(got.lock);
        got.audio[id].insert(got.audio[id].end(), a, a + n);
    };
    QString error;
    QVERIFY2(sdr.start(&error), qPrintable(error));
    QCOMPARE(sdr.sampleRate(), rate);
    // A channel is added once the stream runs, so it misses the scene's first moments; the silent
    // lead absorbs that.
    const int id = sdr.addChannel(assigned);
    QVERIFY(id > 0);
    const auto wanted =
        std::size_t(double(audio.size()) + (kLeadSeconds + 1) * audioRate); // the lead and a little after
    // The macro evaluates its expression again and again until it holds or four minutes pass. The
    // lambda takes the lock just for one look, so the callback can append in between.
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 const std::lock_guard<std::mutex> g(got.lock);
                                 return got.audio[id].size() >= wanted;
                             }()),
                             240000);
    sdr.stop();
    const std::vector<faxtest::Received> viaSdr = decodeAudio(got.audio[id], sdr.audioRate());
    QCOMPARE(int(viaSdr.size()), 1);
    // Both pictures are measured against the chart as drawn, not against each other.
    const double a = faxtest::psnr(chart, direct[0].picture), s = faxtest::psnr(chart, viaSdr[0].picture);
    qInfo("through the SDR %.2f dB, as audio %.2f dB", s, a);
    QVERIFY2(s >= a - 1.0, qPrintable(QStringLiteral("through the SDR %1 dB, as audio %2 dB").arg(s).arg(a)));
    // The picture must end by the broadcast's own signal, not because the audio ran out.
    QVERIFY2(viaSdr[0].end == FaxEndReason::StopTone, "no stop tone through the SDR");
}

// Two broadcasts 20 kHz apart, each its own chart, from one device at once.
void TestSdr::twoBroadcastsAtOnce()
{
    const double rate = 250000, audioRate = iqAudioRate(rate);
    const QImage first = sdrtest::chartBand(faxtest::Chart::NorthAtlantic, 16);
    const QImage second = sdrtest::chartBand(faxtest::Chart::NorthPacific, 16);
    QTemporaryDir dir;
    const std::vector<double> assigned{8040000, 8060000};
    const QString scene = sdrtest::writeScene(dir.path(), rate,
                                              {{assigned[0], 0.05f, sdrtest::shortChartAudio(first, audioRate)},
                                               {assigned[1], 0.05f, sdrtest::shortChartAudio(second, audioRate)}},
                                              40, 0.2f, false, kLeadSeconds);
    SdrSettings settings;
    settings.args = QStringLiteral("driver=orvanetest,scene=") + scene;
    settings.centreHz = *chooseSdrCentre(assigned, rate);
    SdrReceiver sdr(settings);
    Collected got;
    // One callback serves both channels; the id keeps their audio apart.
    sdr.onAudio = [&](int id, const float *a, std::size_t n) {
        const std::lock_guard<std::mutex> guard(got.lock);
        got.audio[id].insert(got.audio[id].end(), a, a + n);
    };
    QString error;
    QVERIFY2(sdr.start(&error), qPrintable(error));
    const int a = sdr.addChannel(assigned[0]), b = sdr.addChannel(assigned[1]);
    QVERIFY(a > 0 && b > 0);
    // The first chart's length serves for both, as both are made with the same height and rate.
    const auto wanted =
        std::size_t(double(sdrtest::shortChartAudio(first, audioRate).size()) + (kLeadSeconds + 1) * audioRate);
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 const std::lock_guard<std::mutex> g(got.lock);
                                 // Waits on the channel that was added last.
                                 return got.audio[b].size() >= wanted;
                             }()),
                             120000);
    sdr.stop();
    const auto one = decodeAudio(got.audio[a], audioRate), two = decodeAudio(got.audio[b], audioRate);
    QCOMPARE(int(one.size()), 1);
    QCOMPARE(int(two.size()), 1);
    // Each as its own audio decodes, and unlike the other's.
    const auto heardFirst = decodeAudio(sdrtest::shortChartAudio(first, audioRate), audioRate);
    const auto heardSecond = decodeAudio(sdrtest::shortChartAudio(second, audioRate), audioRate);
    QCOMPARE(int(heardFirst.size()), 1);
    QCOMPARE(int(heardSecond.size()), 1);
    // The yardstick is what the decoder makes of the clean audio, not the drawn chart, so losses
    // in decoding itself don't count against the receiver.
    const double firstOwn = sdrtest::picturePsnr(one[0].picture, heardFirst[0].picture);
    const double firstOther = sdrtest::picturePsnr(one[0].picture, heardSecond[0].picture);
    const double secondOwn = sdrtest::picturePsnr(two[0].picture, heardSecond[0].picture);
    const double secondOther = sdrtest::picturePsnr(two[0].picture, heardFirst[0].picture);
    qInfo("first %.1f dB from its audio's picture, %.1f from the other's; second %.1f and %.1f", firstOwn, firstOther,
          secondOwn, secondOther);
    // Two conditions: close to its own picture, and over 6 dB closer to it than to the other. With
    // 30 dB against 25 the second one fails, since charts with much white paper resemble each
    // other to some degree.
    QVERIFY2(firstOwn >= rxtest::kCleanPsnrDb && firstOwn > firstOther + 6,
             "the first chart is not the first station's");
    QVERIFY2(secondOwn >= rxtest::kCleanPsnrDb && secondOwn > secondOther + 6,
             "the second chart is not the second station's");
}

QTEST_MAIN(TestSdr) // the test charts draw their labels with fonts
#include "TestSdr.moc"
