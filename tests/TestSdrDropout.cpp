// An SDR unplugged and plugged back in the middle of a chart, through the real SoapySDR API
// and the test driver in real time: said once, the time away a grey and tagged gap, the rows
// after it in their place.
#include "SdrFixtures.h"

#include "Reception.h"
#include "SdrGap.h"
#include "SdrReceiver.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <mutex>

using namespace orvane;

namespace {

// The reception as a program's input hands it samples and gaps.
struct ReceptionSink final : TimedInputSink {
    explicit ReceptionSink(Reception &r)
        : reception(r)
    {
    }
    void samples(const float *s, std::size_t count) override { reception.process(s, count); }
    void gapOpened(std::int64_t fromSample) override { reception.openGap(fromSample); }
    void silence(std::int64_t count) override { reception.fillGap(count); }
    void gapClosed() override { reception.closeGap(); }
    Reception &reception;
};

std::vector<faxtest::Received> decodeAudio(const std::vector<float> &audio, double rate)
{
    return faxtest::decodeSignal(audio, recordingDecoderSettings(rate, 120, 576, false));
}

} // namespace

class TestSdrDropout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { sdrtest::useTestDriver(); }
    void unpluggedAndBack();
};

// The device pulled out for about 1.5 s in the middle of the picture and put back: said once,
// the rows after it in their place, the time away grey and tagged, the picture ended by its
// stop tone. Real time: the scene plays on while the device is away.
void TestSdrDropout::unpluggedAndBack()
{
    const double rate = 250000, audioRate = iqAudioRate(rate);
    const QImage chart = sdrtest::chartBand(faxtest::Chart::NorthAtlantic, 30);
    QTemporaryDir dir;
    const double assigned = 8040000;
    const std::vector<float> audio = sdrtest::shortChartAudio(chart, audioRate);
    const QString scene = sdrtest::writeScene(dir.path(), rate, {{assigned, 0.05f, audio}}, 40, 0.1f, true);
    const QString flag = dir.filePath(QStringLiteral("unplugged"));

    Reception reception(makeFaxPictureDecoder(liveDecoderSettings(audioRate, 120, 576, false, 0)), FaxPictureInfo{},
                        QDateTime::currentDateTimeUtc(), dir.path());
    QString savedPath;
    FaxPictureInfo savedInfo;
    FaxPicture savedPicture;
    reception.onEvent = [&](const ReceptionEvent &e) {
        if (e.kind == ReceptionEvent::Kind::Saved) {
            savedPath = e.path;
            savedInfo = e.info;
            savedPicture = reception.picture();
        }
    };
    ReceptionSink sink(reception);
    // The reception lives on this thread, as in a program: the reading thread hands over audio
    // and events in the order they came.
    struct Item {
        std::vector<float> audio;
        int event = 0; // 1 lost, 2 back
        double seconds = 0;
    };
    std::mutex lock;
    std::vector<Item> queue;
    int lost = 0, back = 0;
    double away = 0;
    SdrSettings settings;
    settings.args = QStringLiteral("driver=orvanetest,scene=") + scene;
    settings.centreHz = *chooseSdrCentre({assigned}, rate);
    SdrReceiver sdr(settings);
    sdr.onAudio = [&](int, const float *a, std::size_t n) {
        const std::lock_guard<std::mutex> g(lock);
        queue.push_back({std::vector<float>(a, a + n), 0, 0});
    };
    sdr.onLost = [&](const QString &) {
        const std::lock_guard<std::mutex> g(lock);
        queue.push_back({{}, 1, 0});
    };
    sdr.onBack = [&](double seconds) {
        const std::lock_guard<std::mutex> g(lock);
        queue.push_back({{}, 2, seconds});
    };
    QString error;
    QVERIFY2(sdr.start(&error), qPrintable(error));
    QVERIFY(sdr.addChannel(assigned) > 0);
    const double unplugAt = 0.5 + 3 + 0.5 * sdrtest::kPhasingLines + 7.3; // lead, start tone, phasing, picture lines
    QElapsedTimer clock;
    clock.start();
    bool unplugged = false, replugged = false;
    while (savedPath.isEmpty() && clock.elapsed() < 90000) {
        if (!unplugged && clock.elapsed() >= unplugAt * 1000) {
            QFile f(flag);
            QVERIFY(f.open(QIODevice::WriteOnly));
            unplugged = true;
        }
        if (unplugged && !replugged && clock.elapsed() >= (unplugAt + 1.5) * 1000) {
            QVERIFY(QFile::remove(flag));
            replugged = true;
        }
        std::vector<Item> take;
        {
            const std::lock_guard<std::mutex> g(lock);
            take.swap(queue);
        }
        for (const Item &item : take) {
            if (item.event == 1) {
                ++lost;
                sdrInputLost(sink, reception.samplesProcessed());
            } else if (item.event == 2) {
                ++back;
                away = item.seconds;
                sdrInputBack(sink, audioRate, item.seconds);
            } else {
                sink.samples(item.audio.data(), item.audio.size());
            }
        }
        QThread::msleep(20);
    }
    sdr.stop();
    QCOMPARE(lost, 1);
    QCOMPARE(back, 1);
    QVERIFY2(away >= 1.4 && away < 4, qPrintable(QString::number(away)));
    QVERIFY2(!savedPath.isEmpty(), "no picture saved");
    QCOMPARE(savedInfo.ended, QStringLiteral("stop tone"));
    const QString gaps = savedInfo.extra.value(tag::Gaps);
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^lines (\\d+)-(\\d+)$")).match(gaps);
    QVERIFY2(m.hasMatch(), qPrintable(gaps));
    const int firstGap = m.captured(1).toInt() - 1, lastGap = m.captured(2).toInt() - 1;
    // About 1.5 s at 2 lines a second, and the second it takes to see the device again.
    QVERIFY2(lastGap - firstGap + 1 >= 3 && lastGap - firstGap + 1 <= 8, qPrintable(gaps));
    for (int y = firstGap + 1; y < lastGap; ++y)
        QVERIFY2(std::all_of(savedPicture.row(y), savedPicture.row(y) + savedPicture.width,
                             [](std::uint8_t v) { return v == kGapGrey; }),
                 qPrintable(QStringLiteral("row %1 is not blank").arg(y + 1)));
    // Every row where the same signal heard without a break has it: as many rows, and those
    // after the gap the same.
    const std::vector<faxtest::Received> whole = decodeAudio(audio, audioRate);
    QCOMPARE(int(whole.size()), 1);
    const FaxPicture &ref = whole[0].picture;
    QVERIFY2(qAbs(savedPicture.height - ref.height) <= 1,
             qPrintable(QStringLiteral("%1 rows, %2 without the break").arg(savedPicture.height).arg(ref.height)));
    QVERIFY(lastGap + 3 < savedPicture.height);
    // In their place: the rows after the gap match those heard without it best where they are,
    // not a row up or down, and lie within a few pixels of them across (the time away is
    // measured by the clock, to a millisecond or so).
    const int from = lastGap + 2, to = std::min(savedPicture.height, ref.height) - 1;
    auto difference = [&](int dy) {
        double sum = 0;
        for (int y = from; y < to; ++y)
            for (int x = 0; x < ref.width; ++x)
                sum += std::abs(double(savedPicture.row(y)[x]) - ref.row(y + dy)[x]);
        return sum;
    };
    QVERIFY2(difference(0) < difference(-1) && difference(0) < difference(1),
             "the rows after the gap moved up or down");
    QImage heard(ref.width, ref.height, QImage::Format_Grayscale8);
    for (int y = 0; y < ref.height; ++y)
        std::copy_n(ref.row(y), ref.width, heard.scanLine(y));
    const double across = faxtest::rowShift(heard, savedPicture, from, to);
    QVERIFY2(std::abs(across) <= 3,
             qPrintable(QStringLiteral("the rows after the gap lie %1 px to the side (%2 s away, %3)")
                            .arg(across)
                            .arg(away)
                            .arg(gaps)));
}

QTEST_MAIN(TestSdrDropout) // the test charts draw their labels with fonts
#include "TestSdrDropout.moc"
