// The scheduler through a day on an injected clock: arming before each broadcast, ending at
// the stop tone or by time, overlaps, nothing saved for silence (and said why: a quiet band or
// a lost input), the picture so far saved each minute and a stop in the middle, a picture
// folder that goes away while a picture comes, and radio control through Hamlib's dummy rig
// and a rig that is not there.
#include "CaptureFixtures.h"
#include "CaptureScheduler.h"
#include "HamlibRig.h"

#include <QTemporaryDir>
#include <QtTest>

#include <vector>

using namespace orvane;
using namespace orvane::testing;

namespace {

constexpr int kRate = 200; // the stand-in decoder needs no real sound rate
const QDateTime kDayStart(QDate(2026, 12, 15), QTime(0, 0), Qt::UTC);

// What the air carries: each broadcast starts 10 s after its minute with `lines` seconds of
// picture and, when `stopTone`, 5 s of stop tone. Silence elsewhere.
struct OnAir {
    QDateTime when;
    int lines;
    bool stopTone;
};

float airAt(const QList<OnAir> &air, const QDateTime &t)
{
    for (const OnAir &a : air) {
        const qint64 s = a.when.secsTo(t) - 10;
        if (s >= 0 && s < a.lines)
            return 1.0f;
        if (a.stopTone && s >= a.lines && s < a.lines + 5)
            return -1.0f;
    }
    return 0.0f;
}

struct Run {
    QList<CaptureEvent> events;
    QStringList lines;
    QList<CaptureEvent> of(CaptureEventKind kind) const
    {
        QList<CaptureEvent> out;
        for (const CaptureEvent &e : events)
            if (e.kind == kind)
                out << e;
        return out;
    }
};

// Steps the clock a second at a time from `from` for `seconds`, feeding the air to the scheduler.
void runDay(CaptureScheduler &scheduler, ManualClock &clock, const QList<OnAir> &air, const QDateTime &from,
            qint64 seconds)
{
    std::vector<float> block(kRate);
    for (qint64 s = 0; s < seconds; ++s) {
        clock.set(from.addSecs(s));
        scheduler.tick();
        if (scheduler.capturing()) {
            std::fill(block.begin(), block.end(), airAt(air, clock.nowUtc()));
            scheduler.feed(block.data(), block.size());
        }
    }
}

WatchList twoStations()
{
    WatchList list;
    WatchItem a;
    a.kind = WatchKind::Contents;
    a.station = QStringLiteral("ALPHA");
    WatchItem b = a;
    b.station = QStringLiteral("BRAVO");
    list.items << a << b;
    return list;
}

} // namespace

class TestCaptureScheduler : public QObject {
    Q_OBJECT
private slots:
    void simulatedDay();
    void stopInTheMiddleKeepsWhatCame();
    void dummyRigGetsTheDial_data();
    void dummyRigGetsTheDial();
    void failingRigStillCaptures();
    void savesWhenTheFolderGoes_data();
    void savesWhenTheFolderGoes();
    void nothingReceivedSaysWhy_data();
    void nothingReceivedSaysWhy();
};

void TestCaptureScheduler::simulatedDay()
{
    QTemporaryDir dir;
    const ScheduleFiles data = captureData();
    ManualClock clock(kDayStart);
    QList<QDateTime> armedAt;
    CaptureScheduler::Parts parts;
    parts.clock = &clock;
    parts.pictureDir = dir.path();
    parts.sampleRate = kRate;
    parts.decoders = [&](int rate, int rpm, int ioc) {
        armedAt << clock.nowUtc();
        return std::make_unique<FakeDecoder>(rate);
    };
    CaptureScheduler scheduler(data.schedule, twoStations(), parts);
    Run run;
    scheduler.onEvent = [&](const CaptureEvent &e) {
        run.events << e;
        run.lines << eventLine(e);
    };

    const auto at = [](int h, int m) { return kDayStart.addSecs(h * 3600 + m * 60); };
    const QList<OnAir> air{
        {at(2, 30), 60, true}, // ALPHA: stop tone
        {at(2, 35), 60, true}, // BRAVO's ice chart while ALPHA's runs: missed
        {at(2, 43), 90, true}, // ALPHA
        // BRAVO 1200: silence, nothing received
        {at(14, 30), 120, false}, // ALPHA without stop tone: ended by time
        {at(23, 50), 30, true},   // BRAVO
    };
    runDay(scheduler, clock, air, kDayStart, 24 * 3600);

    // Armed two minutes before each broadcast, the missed one never.
    QCOMPARE(armedAt, (QList<QDateTime>{at(2, 28), at(2, 41), at(11, 58), at(14, 28), at(23, 48)}));
    const QList<CaptureEvent> saved = run.of(CaptureEventKind::Saved);
    QCOMPARE(saved.size(), 4);
    const QList<FaxPictureInfo> pictures = savedPictures(saved);
    QCOMPARE(pictures.size(), 4);
    QCOMPARE(pictures[0].startUtc, at(2, 30).addSecs(10)); // its first line, 10 s into the minute
    QCOMPARE(pictures[0].station, QStringLiteral("ALPHA, NORTH SEA"));
    QCOMPARE(pictures[0].contents, QStringLiteral("SURFACE ANALYSIS"));
    QCOMPARE(pictures[0].frequency, QStringLiteral("4235.0 kHz (USB dial 4233.1)"));
    QCOMPARE(pictures[0].corners, QStringLiteral("NW 60,-60 NE 60,10 SE 30,10 SW 30,-60"));
    QVERIFY(!pictures[0].incomplete);
    QCOMPARE(pictures[0].ended, QStringLiteral("stop tone"));
    // Ended at the stop tone: 10 s in, 60 lines, then the tone; the next tick ends it.
    QCOMPARE(saved[0].at, at(2, 30).addSecs(10 + 60 + 1));
    QVERIFY(saved[0].text.contains(QLatin1String("60 lines, stop tone")));
    // Without a stop tone: at 20 minutes plus the margin.
    QCOMPARE(saved[2].at, at(14, 52));
    QVERIFY2(saved[2].text.contains(QLatin1String("120 lines, incomplete (time limit)")), qPrintable(saved[2].text));
    QVERIFY(pictures[2].incomplete);
    QCOMPARE(pictures[2].ended, QStringLiteral("time limit"));

    const QList<CaptureEvent> missed = run.of(CaptureEventKind::Missed);
    QCOMPARE(missed.size(), 1);
    QCOMPARE(missed[0].capture.when, at(2, 35));
    QVERIFY(missed[0].text.contains(QLatin1String("overlaps ALPHA, NORTH SEA 0230")));
    const QList<CaptureEvent> nothing = run.of(CaptureEventKind::NothingReceived);
    QCOMPARE(nothing.size(), 1);
    QCOMPARE(nothing[0].capture.contents, QStringLiteral("SEA STATE"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 4);
    QVERIFY(run.of(CaptureEventKind::Tuned).isEmpty()); // no rig configured, no radio control
    for (const QString &line : run.lines)
        QVERIFY2(!line.contains(QLatin1Char('\n')), qPrintable(line));
}

void TestCaptureScheduler::stopInTheMiddleKeepsWhatCame()
{
    QTemporaryDir dir;
    const ScheduleFiles data = captureData();
    ManualClock clock(kDayStart);
    CaptureScheduler::Parts parts{&clock,     [](int rate, int, int) { return std::make_unique<FakeDecoder>(rate); },
                                  dir.path(), nullptr,
                                  kRate,      {}};
    CaptureScheduler scheduler(data.schedule, twoStations(), parts);
    Run run;
    scheduler.onEvent = [&](const CaptureEvent &e) { run.events << e; };
    const QDateTime start = kDayStart.addSecs(2 * 3600 + 30 * 60);
    runDay(scheduler, clock, {{start, 600, true}}, kDayStart.addSecs(2 * 3600), 30 * 60 + 80);
    QVERIFY(scheduler.capturing());
    QCOMPARE(scheduler.currentLines(), 70);
    // Saved every minute while it comes: a kill now would leave the first minute's lines.
    const QStringList soFar = QDir(dir.path()).entryList(QDir::Files);
    QCOMPARE(soFar.size(), 1);
    FaxPictureInfo checkpoint;
    QVERIFY(readFaxPictureInfo(dir.filePath(soFar[0]), &checkpoint));
    QCOMPARE(checkpoint.ended, QStringLiteral("in progress"));
    QCOMPARE(QImage(dir.filePath(soFar[0])).height(), 61);
    scheduler.shutdown();
    QVERIFY(!scheduler.capturing());
    const QList<FaxPictureInfo> pictures = savedPictures(run.of(CaptureEventKind::Saved));
    QCOMPARE(pictures.size(), 1);
    QVERIFY(pictures[0].incomplete);
    QCOMPARE(pictures[0].ended, QStringLiteral("stopped"));
    QVERIFY(run.of(CaptureEventKind::Saved).at(0).text.contains(QLatin1String("70 lines, incomplete")));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), soFar); // the same file, replaced
    // Stopped while armed but before anything came: nothing saved.
    CaptureScheduler again(data.schedule, twoStations(), parts);
    again.onEvent = [&](const CaptureEvent &e) { run.events << e; };
    clock.set(start.addSecs(-60));
    again.tick();
    QVERIFY(again.capturing());
    again.shutdown();
    QCOMPARE(run.of(CaptureEventKind::Saved).size(), 1);
    QCOMPARE(run.of(CaptureEventKind::NothingReceived).size(), 1);
}

void TestCaptureScheduler::dummyRigGetsTheDial_data()
{
    QTest::addColumn<QString>("port");
    QTest::addRow("no port") << QString();
    // The dummy has no port: a word given as one (--rig 1:dummy) must not be looked up as a host.
    QTest::addRow("a word as its port") << QStringLiteral("dummy");
}

void TestCaptureScheduler::dummyRigGetsTheDial()
{
    QFETCH(QString, port);
    QTemporaryDir dir;
    const ScheduleFiles data = captureData();
    ManualClock clock(kDayStart);
    HamlibRig rig(RigSettings{1, port, 0, {}});
    CaptureScheduler::Parts parts{&clock,     [](int rate, int, int) { return std::make_unique<FakeDecoder>(rate); },
                                  dir.path(), &rig,
                                  kRate,      {}};
    CaptureScheduler scheduler(data.schedule, twoStations(), parts);
    Run run;
    scheduler.onEvent = [&](const CaptureEvent &e) { run.events << e; };
    runDay(scheduler, clock, {}, kDayStart, 24 * 3600);
    const QList<CaptureEvent> tuned = run.of(CaptureEventKind::Tuned);
    QStringList dials;
    for (const CaptureEvent &e : tuned)
        dials << e.text;
    // Assigned frequencies 1.9 kHz above the dial (ALPHA), carriers as listed (BRAVO); the
    // dummy rig reads back what it was given, in upper sideband.
    QCOMPARE(dials, (QStringList{QStringLiteral("dial 4233.1 kHz USB, rig reads 4233100 Hz USB"),
                                 QStringLiteral("dial 4233.1 kHz USB, rig reads 4233100 Hz USB"),
                                 QStringLiteral("dial 8040.0 kHz USB, rig reads 8040000 Hz USB"),
                                 QStringLiteral("dial 12748.1 kHz USB, rig reads 12748100 Hz USB"),
                                 QStringLiteral("dial 8040.0 kHz USB, rig reads 8040000 Hz USB")}));
    QVERIFY(run.of(CaptureEventKind::RigFailed).isEmpty());
}

void TestCaptureScheduler::failingRigStillCaptures()
{
    QTemporaryDir dir;
    const ScheduleFiles data = captureData();
    ManualClock clock(kDayStart);
    HamlibRig rig(RigSettings{
        1020, dir.filePath(QStringLiteral("no-such-tty")), 4800, {}}); // an FT-817 on a port that is not there
    CaptureScheduler::Parts parts{&clock,     [](int rate, int, int) { return std::make_unique<FakeDecoder>(rate); },
                                  dir.path(), &rig,
                                  kRate,      {}};
    WatchList list = twoStations();
    list.items.removeLast();
    CaptureScheduler scheduler(data.schedule, list, parts);
    Run run;
    scheduler.onEvent = [&](const CaptureEvent &e) { run.events << e; };
    const QDateTime start = kDayStart.addSecs(2 * 3600 + 30 * 60);
    runDay(scheduler, clock, {{start, 40, true}}, kDayStart.addSecs(2 * 3600), 40 * 60);
    const QList<CaptureEvent> failed = run.of(CaptureEventKind::RigFailed);
    QCOMPARE(failed.size(), 1);
    QVERIFY2(failed[0].text.contains(QLatin1String("no-such-tty")), qPrintable(failed[0].text));
    QVERIFY2(failed[0].text.endsWith(QLatin1String("IO error); capturing on whatever it is set to")),
             qPrintable(failed[0].text));
    QCOMPARE(run.of(CaptureEventKind::Saved).size(), 1);
}

void TestCaptureScheduler::savesWhenTheFolderGoes_data()
{
    QTest::addColumn<int>("at");          // seconds into the picture when the folder goes
    QTest::addColumn<QString>("becomes"); // "gone", "file": a file takes its place
    QTest::addColumn<bool>("fallbackOk"); // the fallback folder takes pictures
    QTest::addColumn<QString>("notice");  // the folder line, %1 the folder, %2 the fallback
    QTest::addColumn<QString>("savedIn"); // "folder", "fallback", "" for nowhere
    QTest::addRow("removed before the first save") << 30 << "gone" << true << "%1 had gone: made again"
                                                   << "folder";
    QTest::addRow("removed after the first minute's save") << 75 << "gone" << true << "%1 had gone: made again"
                                                           << "folder";
    QTest::addRow("a file in its place") << 75 << "file" << true << "; the picture is saved in %2 instead"
                                         << "fallback";
    QTest::addRow("no folder takes it") << 75 << "file" << false << ""
                                        << "";
}

void TestCaptureScheduler::savesWhenTheFolderGoes()
{
    QFETCH(int, at);
    QFETCH(QString, becomes);
    QFETCH(bool, fallbackOk);
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("pictures"));
    const QString fallback = root.filePath(QStringLiteral("fallback"));
    QVERIFY(QDir().mkpath(folder));
    if (!fallbackOk) {
        QFile blocker(fallback);
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the fallback folder would be
    }
    const ScheduleFiles data = captureData();
    ManualClock clock(kDayStart);
    CaptureScheduler::Parts parts{&clock, [](int rate, int, int) { return std::make_unique<FakeDecoder>(rate); },
                                  folder, nullptr, kRate};
    parts.fallbackDirs << fallback;
    WatchList list = twoStations();
    list.items.removeLast();
    CaptureScheduler scheduler(data.schedule, list, parts);
    Run run;
    scheduler.onEvent = [&](const CaptureEvent &e) { run.events << e; };
    // ALPHA's 0230 chart: 150 lines from 02:30:10, then its stop tone.
    const QDateTime start = kDayStart.addSecs(2 * 3600 + 30 * 60);
    const QDateTime gone = start.addSecs(10 + at);
    runDay(scheduler, clock, {{start, 150, true}}, kDayStart.addSecs(2 * 3600),
           kDayStart.addSecs(2 * 3600).secsTo(gone));
    QVERIFY(scheduler.capturing());
    QVERIFY(QDir(folder).removeRecursively());
    if (becomes == QLatin1String("file")) {
        QFile f(folder);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    runDay(scheduler, clock, {{start, 150, true}}, gone, 4 * 60); // to 02:34, before 0243 is armed
    QVERIFY(!scheduler.capturing());

    QFETCH(QString, notice);
    QFETCH(QString, savedIn);
    const QList<CaptureEvent> folderLines = run.of(CaptureEventKind::Folder);
    const QList<CaptureEvent> saved = run.of(CaptureEventKind::Saved);
    if (savedIn.isEmpty()) {
        // Nowhere to go: said with every folder's reason, never as saved.
        QVERIFY(saved.isEmpty());
        const QList<CaptureEvent> failed = run.of(CaptureEventKind::SaveFailed);
        QVERIFY(!failed.isEmpty());
        QVERIFY2(failed.last().text.contains(fallback), qPrintable(failed.last().text));
        return;
    }
    QCOMPARE(folderLines.size(), 1); // said once, when it happened
    QVERIFY2(folderLines[0].text.contains(
                 notice.replace(QStringLiteral("%1"), folder).replace(QStringLiteral("%2"), fallback)),
             qPrintable(folderLines[0].text));
    QCOMPARE(saved.size(), 1);
    const QString expectedDir = savedIn == QLatin1String("folder") ? folder : fallback;
    QCOMPARE(QFileInfo(saved[0].file).path(), expectedDir);
    // The whole chart, to its stop tone, in one file there.
    FaxPictureInfo info;
    QVERIFY(readFaxPictureInfo(saved[0].file, &info));
    QCOMPARE(info.ended, QStringLiteral("stop tone"));
    QCOMPARE(QImage(saved[0].file).height(), 150);
    QCOMPARE(QDir(expectedDir).entryList(QDir::Files).size(), 1);
}

void TestCaptureScheduler::nothingReceivedSaysWhy_data()
{
    QTest::addColumn<int>("soundSeconds"); // of the capture's time, from its arming; -1: all of it
    QTest::addColumn<QString>("says");
    QTest::addRow("a quiet band") << -1 << ": no start tone, no lines";
    QTest::addRow("no sound at all") << 0 << ": no sound came from the input in 1440 s armed (the input is lost)";
    QTest::addRow("sound for a minute")
        << 60 << ": no start tone, no lines (sound for only 60 of the 1440 s armed: the input was lost)";
}

void TestCaptureScheduler::nothingReceivedSaysWhy()
{
    QFETCH(int, soundSeconds);
    QTemporaryDir dir;
    const ScheduleFiles data = captureData();
    ManualClock clock(kDayStart);
    CaptureScheduler::Parts parts{&clock, [](int rate, int, int) { return std::make_unique<FakeDecoder>(rate); },
                                  dir.path(), nullptr, kRate};
    WatchList list;
    WatchItem item;
    item.kind = WatchKind::Contents;
    item.station = QStringLiteral("BRAVO");
    item.contents = QStringLiteral("SEA STATE"); // 1200: armed 1158, ended 1222 (20 minutes and the margin)
    list.items << item;
    CaptureScheduler scheduler(data.schedule, list, parts);
    Run run;
    scheduler.onEvent = [&](const CaptureEvent &e) { run.events << e; };
    std::vector<float> silence(kRate, 0.0f);
    const QDateTime armed = kDayStart.addSecs(11 * 3600 + 58 * 60);
    for (qint64 s = 0; s <= 25 * 60; ++s) {
        clock.set(armed.addSecs(s - 1));
        scheduler.tick();
        if (scheduler.capturing() && (soundSeconds < 0 || s <= soundSeconds))
            scheduler.feed(silence.data(), silence.size());
    }
    const QList<CaptureEvent> nothing = run.of(CaptureEventKind::NothingReceived);
    QCOMPARE(nothing.size(), 1);
    QFETCH(QString, says);
    QVERIFY2(nothing[0].text.endsWith(says), qPrintable(nothing[0].text));
}

QTEST_GUILESS_MAIN(TestCaptureScheduler)
#include "TestCaptureScheduler.moc"
