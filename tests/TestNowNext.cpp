// What is on the air now and what comes next: a broadcast runs until the station's next (at most
// 20 minutes, across midnight too), the next broadcasts by scope with ceased stations left out,
// the panel's countdowns and on-air rows on an injected clock, a ticked broadcast's notice given
// once, and the schedule list's on-air highlight.
#include "NowNext.h"
#include "NowNextPanel.h"
#include "ScheduleModels.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>

using namespace orvane;

namespace {

// Two stations near Boston and Hamburg, and one ceased; times HHMM.
Schedule schedule()
{
    Schedule s;
    const auto station = [&](const char *name, double lonDeg, double latDeg, QList<int> times, StationStatus status) {
        ScheduleStation st;
        st.name = QString::fromLatin1(name);
        st.status = status;
        // Positions are in minutes with east and south positive, so the latitude changes sign:
        // 41.7N becomes -2502.
        st.position = {lonDeg * 60, -latDeg * 60};
        // A station owns an inclusive run of the shared entry list, so its first index is taken
        // before its entries are added and its last afterwards: Boston 0 to 2, Hamburg 3 to 4,
        // GONE 5 to 5.
        st.firstEntry = int(s.entries.size());
        for (int t : times) {
            ScheduleEntry e;
            e.timeHhmm = t;
            e.contents = QStringLiteral("CHART %1").arg(t, 4, 10, QLatin1Char('0'));
            // Every chart covers 30..60N 80..50W or 0..30E.
            const int w = lonDeg < 0 ? -80 * 60 : 0, e2 = lonDeg < 0 ? -50 * 60 : 30 * 60;
            // Corners go round from the north-west: 0 and 3 are the western side, 1 and 2 the
            // eastern, 0 and 1 the northern, 2 and 3 the southern.
            e.corners.lon[0] = e.corners.lon[3] = w;
            e.corners.lon[1] = e.corners.lon[2] = e2;
            e.corners.lat[0] = e.corners.lat[1] = -60 * 60;
            e.corners.lat[2] = e.corners.lat[3] = -30 * 60;
            s.entries << e;
        }
        st.lastEntry = int(s.entries.size()) - 1;
        s.stations << st;
    };
    station("BOSTON, MASSACHUSETTS", -70.8, 41.7, {230, 240, 2350}, StationStatus::OnAir);
    station("HAMBURG/PINNEBERG", 9.8, 53.6, {300, 1200}, StationStatus::OnAir);
    // 0301 falls between Hamburg's two broadcasts, so a ceased station that slipped through would
    // show up in the middle of the list for all stations.
    station("GONE", 0, 50, {301}, StationStatus::Ceased);
    return s;
}

QDateTime at(int hh, int mm, int ss = 0)
{
    // A fixed date in UTC keeps the results independent of the day and the time zone of the
    // machine.
    return QDateTime(QDate(2026, 12, 15), QTime(hh, mm, ss), Qt::UTC);
}

} // namespace

class TestNowNext : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs a function once for each row added by its namesake ending in _data, so the two
    // must agree on column names and types.
    void onAir_data();
    void onAir();
    void nextByScope_data();
    void nextByScope();
    void panelCountsDownAndGivesNoticeOnce();
    void entryListHighlightsWhatIsOnTheAir();
};

void TestNowNext::onAir_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QTime>("now");
    QTest::addColumn<bool>("on");
    // Boston: 0230 runs to 0240 (the next), 0240 for 20 minutes, 2350 for 20 minutes past midnight.
    QTest::addRow("started") << 230 << QTime(2, 30) << true;
    // The end is exclusive: 0230 is on at 02:39:59 and off at 02:40:00, though its twenty minutes
    // would last until 02:50.
    QTest::addRow("last second before the next") << 230 << QTime(2, 39, 59) << true;
    QTest::addRow("the next has begun") << 230 << QTime(2, 40) << false;
    QTest::addRow("twenty minutes at most") << 240 << QTime(2, 59, 59) << true;
    QTest::addRow("over") << 240 << QTime(3, 0) << false;
    // 2350 has no later broadcast that day; its twenty minutes run to 00:10, so the time after
    // midnight has to be counted on from the evening before.
    QTest::addRow("across midnight") << 2350 << QTime(0, 5) << true;
    QTest::addRow("not yet") << 2350 << QTime(23, 49) << false;
}

void TestNowNext::onAir()
{
    QFETCH(int, start);
    QFETCH(QTime, now);
    QFETCH(bool, on);
    // The function takes the station's full list of times, since the next one decides the end, and
    // the clock as seconds since midnight.
    QCOMPARE(broadcastOnAir({230, 240, 2350}, start, now.msecsSinceStartOfDay() / 1000), on);
}

void TestNowNext::nextByScope_data()
{
    QTest::addColumn<int>("scope");
    QTest::addColumn<int>("station");
    QTest::addColumn<bool>("position"); // 45N 60W
    QTest::addColumn<QStringList>("expected");
    // From 02:45 the next day's 0300 is 24 hours and 15 minutes away, outside the 24 hours, so two
    // rows remain although five are allowed.
    QTest::addRow("the chosen station") << int(NextScope::Station) << 1 << false
                                        << QStringList{"0300 HAMBURG/PINNEBERG", "1200 HAMBURG/PINNEBERG"};
    QTest::addRow("all, ceased left out")
        << int(NextScope::All) << -1 << false
        << QStringList{"0240 BOSTON, MASSACHUSETTS", "0300 HAMBURG/PINNEBERG", "1200 HAMBURG/PINNEBERG",
                       "2350 BOSTON, MASSACHUSETTS", "0230 BOSTON, MASSACHUSETTS"};
    QTest::addRow("covering 45N 60W") << int(NextScope::Covering) << -1 << true
                                      << QStringList{"0240 BOSTON, MASSACHUSETTS", "2350 BOSTON, MASSACHUSETTS",
                                                     "0230 BOSTON, MASSACHUSETTS",
                                                     "0240 BOSTON, MASSACHUSETTS"}; // tomorrow's, inside the 24 hours
    // Without a position nothing can be said to be covered: the list is empty and does not fall
    // back to all stations.
    QTest::addRow("covering without a position") << int(NextScope::Covering) << -1 << false << QStringList{};
}

void TestNowNext::nextByScope()
{
    QFETCH(int, scope);
    QFETCH(int, station);
    QFETCH(bool, position);
    QFETCH(QStringList, expected);
    const Schedule s = schedule();
    // 02:45: Boston's 0240 is on the air, its 0230 over.
    const QList<NextBroadcast> next =
        nextBroadcasts(s, at(2, 45), NextScope(scope), station,
                       position ? std::optional<Position>(Position{-60 * 60, -45 * 60}) : std::nullopt, 5);
    QStringList got;
    for (const NextBroadcast &b : next)
        got << QStringLiteral("%1 %2")
                   .arg(s.entries[b.entry].timeHhmm, 4, 10, QLatin1Char('0'))
                   .arg(s.stations[b.station].name);
    // Compared as one joined text, so a failure prints both lists whole and in order.
    QCOMPARE(got.join(" / "), expected.join(" / "));
    if (!next.isEmpty())
        QCOMPARE(next.first().onAir, next.first().when <= at(2, 45));
}

void TestNowNext::panelCountsDownAndGivesNoticeOnce()
{
    NowNextPanel panel;
    QSignalSpy notices(&panel, &NowNextPanel::notice);
    // The clock is set by a tick before the schedule arrives, so setSchedule can fill the list and
    // its countdowns at once. The shorter name HAMBURG is enough to find HAMBURG/PINNEBERG.
    panel.setScope(NextScope::Station);
    panel.setChosenStation(QStringLiteral("HAMBURG"));
    panel.tick(at(2, 45));
    panel.setSchedule(schedule());
    QCOMPARE(panel.list()->topLevelItemCount(), 2);
    QCOMPARE(panel.clock()->text(), QStringLiteral("02:45:00 UTC"));
    QTreeWidgetItem *first = panel.list()->topLevelItem(0);
    QCOMPARE(first->text(NowNextPanel::ColumnTime), QStringLiteral("0300"));
    QCOMPARE(first->text(NowNextPanel::ColumnCountdown), QStringLiteral("in 15m00s"));
    // Ticked: one notice five minutes before, not one a second.
    first->setCheckState(NowNextPanel::ColumnTime, Qt::Checked);
    // Six minutes before 0300 is too early; 02:55 is exactly five and gives the notice, and 02:56,
    // still inside the five minutes, must not repeat it.
    panel.tick(at(2, 54));
    QCOMPARE(notices.size(), 0);
    panel.tick(at(2, 55));
    panel.tick(at(2, 56));
    QCOMPARE(notices.size(), 1);
    QVERIFY2(notices.first().first().toString().contains(QLatin1String("0300 UTC")),
             qPrintable(notices.first().first().toString()));
    // On the air: said so, in bold, first in the list until it is over.
    panel.tick(at(3, 1));
    QCOMPARE(panel.list()->topLevelItem(0)->text(NowNextPanel::ColumnCountdown), QStringLiteral("on the air"));
    QVERIFY(panel.list()->topLevelItem(0)->font(NowNextPanel::ColumnStation).bold());
    // 0300 ends at 03:20 by the twenty-minute rule, since the station's next is not until 1200.
    // The row is fetched anew because another broadcast is now first.
    panel.tick(at(3, 21));
    QCOMPARE(panel.list()->topLevelItem(0)->text(NowNextPanel::ColumnTime), QStringLiteral("1200"));
    QCOMPARE(notices.size(), 1);
    // Local time on request, UTC always.
    panel.setLocalTime(true);
    // The switch rewrites the clock without a new tick. The comparison stops at the bracket, as
    // the local time after it depends on the machine.
    QVERIFY(panel.clock()->text().startsWith(QLatin1String("03:21:00 UTC  (")));
    panel.setLocalTime(false);
}

void TestNowNext::entryListHighlightsWhatIsOnTheAir()
{
    ListSet entries;
    QByteArray file;
    for (int t : {230, 240, 2350}) {
        ListRecord r;
        r.setTime(t);
        // The file is the raw bytes of the records one after another, with no header or separator,
        // which is the layout Load is given.
        file.append(reinterpret_cast<const char *>(r.bytes.data()), int(r.bytes.size()));
    }
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("orvaneset.dat")));
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(file) == file.size());
    // Closing writes out what is still buffered; Load opens the file by name and would otherwise
    // risk finding it short.
    f.close();
    entries.Load(f.fileName());
    EntryListModel model(entries);
    FrameRecord station;
    // First and last are both included, so 0 and 2 give the model three rows.
    station.setFirstEntry(0);
    station.setLastEntry(2);
    model.fill(station);
    // The spy starts after fill, so it counts just the changes made by setOnAirAt.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setOnAirAt(QTime(0, 5).msecsSinceStartOfDay() / 1000);
    QVERIFY(!model.onAir(0) && !model.onAir(1) && model.onAir(2));
    QVERIFY(model.index(2, 1).data(Qt::FontRole).value<QFont>().bold());
    // A row that is off the air returns no background at all, which leaves the view its normal
    // colour.
    QVERIFY(!model.index(0, 1).data(Qt::BackgroundRole).isValid());
    QCOMPARE(changed.size(), 1);
    model.setOnAirAt(QTime(0, 6).msecsSinceStartOfDay() / 1000); // the same rows: no repaint
    QCOMPARE(changed.size(), 1);
    // At 02:35 the 0230 broadcast is on until 0240 and 2350 is long over: the highlight has to
    // leave the old row as well as reach the new one.
    model.setOnAirAt(QTime(2, 35).msecsSinceStartOfDay() / 1000);
    QVERIFY(model.onAir(0) && !model.onAir(2));
}

// The panel is a widget and the model hands out fonts, so this test needs the full application
// object.
QTEST_MAIN(TestNowNext)
#include "TestNowNext.moc"
