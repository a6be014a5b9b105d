// The watch list in the settings file, the plan of coming captures (rules, areas, frequency
// and dial, overlaps) and the picture folder's upkeep.
#include "CaptureFixtures.h"
#include "CapturePlan.h"
#include "PictureFolder.h"
#include "PngText.h"
#include "WatchList.h"

#include <QBuffer>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace orvane;
using namespace orvane::testing;

Q_DECLARE_METATYPE(orvane::WatchItem)

namespace {

const QDateTime kDayStart(QDate(2026, 12, 15), QTime(0, 0), Qt::UTC);

WatchItem item(WatchKind kind, const QString &station, int time = -1, const QString &contents = QString())
{
    WatchItem w;
    w.kind = kind;
    w.station = station;
    w.time = time;
    w.contents = contents;
    return w;
}

WatchItem area(WatchKind kind, const QString &where)
{
    WatchItem w;
    w.kind = kind;
    (kind == WatchKind::Position ? w.position : w.routeFile) = where;
    return w;
}

QStringList summary(const QList<PlannedCapture> &plan)
{
    QStringList out;
    for (const PlannedCapture &c : plan)
        out << c.when.toString(QStringLiteral("HHmm ")) + c.stationName.section(QLatin1Char(','), 0, 0)
                   + (c.missed ? QStringLiteral(" missed") : QString());
    return out;
}

} // namespace

class TestCapturePlan : public QObject {
    Q_OBJECT
private slots:
    void watchListRoundTrip();
    void damagedSettingsReadAsDefaults();
    void handWrittenItems_data();
    void handWrittenItems();
    void itemsThatCaptureNothing_data();
    void itemsThatCaptureNothing();
    void rigOption_data();
    void rigOption();
    void rules_data();
    void rules();
    void frequencyAndDial_data();
    void frequencyAndDial();
    void overlapsEarlierWins();
    void shippedBoston();
    void countdown_data();
    void countdown();
    void pruneOldestFirst();
};

void TestCapturePlan::watchListRoundTrip()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("ORVANE.INI"));
    {
        // The viewer's own keys in the same file stay as they are.
        QSettings s(ini, QSettings::IniFormat);
        s.setValue(QStringLiteral("SCHFRAMELIST/schframesort"), 2);
    }
    WatchList list;
    list.items << item(WatchKind::Entry, QStringLiteral("BOSTON, MASSACHUSETTS"), 230,
                       QStringLiteral("SURFACE ANALYSIS"))
               << item(WatchKind::Contents, QStringLiteral("BOSTON"), -1, QStringLiteral("SURFACE ANALYSIS"))
               << area(WatchKind::Position, QStringLiteral("54N10E"))
               << area(WatchKind::Route, dir.filePath(QStringLiteral("passage, one.txt")));
    list.items[0].frequencyHz = 9110000;
    list.items[2].enabled = false;
    list.settings.marginMinutes = 5;
    list.settings.keepDays = 7;
    list.settings.keepMegabytes = 50;
    list.settings.listenAddress = QStringLiteral("any");
    list.settings.rig = {1, QStringLiteral("/dev/ttyUSB0"), 9600, {}};
    QVERIFY(saveWatchList(ini, list));

    const WatchList back = loadWatchList(ini);
    QCOMPARE(back.items.size(), list.items.size());
    for (int i = 0; i < list.items.size(); ++i) {
        QCOMPARE(back.items[i].describe(), list.items[i].describe());
        QCOMPARE(back.items[i].frequencyHz, list.items[i].frequencyHz);
        QCOMPARE(back.items[i].enabled, list.items[i].enabled);
    }
    QCOMPARE(back.settings.marginMinutes, 5);
    QCOMPARE(back.settings.keepDays, 7);
    QCOMPARE(back.settings.keepMegabytes, 50);
    QCOMPARE(back.settings.listenAddress, QStringLiteral("any"));
    QCOMPARE(back.settings.rig.model, 1);
    QCOMPARE(back.settings.rig.port, QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(back.settings.rig.speed, 9600);
    QCOMPARE(QSettings(ini, QSettings::IniFormat).value(QStringLiteral("SCHFRAMELIST/schframesort")).toInt(), 2);

    // Saving a shorter list leaves no stale items behind.
    list.items.resize(1);
    QVERIFY(saveWatchList(ini, list));
    QCOMPARE(loadWatchList(ini).items.size(), 1);
}

void TestCapturePlan::damagedSettingsReadAsDefaults()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("ORVANE.INI"));
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[WATCH]\nmargin=abc\nkeepdays=-4\nport=70000\n[RIG]\nmodel=x\n"
            "[WATCHLIST]\nsize=4\n1\\kind=bogus\n1\\station=A\n2\\kind=entry\n2\\station=B\n"
            "3\\kind=entry\n3\\time=230\n4\\kind=contents\n4\\station=BRAVO\n");
    f.close();
    const WatchList list = loadWatchList(ini);
    QCOMPARE(list.settings.marginMinutes, 2);
    QCOMPARE(list.settings.keepDays, WatchSettings().keepDays);
    QCOMPARE(list.settings.listenPort, WatchSettings().listenPort);
    QCOMPARE(list.settings.rig.model, 0);
    // An unknown kind and entries without a station or a time are dropped, each with a line
    // naming it as the file numbers it; the rule is kept.
    QCOMPARE(list.items.size(), 1);
    QCOMPARE(list.items[0].station, QStringLiteral("BRAVO"));
    QCOMPARE(
        list.problems,
        (QStringList{QStringLiteral(
                         "watch item 1: \"bogus\" is no kind of item (entry, contents, position or route); left out"),
                     QStringLiteral("watch item 2: an entry of B without a time; left out"),
                     QStringLiteral("watch item 3: an entry without a station; left out")}));
    QCOMPARE(loadWatchList(dir.filePath(QStringLiteral("none.ini"))).items.size(), 0);
}

void TestCapturePlan::handWrittenItems_data()
{
    // One item as a person writes it into the settings file, and what is read.
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QString>("read"); // describe(), or empty when left out
    QTest::addColumn<QString>("problem");
    QTest::addRow("unquoted comma in a station") << QByteArray(
        "1\\kind=entry\n1\\station=BOSTON, MASSACHUSETTS\n1\\time=0233\n1\\contents=PRELIMINARY SURFACE ANALYSIS\n")
                                                 << "BOSTON, MASSACHUSETTS 0233 PRELIMINARY SURFACE ANALYSIS"
                                                 << "";
    // Read as a list, the contents would be no text at all: every chart of the station.
    QTest::addRow("unquoted comma in a contents rule")
        << QByteArray("1\\kind=contents\n1\\station=BOSTON\n1\\contents=SURFACE ANALYSIS, PART 1\n")
        << "every SURFACE ANALYSIS, PART 1 from BOSTON"
        << "";
    QTest::addRow("comma without a space kept as written")
        << QByteArray("1\\kind=contents\n1\\station=ALPHA,NORTH SEA\n") << "every chart from ALPHA,NORTH SEA"
        << "";
    QTest::addRow("quoted comma") << QByteArray("1\\kind=contents\n1\\station=\"BOSTON, MASSACHUSETTS\"\n")
                                  << "every chart from BOSTON, MASSACHUSETTS"
                                  << "";
    QTest::addRow("time 2400")
        << QByteArray("1\\kind=entry\n1\\station=BOSTON\n1\\time=2400\n1\\contents=X\n") << ""
        << "watch item 1: the time \"2400\" of BOSTON is no time of day (HHMM, 0000 to 2359); left out";
    QTest::addRow("time 0275")
        << QByteArray("1\\kind=entry\n1\\station=BOSTON\n1\\time=0275\n1\\contents=X\n") << ""
        << "watch item 1: the time \"0275\" of BOSTON is no time of day (HHMM, 0000 to 2359); left out";
    QTest::addRow("time not a number")
        << QByteArray("1\\kind=entry\n1\\station=BOSTON\n1\\time=half past two\n") << ""
        << "watch item 1: the time \"half past two\" of BOSTON is no time of day (HHMM, 0000 to 2359); left out";
    QTest::addRow("no kind") << QByteArray("1\\station=BOSTON\n") << ""
                             << "watch item 1: no kind (entry, contents, position or route); left out";
}

void TestCapturePlan::handWrittenItems()
{
    QFETCH(QByteArray, lines);
    QFETCH(QString, read);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("ORVANE.INI"));
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[WATCH]\nfolder=/srv/fax, boat\n[WATCHLIST]\nsize=1\n" + lines);
    f.close();
    const WatchList list = loadWatchList(ini);
    QCOMPARE(list.items.size(), read.isEmpty() ? 0 : 1);
    if (!read.isEmpty())
        QCOMPARE(list.items[0].describe(), read);
    QCOMPARE(list.problems, problem.isEmpty() ? QStringList{} : QStringList{problem});
    QCOMPARE(list.settings.pictureDir, QStringLiteral("/srv/fax, boat"));
}

void TestCapturePlan::itemsThatCaptureNothing_data()
{
    QTest::addColumn<WatchItem>("watch");
    QTest::addColumn<QString>("problem"); // empty: it captures something
    QTest::addRow("an entry there") << item(WatchKind::Entry, QStringLiteral("ALPHA"), 230,
                                            QStringLiteral("SURFACE ANALYSIS"))
                                    << "";
    QTest::addRow("an entry at another time")
        << item(WatchKind::Entry, QStringLiteral("ALPHA"), 231, QStringLiteral("SURFACE ANALYSIS"))
        << "\"ALPHA 0231 SURFACE ANALYSIS\": matches no broadcast in the schedule";
    QTest::addRow("a station nobody has") << item(WatchKind::Contents, QStringLiteral("ZULU"))
                                          << "\"every chart from ZULU\": no station is named \"ZULU\"";
    QTest::addRow("contents nobody sends")
        << item(WatchKind::Contents, QStringLiteral("BRAVO"), -1, QStringLiteral("TIDES"))
        << "\"every TIDES from BRAVO\": matches no broadcast in the schedule";
    QTest::addRow("switched off, still checked") << [] {
        WatchItem w = item(WatchKind::Contents, QStringLiteral("ZULU"));
        w.enabled = false;
        return w;
    }() << "\"every chart from ZULU\": no station is named \"ZULU\"";
    QTest::addRow("a position no chart covers")
        << area(WatchKind::Position, QStringLiteral("10S 0E"))
        << "\"every chart covering 10S 0E\": matches no broadcast in the schedule";
    QTest::addRow("a route file missing") << area(WatchKind::Route, QStringLiteral("/nowhere/route.txt"))
                                          << "\"every chart covering the route /nowhere/route.txt\": cannot read the "
                                             "route /nowhere/route.txt: No such file or directory";
}

void TestCapturePlan::itemsThatCaptureNothing()
{
    QFETCH(WatchItem, watch);
    QFETCH(QString, problem);
    const ScheduleFiles data = captureData();
    WatchList list;
    list.items << watch;
    QCOMPARE(watchItemProblems(data.schedule, list, kDayStart),
             problem.isEmpty() ? QStringList{} : QStringList{problem});
}

void TestCapturePlan::rigOption_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("port");
    QTest::addRow("model and serial port") << "1035:/dev/ttyUSB0" << true << 1035 << "/dev/ttyUSB0";
    QTest::addRow("network port keeps its colon") << "2:localhost:4532" << true << 2 << "localhost:4532";
    QTest::addRow("model only") << "1" << true << 1 << "";
    QTest::addRow("no number") << "icom:/dev/ttyS0" << false << 0 << "";
}

void TestCapturePlan::rigOption()
{
    QFETCH(QString, text);
    RigSettings rig;
    QCOMPARE(parseRigOption(text, &rig), QTest::currentDataTag() != QLatin1String("no number"));
    if (rig.model) {
        QTEST(rig.model, "model");
        QTEST(rig.port, "port");
    }
}

void TestCapturePlan::rules_data()
{
    QTest::addColumn<WatchItem>("watch");
    QTest::addColumn<QStringList>("expected");
    QTest::addRow("one entry") << item(WatchKind::Entry, QStringLiteral("ALPHA, NORTH SEA"), 1430,
                                       QStringLiteral("surface analysis"))
                               << QStringList{QStringLiteral("1430 ALPHA")};
    QTest::addRow("entry time must match")
        << item(WatchKind::Entry, QStringLiteral("ALPHA, NORTH SEA"), 1431, QStringLiteral("SURFACE ANALYSIS"))
        << QStringList{};
    QTest::addRow("contents from a station")
        << item(WatchKind::Contents, QStringLiteral("alpha"), -1, QStringLiteral("SURFACE"))
        << QStringList{QStringLiteral("0230 ALPHA"), QStringLiteral("1430 ALPHA")};
    QTest::addRow("short name is not a prefix of a word")
        << item(WatchKind::Contents, QStringLiteral("ALP")) << QStringList{};
    QTest::addRow("every chart of a station")
        << item(WatchKind::Contents, QStringLiteral("BRAVO"))
        << QStringList{QStringLiteral("0235 BRAVO"), QStringLiteral("1200 BRAVO"), QStringLiteral("2350 BRAVO")};
    // 54N 0E lies in every chart with corners; the sea state has none and is left out.
    QTest::addRow("position") << area(WatchKind::Position, QStringLiteral("54N 0E"))
                              << QStringList{QStringLiteral("0230 ALPHA"), QStringLiteral("0235 BRAVO missed"),
                                             QStringLiteral("0243 ALPHA"), QStringLiteral("1430 ALPHA"),
                                             QStringLiteral("2350 BRAVO")};
    QTest::addRow("position outside") << area(WatchKind::Position, QStringLiteral("10S 0E")) << QStringList{};
    QTest::addRow("route with one point inside")
        << area(WatchKind::Route, QStringLiteral("route.txt"))
        << QStringList{QStringLiteral("0230 ALPHA"), QStringLiteral("0235 BRAVO missed"), QStringLiteral("0243 ALPHA"),
                       QStringLiteral("1430 ALPHA"), QStringLiteral("2350 BRAVO")};
    QTest::addRow("route file missing") << area(WatchKind::Route, QStringLiteral("nowhere.txt")) << QStringList{};
}

void TestCapturePlan::rules()
{
    QFETCH(WatchItem, watch);
    QTemporaryDir dir;
    QFile route(dir.filePath(QStringLiteral("route.txt")));
    QVERIFY(route.open(QIODevice::WriteOnly));
    route.write("# passage\n10S 0E\n\n45N 10W\n");
    route.close();
    if (watch.kind == WatchKind::Route)
        watch.routeFile = dir.filePath(watch.routeFile);
    const ScheduleFiles data = captureData();
    WatchList list;
    list.items << watch;
    QStringList problems;
    QTEST(summary(planCaptures(data.schedule, list, kDayStart, 24, &problems)), "expected");
    QCOMPARE(problems.isEmpty(), QTest::currentDataTag() != QLatin1String("route file missing"));
}

void TestCapturePlan::frequencyAndDial_data()
{
    QTest::addColumn<int>("station");
    QTest::addColumn<int>("time");
    QTest::addColumn<int>("wanted");
    QTest::addColumn<bool>("noRule");
    QTest::addColumn<int>("frequency");
    QTest::addColumn<int>("dial");
    QTest::addRow("night: the window kept for the night") << 0 << 230 << 0 << false << 4235000 << 4233100;
    QTest::addRow("day: the day window") << 0 << 1430 << 0 << false << 12750000 << 12748100;
    QTest::addRow("between windows: round the clock") << 0 << 1200 << 0 << false << 9110000 << 9108100;
    QTest::addRow("the user's choice") << 0 << 230 << 9110000 << false << 9110000 << 9108100;
    QTest::addRow("a choice the station lacks: best") << 0 << 230 << 7000000 << false << 4235000 << 4233100;
    QTest::addRow("carriers listed: dial is the value") << 1 << 235 << 0 << false << 8040000 << 8040000;
    QTest::addRow("no rule: assumed assigned") << 1 << 235 << 0 << true << 8040000 << 8038100;
}

void TestCapturePlan::frequencyAndDial()
{
    QFETCH(int, station);
    QFETCH(int, time);
    QFETCH(int, wanted);
    QFETCH(bool, noRule);
    ScheduleFiles data = captureData();
    if (noRule) {
        FrameRecord f = *data.stations.at(station);
        f.setNotes("ON AIR - TEST");
        data.stations = FrameSet();
        FrameRecord a = *captureData().stations.at(0);
        data.stations.appendRecord(a);
        data.stations.appendRecord(f);
        data.makeSchedule();
    }
    const OnAirFrequency f =
        chosenFrequency(data.schedule, data.schedule.stations[station], time / 100 * 60 + time % 100, wanted);
    QTEST(f.frequencyHz, "frequency");
    QTEST(f.dialHz, "dial");
    QCOMPARE(f.dialAssumed, noRule);
}

void TestCapturePlan::overlapsEarlierWins()
{
    const ScheduleFiles data = captureData();
    WatchList list;
    list.items << item(WatchKind::Contents, QStringLiteral("BRAVO"))
               << item(WatchKind::Contents, QStringLiteral("ALPHA"))
               << item(WatchKind::Entry, QStringLiteral("BRAVO"), 2350,
                       QStringLiteral("SURFACE PROGNOSIS")); // twice asked, once captured
    // From 0100 to 0100 next day: the prognosis at 2350 runs past midnight into nothing.
    const QList<PlannedCapture> plan = planCaptures(data.schedule, list, kDayStart.addSecs(3600), 24);
    QCOMPARE(summary(plan), (QStringList{QStringLiteral("0230 ALPHA"), QStringLiteral("0235 BRAVO missed"),
                                         QStringLiteral("0243 ALPHA"), QStringLiteral("1200 BRAVO"),
                                         QStringLiteral("1430 ALPHA"), QStringLiteral("2350 BRAVO")}));
    QVERIFY2(plan[1].missedReason.contains(QLatin1String("ALPHA, NORTH SEA 0230 SURFACE ANALYSIS")),
             qPrintable(plan[1].missedReason));
    // The surface analysis is expected to last until the station's next chart; the last one
    // of the day until the next day's first, at most 20 minutes.
    QCOMPARE(plan[0].expectedSeconds, 13 * 60);
    QCOMPARE(plan[2].expectedSeconds, kMaxChartSeconds);
    // RPM/IOC: the entry's own, else the station's.
    QCOMPARE(plan[0].rpm, 120);
    QCOMPARE(plan[1].rpm, 90);
    QCOMPARE(plan[1].ioc, 288);
    QCOMPARE(plan[5].watchItem, 0);
}

void TestCapturePlan::shippedBoston()
{
    ScheduleFiles data;
    QString error;
    QVERIFY2(data.load(QStringLiteral(ORVANE_BINARY_DIR "/data"), &error), qPrintable(error));
    WatchList list;
    list.items << item(WatchKind::Contents, QStringLiteral("BOSTON"), -1, QStringLiteral("SURFACE ANALYSIS"));
    const QList<PlannedCapture> plan = planCaptures(data.schedule, list, kDayStart, 24);
    QVERIFY(!plan.isEmpty());
    const PlannedCapture &first = plan.first();
    QCOMPARE(first.stationName, QStringLiteral("BOSTON, MASSACHUSETTS"));
    QCOMPARE(first.rpm, 120);
    QCOMPARE(first.ioc, 576);
    // 4235 kHz is on only 0230-1039: the night frequency, dial 1.9 kHz lower by the notes.
    QCOMPARE(first.when.time(), QTime(2, 33));
    QCOMPARE(first.frequencyHz, 4235000);
    QCOMPARE(first.dialHz, 4233100);
    QVERIFY(first.dialRuleKnown);
}

void TestCapturePlan::countdown_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::addRow("past") << -5 << "now";
    QTest::addRow("seconds") << 59 << "in 0m59s";
    QTest::addRow("minutes") << 605 << "in 10m05s";
    QTest::addRow("hours") << 7500 << "in 2h05m";
}

void TestCapturePlan::countdown()
{
    QFETCH(int, seconds);
    QTEST(countdownText(kDayStart, kDayStart.addSecs(seconds)), "text");
}

void TestCapturePlan::pruneOldestFirst()
{
    QTemporaryDir dir;
    // A picture of ours: a PNG with our StartTime tag, padded after its end to the size wanted.
    auto put = [&](const QString &name, int kilobytes) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage(8, 8, QImage::Format_Grayscale8).save(&buffer, "PNG");
        QVERIFY(setPngText(&png, {{QStringLiteral("StartTime"), QStringLiteral("2026-12-01T02:30:00Z")}}));
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(png + QByteArray(kilobytes * 1024 - png.size(), '\0'));
    };
    // The user's own files named like ours: a short note, and a PNG without our tags.
    auto putPlain = [&](const QString &name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    putPlain(QStringLiteral("20261101T0230Z_NOTES.png"), "my own notes here");
    QVERIFY(QImage(8, 8, QImage::Format_Grayscale8).save(dir.filePath(QStringLiteral("20261102T0230Z_PHOTO.png"))));
    put(QStringLiteral("20261201T0230Z_ALPHA_SURFACE_ANALYSIS.png"), 400);
    put(QStringLiteral("20261210T0230Z_ALPHA_SURFACE_ANALYSIS.png"), 400);
    put(QStringLiteral("20261213T0230Z_ALPHA_SURFACE_ANALYSIS.png"), 600);
    put(QStringLiteral("20261214T0230Z_ALPHA_SURFACE_ANALYSIS.png"), 100);
    put(QStringLiteral("20261215T0230Z_ALPHA_SURFACE_ANALYSIS.png"), 400);
    put(QStringLiteral("holiday.png"), 2000); // the user's own
    put(QStringLiteral("notes.txt"), 10);
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("20261101T0000Z_old.png")));
    const QDateTime now = kDayStart.addSecs(6 * 3600);

    const QList<PictureRemoval> byAge = prunePictureFolder(dir.path(), 10, 0, now);
    QCOMPARE(byAge.size(), 1);
    QCOMPARE(byAge[0].name, QStringLiteral("20261201T0230Z_ALPHA_SURFACE_ANALYSIS.png"));
    QCOMPARE(byAge[0].reason, QStringLiteral("older than 10 days"));
    // 1 MB: the two newest fit (500 kB); the third (600 kB) would not, so it and the older ones go,
    // though the 100 kB one alone would still fit.
    QCOMPARE(prunePictures(dir.path(), 0, 1, now),
             (QStringList{QStringLiteral("20261210T0230Z_ALPHA_SURFACE_ANALYSIS.png"),
                          QStringLiteral("20261213T0230Z_ALPHA_SURFACE_ANALYSIS.png")}));
    QCOMPARE(listPictures(dir.path()).size(), 2);
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("holiday.png"))));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("notes.txt"))));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("20261101T0000Z_old.png"))).isDir());
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("20261101T0230Z_NOTES.png"))));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("20261102T0230Z_PHOTO.png"))));
    QCOMPARE(prunePictures(dir.path(), 0, 0, now), QStringList{});

    QVERIFY(isPictureName(QStringLiteral("20261215T0230Z_BOSTON_SURFACE_ANALYSIS.png")));
    QVERIFY(!isPictureName(QStringLiteral("../20261215T0230Z_x.png")));
    QVERIFY(!isPictureName(QStringLiteral("20261215T0230Z_..png")));
    QVERIFY(!isPictureName(QStringLiteral("20261215T0230Z_a/b.png")));
}

QTEST_GUILESS_MAIN(TestCapturePlan)
#include "TestCapturePlan.moc"
