// Station list texts and colours without widgets: cell texts, shortening, row colours.
#include "FitText.h"
#include "RowStyle.h"
#include "StationColumns.h"
#include "StationFilter.h"

#include <QtTest>

using namespace orvane;

class TestStationColumns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The filter over the list: text in name, country or region; on the air; ceased; distance.
    void filter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("onAir");
        QTest::addColumn<bool>("hideCeased");
        QTest::addColumn<double>("within"); // nm of 35N 140E
        QTest::addColumn<bool>("position");
        QTest::addColumn<QStringList>("shown");
        const QStringList all{"METEO TOKYO", "SEOUL", "BOSTON, MASSACHUSETTS", "OLD STATION"};
        QTest::addRow("nothing asked") << QString() << false << false << 0.0 << true << all;
        QTest::addRow("name, any case") << "tokyo" << false << false << 0.0 << true << QStringList{"METEO TOKYO"};
        QTest::addRow("country") << "u.s.a" << false << false << 0.0 << true << QStringList{"BOSTON, MASSACHUSETTS"};
        QTest::addRow("region") << "asia" << false << false << 0.0 << true
                                << QStringList{"METEO TOKYO", "SEOUL", "OLD STATION"};
        QTest::addRow("ceased hidden") << "asia" << false << true << 0.0 << true << QStringList{"METEO TOKYO", "SEOUL"};
        QTest::addRow("on the air now") << QString() << true << false << 0.0 << true
                                        << QStringList{"SEOUL", "BOSTON, MASSACHUSETTS"};
        QTest::addRow("within 1000 nm") << QString() << false << false << 1000.0 << true
                                        << QStringList{"METEO TOKYO", "SEOUL", "OLD STATION"};
        QTest::addRow("within 300 nm") << QString() << false << false << 300.0 << true << QStringList{"METEO TOKYO"};
        QTest::addRow("a distance without a position hides nothing")
            << QString() << false << false << 300.0 << false << all;
    }
    void filter()
    {
        QFETCH(QString, text);
        QFETCH(bool, onAir);
        QFETCH(bool, hideCeased);
        QFETCH(double, within);
        QFETCH(bool, position);
        QFETCH(QStringList, shown);
        const struct {
            const char *name, *country;
            int region, lon, lat;
            const char *notes;
        } stations[] = {{"METEO TOKYO", "JAPAN", 2, 8386, -2140, "ON AIR"},
                        {"SEOUL", "REPUBLIC OF KOREA", 2, 7620, -2254, ""},
                        {"BOSTON, MASSACHUSETTS", "U.S.A.", 4, -4263, -2542, ""},
                        {"OLD STATION", "JAPAN", 2, 8200, -2400, "CEASED 1 JUL 2023"}};
        StationFilter f;
        f.text = text;
        f.onAirOnly = onAir;
        f.onAir = {QStringLiteral("SEOUL"), QStringLiteral("BOSTON, MASSACHUSETTS")};
        f.hideCeased = hideCeased;
        f.withinMiles = within;
        if (position)
            f.from = Position{140 * 60, -35 * 60};
        QStringList got;
        for (const auto &s : stations) {
            FrameRecord r;
            r.setStationName(s.name);
            r.setCountry(s.country);
            r.setRegion(s.region);
            r.setLongitude(s.lon);
            r.setLatitude(s.lat);
            r.setNotes(s.notes);
            if (stationPasses(r, f))
                got << QString::fromLatin1(s.name);
        }
        QCOMPARE(got, shown);
    }

    void cellTexts_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QList<int>>("fields"); // latitude, longitude, region, time1, time2
        QTest::addColumn<QByteArray>("scheduleText");
        const QByteArray test = "CHANGES TO THE SCHEDULE WILL BE TRANSMITTED IN PLACE OF THE NORMAL TEST CHART";
        const QList<int> nairobi{78, 2205, 1, 830, 0};
        QTest::addRow("name") << 0 << QByteArray("METEO NAIROBI") << nairobi << test;
        QTest::addRow("country") << 1 << QByteArray("KENYA") << nairobi << test;
        QTest::addRow("region I") << 2 << QByteArray("I    AFRICA") << nairobi << test;
        QTest::addRow("region V") << 2 << QByteArray("V   OCEAN BASIN / PACIFIC SOUTH-WEST")
                                  << QList<int>{0, 0, 5, 0, 0} << test;
        QTest::addRow("region 0 is empty") << 2 << QByteArray() << QList<int>{0, 0, 0, 0, 0} << test;
        QTest::addRow("region 8 is empty") << 2 << QByteArray() << QList<int>{0, 0, 8, 0, 0} << test;
        QTest::addRow("position south and east") << 3
                                                 << QByteArray("1\xB0S / 36\xB0"
                                                               "E")
                                                 << nairobi << test;
        QTest::addRow("half a degree north is 0 south")
            << 3 << QByteArray("0\xB0S / 17\xB0W") << QList<int>{-30, -1050, 1, 0, 0} << test;
        QTest::addRow("north") << 3
                               << QByteArray("14\xB0N / 0\xB0"
                                             "E")
                               << QList<int>{-884, 0, 1, 0, 0} << test;
        QTest::addRow("last update") << 4 << QByteArray("03 / 2001") << nairobi << test;
        QTest::addRow("one schedule time") << 5 << "at  0830  " + test << nairobi << test;
        QTest::addRow("two schedule times")
            << 5 << QByteArray("at  1104  and  2324  BROADCAST SCHEDULE (2 PARTS)") << QList<int>{0, 0, 4, 1104, 2324}
            << QByteArray("BROADCAST SCHEDULE (2 PARTS)");
        QTest::addRow("no schedule time is one blank") << 5 << QByteArray(" ") << QList<int>{0, 0, 4, 0, 2324} << test;
        QTest::addRow("empty web schedule") << 6 << QByteArray() << nairobi << test;
    }
    void cellTexts()
    {
        QFETCH(int, column);
        QFETCH(QByteArray, expected);
        QFETCH(QList<int>, fields);
        QFETCH(QByteArray, scheduleText);
        FrameRecord r;
        r.setStationName("METEO NAIROBI");
        r.setCountry("KENYA");
        r.setLatitude(fields[0]);
        r.setLongitude(fields[1]);
        r.setRegion(fields[2]);
        r.setScheduleTime1(fields[3]);
        r.setScheduleTime2(fields[4]);
        r.setScheduleText(scheduleText);
        r.setUpdateMonth(3);
        r.setUpdateYear(2001);
        QCOMPARE(stationCellText(r, column), expected);
    }

    void fitText_data()
    {
        // A fake font: 5 pixels per character; reserve 8; "..." is 15 pixels.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("expected");
        QTest::addRow("empty") << "" << 0 << "";
        QTest::addRow("fits exactly") << "ABC" << 23 << "ABC";
        QTest::addRow("one pixel short") << "ABC" << 22 << "A...";
        QTest::addRow("longest prefix that fits") << "ABCDEFG" << 33 << "AB...";
        QTest::addRow("narrower than one character") << "ABCDEFG" << 3 << "A...";
        QTest::addRow("one character that does not fit") << "W" << 12 << "W...";
    }
    void fitText()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QString, expected);
        QCOMPARE(orvane::fitText(text, width, 8, [](const QString &s) { return 5 * int(s.size()); }), expected);
    }

    void rowColours_data()
    {
        QTest::addColumn<bool>("even");
        QTest::addColumn<bool>("inside");
        QTest::addColumn<bool>("highlighted");
        QTest::addColumn<QList<int>>("band");
        QTest::addColumn<QList<int>>("text");
        // System colours: window text 1,2,3; highlight 4,5,6; highlight text 7,8,9.
        QTest::addRow("even outside") << true << false << false << QList<int>{224, 232, 240} << QList<int>{1, 2, 3};
        QTest::addRow("odd outside") << false << false << false << QList<int>{240, 248, 255} << QList<int>{1, 2, 3};
        QTest::addRow("even inside") << true << true << false << QList<int>{236, 232, 240} << QList<int>{255, 0, 0};
        QTest::addRow("odd inside") << false << true << false << QList<int>{252, 248, 255} << QList<int>{255, 0, 0};
        QTest::addRow("highlighted inside") << false << true << true << QList<int>{192, 30, 0} << QList<int>{7, 8, 9};
        QTest::addRow("highlighted outside") << true << false << true << QList<int>{4, 5, 6} << QList<int>{7, 8, 9};
    }
    void rowColours()
    {
        QFETCH(bool, even);
        QFETCH(bool, inside);
        QFETCH(bool, highlighted);
        QFETCH(QList<int>, band);
        QFETCH(QList<int>, text);
        const RowStyle s = rowStyle(even, inside, highlighted, SystemColours{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
        QCOMPARE((QList<int>{s.band.r, s.band.g, s.band.b}), band);
        QCOMPARE((QList<int>{s.text.r, s.text.g, s.text.b}), text);
    }
};

QTEST_GUILESS_MAIN(TestStationColumns)
#include "TestStationColumns.moc"
