// The watch planner: positions, chart areas, frequency windows, the plan, its outputs.
#include "ChartArea.h"
#include "Fixtures.h"
#include "GreatCircle.h"
#include "NamedArea.h"
#include "PlanOutput.h"
#include "PlanTool.h"
#include "Planner.h"
#include "Position.h"

#include <libical/ical.h>

#include <QTemporaryDir>
#include <QtTest>

using namespace orvane;

// Tests the planner from its smallest parts up: reading a position, measuring distance, deciding
// whether a chart covers a point and whether a frequency is on the air, then whole plans and what
// is written from them. Positions are in minutes of arc, east and south positive, so 54N 10E is
// longitude 600, latitude -3240. Clock times are HHMM numbers. The plan tests each build a fresh
// smallSet(), pass its schedule to makePlan() and check the broadcasts that come back; the last
// one goes through files and the command line instead. No test depends on another having run.
Q_DECLARE_METATYPE(orvane::Position)

namespace {

// Builds one schedule entry whose contents repeat its time, so a failing plan shows which entry it
// came from. An entry is placed on the map by its corners or, when these are left empty, by
// areaText.
ListRecord chart(int time, QList<int> corners, char areaClass = 0, const QByteArray &areaText = QByteArray())
{
    ListRecord e;
    e.setTime(time);
    e.setRpm(120);
    e.setIoc(576);
    e.setValid(-1);
    e.setContents("CHART " + QByteArray::number(time));
    e.setAreaClass(areaClass);
    e.setAreaText(areaText);
    // An empty list leaves the corners unset. A filled one must hold eight values, longitude
    // before latitude for each corner, because the loop reads corners[0] to corners[7].
    // setCorner() counts from 1, hence k + 1.
    for (int k = 0; k < 4 && !corners.isEmpty(); ++k)
        e.setCorner(k + 1, corners[2 * k], corners[2 * k + 1]);
    return e;
}

// 20W..90E, 55N..35S: the rectangle of the examples (minutes, south positive).
const QList<int> kRectangle{-1200, -3300, 5400, -3300, 5400, 2100, -1200, 2100};

// A small data set: an active station with three frequencies and four charts, a ceased
// station, an uncertain one.
ScheduleFiles smallSet()
{
    // The stations refer to entries and frequencies by index, so the order of the append calls
    // below is part of the data: entries 0 to 3 belong to ACTIVE, 4 to CEASED and 5 to UNSURE.
    // Inserting an entry in the middle means moving these ranges too.
    ScheduleFiles d;
    FrameRecord active;
    active.setStationName("ACTIVE");
    active.setLongitude(600);
    active.setLatitude(-3200);
    active.setFrqCount(3);
    // Slot i of the station points at frequency i of the list filled further down; both count from
    // 0.
    for (int i = 0; i < 3; ++i)
        active.setFrqRecord(i, i);
    // First and last entry are both inclusive: 0 to 3 is four charts, and a station with a single
    // chart has the same number twice.
    active.setFirstEntry(0);
    active.setLastEntry(3);
    // The notes carry data the tests rely on. The 1.9 kHz in this sentence is the difference
    // between listed and dial frequency expected in planAcrossMidnight(), for example 3855.0 and
    // 3853.1.
    active.setNotes("ON AIR - TEST\nListed frequencies are assigned (centre) values: set the USB dial (the carrier) "
                    "1.9 kHz lower.");
    d.stations.appendRecord(active);
    // A copy keeps the position and the frequencies of the active station. Apart from name and
    // entry range only the notes differ, so it is the word in the notes that has to keep this
    // station out of the plan.
    FrameRecord ceased = active;
    ceased.setStationName("CEASED");
    ceased.setFirstEntry(4);
    ceased.setLastEntry(4);
    ceased.setNotes("CEASED 1 JUL 2023");
    d.stations.appendRecord(ceased);
    FrameRecord uncertain = active;
    uncertain.setStationName("UNSURE");
    // The slots copied from the active station stay filled; the count of 0 is what says that this
    // station has no frequencies.
    uncertain.setFrqCount(0);
    uncertain.setFirstEntry(5);
    uncertain.setLastEntry(5);
    uncertain.setNotes("STATUS UNCERTAIN - FACTS OF 1997");
    d.stations.appendRecord(uncertain);

    // Frequency in Hz, then the hours from and to. The second window runs through midnight and the
    // third is its daytime counterpart, so at a given time two of the three are on the air: the
    // first and one of the others.
    const int windows[3][3] = {{3855000, 0, 2400}, {7880000, 1800, 600}, {13882500, 600, 1800}};
    for (const auto &w : windows) {
        FrqRecord f;
        f.setFrequency(w[0]);
        f.setCallSign("DDK");
        f.setTimeFrom(w[1]);
        f.setTimeTo(w[2]);
        d.frequencies.append(f);
    }
    // The entries are deliberately not in order of time (2330, 0030, 1200, 2400), so a plan that
    // merely kept the order of the list would fail the comparison of times.
    d.entries.append(chart(2330, kRectangle));
    d.entries.append(chart(30, kRectangle));
    d.entries.append(chart(1200, kRectangle));
    // No corners here: this chart can cover a point only through its text, and so brings
    // parseNamedArea()'s kind of area into the plan tests.
    d.entries.append(chart(2400, {}, 0, "SOUTHERN HEMISPHERE"));
    d.entries.append(chart(2345, kRectangle)); // the ceased station's
    d.entries.append(chart(2350, kRectangle)); // the uncertain station's
    // Comes after the three lists are complete, since makePlan() is given the schedule and not the
    // lists.
    d.makeSchedule();
    return d;
}

// Turns broadcasts into day and time, in plan order. With the day included, one comparison checks
// the order, the selection and the step over midnight.
QStringList times(const QList<Broadcast> &list)
{
    QStringList t;
    for (const Broadcast &b : list)
        t << b.when.toString(QStringLiteral("dd HH:mm"));
    return t;
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot named like another plus _data
// supplies the rows for it. Renaming one of such a pair means renaming both.
class TestPlanner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void positions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // The type of a cell must match its column exactly, so whole numbers are written 600.0 and
        // not 600.
        QTest::addColumn<double>("lon");
        QTest::addColumn<double>("lat");
        QTest::addRow("compact") << "54N10E" << true << 600.0 << -3240.0;
        QTest::addRow("degrees and minutes") << "54\u00B030'N 010\u00B015'E" << true << 615.0 << -3270.0;
        QTest::addRow("degree sign only") << "35\u00B0S 140\u00B0W" << true << -8400.0 << 2100.0;
        // Signed decimals give latitude first and count north as positive, the reverse of the
        // stored sign: -33.5 becomes +2010 (33.5 * 60, south) and -18.25 becomes -1095 (west).
        QTest::addRow("decimal with signs") << "-33.5 -18.25" << true << -1095.0 << 2010.0;
        QTest::addRow("decimal with comma") << "54.5,10.25" << true << 615.0 << -3270.0;
        QTest::addRow("latitude beyond 90") << "91N10E" << false << 0.0 << 0.0;
        QTest::addRow("longitude beyond 180") << "10N181E" << false << 0.0 << 0.0;
        // Minutes end at 59: 54 60N is refused, not carried over to 55N.
        QTest::addRow("minutes of 60") << "54 60N 10E" << false << 0.0 << 0.0;
        QTest::addRow("longitude first") << "10E54N" << false << 0.0 << 0.0;
        QTest::addRow("words") << "North Sea" << false << 0.0 << 0.0;
    }
    void positions()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(double, lon);
        QFETCH(double, lat);
        const auto p = parsePosition(text);
        QCOMPARE(p.has_value(), valid);
        // A refused text yields an empty optional, which must not be dereferenced; the zeros in
        // those rows are fillers.
        if (valid) {
            QCOMPARE(p->lonMinutes, lon);
            QCOMPARE(p->latMinutes, lat);
        }
    }

    // The one great-circle distance: nautical miles for the planner, kilometres for placing
    // charts, the same however the latitude is signed.
    void distances_data()
    {
        QTest::addColumn<Position>("a");
        QTest::addColumn<Position>("b");
        QTest::addColumn<double>("miles");
        QTest::addRow("a degree of latitude") << Position{600, -3240} << Position{600, -3300} << 60.0;
        QTest::addRow("a quarter of the equator") << Position{0, 0} << Position{5400, 0} << 5400.0;
        // 179E to 179W is two degrees across the date line, 120 miles, although the two longitudes
        // differ by 358 degrees as numbers.
        QTest::addRow("across the date line") << Position{10740, 0} << Position{-10740, 0} << 120.0;
        // At the poles longitude has no effect, so the 3000 minutes between the two points must
        // not change the half circle of 180 * 60 = 10800 miles.
        QTest::addRow("pole to pole") << Position{0, -5400} << Position{3000, 5400} << 10800.0;
        QTest::addRow("antipodes") << Position{600, -3000} << Position{-10200, 3000} << 10800.0;
        // Very short arcs and antipodes are where an arc cosine loses most precision, so this row
        // and the one above test the 1e-6 tolerance hardest.
        QTest::addRow("a mile apart") << Position{0, 0} << Position{0, 1} << 1.0;
    }
    void distances()
    {
        QFETCH(Position, a);
        QFETCH(Position, b);
        QFETCH(double, miles);
        QVERIFY2(qAbs(distanceMiles(a, b) - miles) < 1e-6, qPrintable(QString::number(distanceMiles(a, b), 'f', 9)));
        QVERIFY(qAbs(distanceMiles(b, a) - miles) < 1e-6);
        // Degrees north positive, as the chart placement has them: the same arc on a 6,371 km earth.
        const double km = greatCircleKm(a.lonMinutes / 60, -a.latMinutes / 60, b.lonMinutes / 60, -b.latMinutes / 60);
        // miles / 10800 is the share of a half circle, and times pi the angle in radians. A
        // quarter of the equator gives 5400 / 10800 * pi, half of pi, times the radius.
        QVERIFY(qAbs(km - miles / (180 * 60) * M_PI * kEarthRadiusKm) < 1e-6);
    }

    void chartAreas_data()
    {
        QTest::addColumn<QList<int>>("corners");
        QTest::addColumn<int>("areaClass");
        QTest::addColumn<double>("lon");
        QTest::addColumn<double>("lat");
        QTest::addColumn<bool>("inside");
        QTest::addRow("inside the rectangle") << kRectangle << 0 << 600.0 << -3240.0 << true;
        QTest::addRow("west of it") << kRectangle << 0 << -1300.0 << 0.0 << false;
        // Edges and corners belong to the area, so a ship exactly on the border is covered.
        QTest::addRow("on its eastern edge") << kRectangle << 0 << 5400.0 << 0.0 << true;
        QTest::addRow("on its northern corner") << kRectangle << 0 << -1200.0 << -3300.0 << true;
        // Northern corners on different parallels: drawn and tested as the bounding rectangle...
        const QList<int> tilted{0, -3600, 3000, -3000, 3000, 0, 0, 0};
        // The northern edge falls from 60N at longitude 0 to 50N at 3000. At 2900 it lies at -3600
        // + 600 * 2900 / 3000 = -3020, so latitude -3550 is north of the edge but still within the
        // box, whose top is -3600.
        QTest::addRow("rectified: inside the bounding box") << tilted << 0 << 2900.0 << -3550.0 << true;
        // ...unless the class is 'Z': then the four corners as they are.
        QTest::addRow("class Z: outside the real corners") << tilted << int('Z') << 2900.0 << -3550.0 << false;
        QTest::addRow("class Z: inside the real corners") << tilted << int('Z') << 1500.0 << -1000.0 << true;
        // 150E to 150W across the date line.
        const QList<int> dateLine{9000, -3000, -9000, -3000, -9000, 0, 9000, 0};
        QTest::addRow("date line: east of 180") << dateLine << 0 << 10000.0 << -1000.0 << true;
        // The eastern edge is the smaller number here. Counted on past 180, -9000 is 12600 and
        // -10000 is 11600, which falls between 9000 and 12600; Greenwich, as 0 or 21600, does not.
        QTest::addRow("date line: west of 180") << dateLine << 0 << -10000.0 << -1000.0 << true;
        QTest::addRow("date line: on 180") << dateLine << 0 << 10800.0 << -1000.0 << true;
        QTest::addRow("date line: Greenwich") << dateLine << 0 << 0.0 << -1000.0 << false;
        // Four zero corners mean that no area is given. The point tested is 0, 0 itself, which an
        // inclusive edge test alone would accept.
        QTest::addRow("no corners") << QList<int>{0, 0, 0, 0, 0, 0, 0, 0} << 0 << 0.0 << 0.0 << false;
    }
    void chartAreas()
    {
        QFETCH(QList<int>, corners);
        QFETCH(int, areaClass);
        QFETCH(double, lon);
        QFETCH(double, lat);
        QFETCH(bool, inside);
        QCOMPARE(chartAreaContains(chart(0, corners, char(areaClass)), lon, lat), inside);
    }

    void namedAreas_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<double>("lon");
        QTest::addColumn<double>("lat");
        QTest::addColumn<bool>("inside");
        QTest::addRow("southern hemisphere band")
            << QByteArray("SOUTHERN HEMISPHERE 20S - 90S") << true << 0.0 << 1500.0 << true;
        QTest::addRow("north of the band")
            << QByteArray("SOUTHERN HEMISPHERE 20S - 90S") << true << 0.0 << 600.0 << false;
        QTest::addRow("northern hemisphere") << QByteArray("NORTHERN HEMISPHERE") << true << 5000.0 << -60.0 << true;
        QTest::addRow("box swept east") << QByteArray("10S - 90S, 0E - 090E - 180E") << true << 9000.0 << 3000.0
                                        << true;
        // The middle longitude tells which way round the box goes. Through 180 it spans 150E to
        // 270E; -6000 is 100W, or 260E, and inside, while -3000 in the next row is 50W, or 310E,
        // and outside. Read by way of Greenwich, both rows would give the opposite result.
        QTest::addRow("box across the date line")
            << QByteArray("20S - 90S, 150E - 180E - 90W") << true << -6000.0 << 3000.0 << true;
        QTest::addRow("outside the sweep")
            << QByteArray("20S - 90S, 150E - 180E - 90W") << true << -3000.0 << 3000.0 << false;
        // With one bound missing the text counts as unreadable and gives no area at all, rather
        // than one built from the latitudes alone.
        QTest::addRow("open eastern bound") << QByteArray("20S - 30N, EAST OF 145W") << false << 0.0 << 0.0 << false;
        QTest::addRow("free text") << QByteArray("SEE NOTES") << false << 0.0 << 0.0 << false;
    }
    void namedAreas()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, readable);
        QFETCH(double, lon);
        QFETCH(double, lat);
        QFETCH(bool, inside);
        const auto area = parseNamedArea(text);
        QCOMPARE(area.has_value(), readable);
        if (readable)
            QCOMPARE(area->contains(lon, lat), inside);
    }

    // A window includes its first minute and excludes its last. When it starts later than it ends
    // it wraps: 1800 to 0600 is on the air from minute 1080 or before minute 360, so 2300 and 0500
    // are in and 0600 is out.
    void frequencyWindows_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("at");
        QTest::addColumn<bool>("onAir");
        QTest::addRow("round the clock") << 0 << 2400 << 2359 << true;
        QTest::addRow("night window before midnight") << 1800 << 600 << 2300 << true;
        QTest::addRow("night window after midnight") << 1800 << 600 << 500 << true;
        QTest::addRow("night window from its first minute") << 1800 << 600 << 1800 << true;
        QTest::addRow("night window ends at 0600") << 1800 << 600 << 600 << false;
        QTest::addRow("day window") << 600 << 1800 << 1200 << true;
        QTest::addRow("day window from its first minute") << 600 << 1800 << 600 << true;
        QTest::addRow("day window at night") << 600 << 1800 << 2000 << false;
        // 0 to 0 means no hours, hence never on the air; the full day has to be written 0 to 2400.
        QTest::addRow("no hours given") << 0 << 0 << 1200 << false;
    }
    void frequencyWindows()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, at);
        QFETCH(bool, onAir);
        // The bounds go in as HHMM but the moment as minutes since midnight: 2359 becomes 23 * 60
        // + 59 = 1439. Passing it unconverted would compare two different scales.
        QCOMPARE(onAirAt(from, to, minutesOfDay(at)), onAir);
    }

    void planAcrossMidnight()
    {
        const ScheduleFiles data = smallSet();
        PlanRequest request;
        request.route << *parsePosition(QStringLiteral("10S10E"));
        request.from = QDateTime(QDate(2026, 12, 15), QTime(23, 0), Qt::UTC);
        // 14 hours from 23:00 end at 13:00 the next day, late enough to take in the 1200 chart,
        // the one daytime broadcast.
        request.hours = 14;
        const Plan plan = makePlan(data.schedule, request);
        // The ceased station's 2345 is never listed; the uncertain station's 2350 is, marked.
        QCOMPARE(times(plan.covering), (QStringList{"15 23:30", "15 23:50", "16 00:00", "16 00:30", "16 12:00"}));
        QCOMPARE(plan.covering[1].status, StationStatus::Uncertain);
        QVERIFY(broadcastTitle(data, plan.covering[1]).startsWith(QStringLiteral("UNSURE (status uncertain)")));
        QCOMPARE(countdown(request.from, plan.covering[3].when), QStringLiteral("in 1h30m"));
        // 2400 is midnight; the named southern hemisphere covers 10S.
        QCOMPARE(data.entries.at(plan.covering[2].entry)->time(), 2400);
        // Frequencies on the air: at 2330 round the clock and the night one, with their dial.
        QCOMPARE(frequencyList(plan.covering[0]),
                 QStringLiteral("DDK 3855.0 kHz (USB dial 3853.1), DDK 7880.0 kHz (USB dial 7878.1)"));
        // At 1200 the night frequency has given way to the day one: 1800 to 0600 is over, 0600 to
        // 1800 is running. The dial value is again 1.9 lower, 13882.5 - 1.9 = 13880.6.
        QCOMPARE(frequencyList(plan.covering[4]),
                 QStringLiteral("DDK 3855.0 kHz (USB dial 3853.1), DDK 13882.5 kHz (USB dial 13880.6)"));
    }

    void routeListsEachChartOnceWithItsPoints()
    {
        const ScheduleFiles data = smallSet();
        PlanRequest request;
        for (const char *p : {"60N0E", "50N0E", "10S10E", "40S10E"}) // outside, inside, inside, outside
            request.route << *parsePosition(QLatin1String(p));
        request.from = QDateTime(QDate(2026, 12, 15), QTime(11, 0), Qt::UTC);
        // From 11:00 to 13:00 only the 1200 chart is sent. A longer window would bring in the
        // southern hemisphere chart, which also covers 40S.
        request.hours = 2;
        const Plan plan = makePlan(data.schedule, request);
        QCOMPARE(plan.covering.size(), 1);
        // Indexes into the route, counted from 0. 60N lies north of the rectangle's 55N and 40S
        // south of its 35S, which leaves points 1 and 2, on one broadcast and not two.
        QCOMPARE(plan.covering[0].coveredPoints, (QList<int>{1, 2}));
    }

    // Reads the calendar back with libical rather than comparing text, so line folding or property
    // order may change without breaking the test, but times and alarms may not.
    void icsReadsBack()
    {
        const ScheduleFiles data = smallSet();
        PlanRequest request;
        request.route << *parsePosition(QStringLiteral("10S10E"));
        request.from = QDateTime(QDate(2026, 12, 15), QTime(23, 0), Qt::UTC);
        request.hours = 2;
        const Plan plan = makePlan(data.schedule, request);
        const QByteArray ics = formatPlanIcs(data, plan, 15);
        icalcomponent *calendar = icalparser_parse_string(ics.constData());
        QVERIFY(calendar);
        QList<QString> starts;
        for (icalcomponent *event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); event;
             event = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
            // The string returned by libical sits in its temporary buffers; fromLatin1() copies it
            // before later calls can reuse them.
            starts << QString::fromLatin1(icaltime_as_ical_string(icalcomponent_get_dtstart(event)));
            icalcomponent *alarm = icalcomponent_get_first_component(event, ICAL_VALARM_COMPONENT);
            QVERIFY(alarm);
            const icaltriggertype trigger =
                icalproperty_get_trigger(icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY));
            // The trigger is an offset from the start in seconds, negative for before: the 15
            // minutes passed to formatPlanIcs() come back as -900.
            QCOMPARE(icaldurationtype_as_int(trigger.duration), -15 * 60);
        }
        QCOMPARE(starts,
                 (QList<QString>{"20261215T233000Z", "20261215T235000Z", "20261216T000000Z", "20261216T003000Z"}));
        // Events, alarms and properties belong to the calendar's tree and go with it, so none of
        // them is freed separately and none may be used after this.
        icalcomponent_free(calendar);
    }

    void commandLine()
    {
        QTemporaryDir dir;
        const ScheduleFiles data = smallSet();
        // Writes the records as they lie in memory: at(0) is the start of the array, and count *
        // size bytes follow. This depends on the records being stored without gaps, each exactly
        // Size bytes long.
        auto bytes = [](auto begin, int count, int size) {
            return QByteArray(reinterpret_cast<const char *>(begin), count * size);
        };
        // This name is in upper case and the next two in lower case, so the tool has to find its
        // data files in either.
        QVERIFY(fixture::writeFile(dir.filePath(QStringLiteral("data/SCHFRAMESET.DAT")),
                                   bytes(data.stations.at(0), data.stations.Count(), FrameRecord::Size)));
        QVERIFY(fixture::writeFile(dir.filePath(QStringLiteral("data/schfrqset.dat")),
                                   bytes(data.frequencies.at(0), data.frequencies.Count(), FrqRecord::Size)));
        QVERIFY(fixture::writeFile(dir.filePath(QStringLiteral("data/orvaneset.dat")),
                                   bytes(data.entries.at(0), data.entries.Count(), ListRecord::Size)));
        const QString dataDir = dir.filePath(QStringLiteral("data"));
        // Both strings go on collecting over all five runs below, so a later contains() also sees
        // what earlier runs wrote. Look for text that just the run in question can produce.
        QString outText, errText;
        QTextStream out(&outText), err(&errText);
        const QStringList base{QStringLiteral("--data"), dataDir, QStringLiteral("--from"),
                               QStringLiteral("2026-12-15T23:00Z")};
        // Without --hours the default window applies. The five broadcasts in the CSV show that it
        // reaches at least to 1200 the next day, 13 hours on.
        QCOMPARE(runPlanTool(base
                                 + QStringList{"--at", "10S10E", "--csv", dir.filePath("plan.csv"), "--ics",
                                               dir.filePath("plan.ics")},
                             out, err),
                 0);
        QVERIFY(outText.contains(QStringLiteral("2026-12-15 23:30Z  in 0h30m  ACTIVE: CHART 2330")));
        QFile csv(dir.filePath(QStringLiteral("plan.csv")));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        // The last row ends in CR LF too, so the number of line ends equals the number of rows.
        QCOMPARE(csv.readAll().count(QByteArrayLiteral("\r\n")), 1 + 5); // header and five broadcasts
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("plan.ics"))));

        // The exit codes tell the outcomes apart: 0 for a plan, 1 for no chart found, 2 for
        // arguments that cannot be used, 3 for data that cannot be loaded.
        QCOMPARE(runPlanTool(base + QStringList{"--at", "95N10E"}, out, err), 2);
        QVERIFY(errText.contains(QStringLiteral("not a position")));
        QCOMPARE(runPlanTool(QStringList{"--at", "10S10E", "--data", dir.filePath("none")}, out, err), 3);
        // 60N 170W is outside the rectangle and in the wrong hemisphere for the named area.
        // Finding nothing is a result, so the message goes to the normal output, not to the error
        // stream.
        QCOMPARE(runPlanTool(base + QStringList{"--at", "60N170W", "--hours", "1"}, out, err), 1);
        QVERIFY(outText.contains(QStringLiteral("No chart covering this position")));
        QCOMPARE(runPlanTool(QStringList{"--at", "10S10E", "--route", "x"}, out, err), 2);
    }
};

QTEST_GUILESS_MAIN(TestPlanner)
#include "TestPlanner.moc"
