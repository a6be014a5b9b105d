// Schedule detail without widgets: cell texts of both lists, the notes text, the form layout.
#include "FormLayout.h"
#include "NotesText.h"
#include "ScheduleColumns.h"

#include <QtTest>

using namespace orvane;

class TestScheduleColumns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void frequencyCells_data()
    {
        QTest::addColumn<QList<int>>("fields"); // frequency, emission, power, timeFrom, timeTo
        QTest::addColumn<QByteArray>("remark");
        QTest::addColumn<QStringList>("cells"); // columns 1 to 4
        QTest::addRow("round the clock, remark not shown")
            << QList<int>{7464400, 5, 30000, 0, 2400} << QByteArray("WINTER")
            << QStringList{"7464.400 KHz", "CONTINUE", "FAX-F3C", " 30.0 KW"};
        QTest::addRow("low frequency pads to seven")
            << QList<int>{148000, 15, 6000, 1800, 600} << QByteArray("NIGHT")
            << QStringList{"148.000 KHz", "1800 - 0600  NIGHT", "FAX-B9W", " 6.0 KW"};
        QTest::addRow("zero record") << QList<int>{0, 0, 0, 0, 0} << QByteArray()
                                     << QStringList{"  0.000 KHz", "0000 - 0000  ", "FAX", ""};
        QTest::addRow("other emission code") << QList<int>{3855000, 7, 0, 0, 0} << QByteArray("ONLY")
                                             << QStringList{"3855.000 KHz", "0000 - 0000  ONLY", "FAX", ""};
    }
    void frequencyCells()
    {
        QFETCH(QList<int>, fields);
        QFETCH(QByteArray, remark);
        QFETCH(QStringList, cells);
        FrqRecord r;
        r.setCallSign("DDK3    ");
        r.setFrequency(fields[0]);
        r.setEmission(fields[1]);
        r.setPower(fields[2]);
        r.setTimeFrom(fields[3]);
        r.setTimeTo(fields[4]);
        r.setRemark(remark);
        QCOMPARE(frqCellText(r, 0), QByteArray("DDK3    ")); // blanks kept
        for (int c = 1; c <= 4; ++c)
            QCOMPARE(QString::fromLatin1(frqCellText(r, c)), cells[c - 1]);
    }

    void entryCells_data()
    {
        QTest::addColumn<QList<int>>("fields"); // time, rpm, ioc, valid
        QTest::addColumn<QStringList>("cells"); // columns 0, 2, 3
        QTest::addRow("no validity") << QList<int>{10, 60, 576, -1} << QStringList{"0010", "060 / 576", ""};
        QTest::addRow("latest") << QList<int>{2330, 120, 288, -2} << QStringList{"2330", "120 / 288", "LATEST"};
        QTest::addRow("valid at midnight") << QList<int>{0, 0, 0, 0} << QStringList{"0000", "000 / 000", "0000"};
        QTest::addRow("valid at noon") << QList<int>{1200, 90, 576, 1200} << QStringList{"1200", "090 / 576", "1200"};
    }
    void entryCells()
    {
        QFETCH(QList<int>, fields);
        QFETCH(QStringList, cells);
        ListRecord r;
        r.setTime(fields[0]);
        r.setRpm(fields[1]);
        r.setIoc(fields[2]);
        r.setValid(fields[3]);
        r.setContents("SURFACE ANALYSIS");
        QCOMPARE(QString::fromLatin1(entryCellText(r, 0)), cells[0]);
        QCOMPARE(entryCellText(r, 1), QByteArray("SURFACE ANALYSIS"));
        QCOMPARE(QString::fromLatin1(entryCellText(r, 2)), cells[1]);
        QCOMPARE(QString::fromLatin1(entryCellText(r, 3)), cells[2]);
    }

    void areaText_data()
    {
        QTest::addColumn<int>("scale");
        QTest::addColumn<QList<int>>("corners"); // lon1, lat1, ... lon4, lat4
        QTest::addColumn<QByteArray>("areaText");
        QTest::addColumn<QByteArray>("expected");
        QTest::addRow("whole millions") << 25000000 << QList<int>{-1200, -3300, 5400, -3300, 5400, 2100, -1200, 2100}
                                        << QByteArray()
                                        << QByteArray("1:25 Mil. 55\xB0N,20\xB0W / 55\xB0N,90\xB0"
                                                      "E / 35\xB0S,90\xB0"
                                                      "E / 35\xB0S,20\xB0W");
        QTest::addRow("tenths of millions")
            << 7500000 << QList<int>{1500, -1320, 3600, -1320, 3600, 120, 1500, 120} << QByteArray()
            << QByteArray("1:7.5 Mil. 22\xB0N,25\xB0"
                          "E / 22\xB0N,60\xB0"
                          "E / 2\xB0S,60\xB0"
                          "E / 2\xB0S,25\xB0"
                          "E");
        QTest::addRow("half way prints the lower tenth")
            << 1750000 << QList<int>{60, 60, 60, 60, 60, 60, 60, 60} << QByteArray()
            << QByteArray("1:1.7 Mil. 1\xB0S,1\xB0"
                          "E / 1\xB0S,1\xB0"
                          "E / 1\xB0S,1\xB0"
                          "E / 1\xB0S,1\xB0"
                          "E");
        QTest::addRow("2.5 millions") << 2500000 << QList<int>{0, 0, 0, 0, 0, 0, 0, 0} << QByteArray("NORTH ATLANTIC")
                                      << QByteArray("1:2.5 Mil. NORTH ATLANTIC");
        QTest::addRow("no scale, zero coordinates")
            << 0 << QList<int>{900, 0, 5400, 0, 5400, 3600, 900, 3600} << QByteArray()
            << QByteArray("0\xB0S,15\xB0"
                          "E / 0\xB0S,90\xB0"
                          "E / 60\xB0S,90\xB0"
                          "E / 60\xB0S,15\xB0"
                          "E");
        QTest::addRow("minutes dropped, north and west") << 0 << QList<int>{-90, -90, 0, 0, 0, 0, 0, 0} << QByteArray()
                                                         << QByteArray("1\xB0N,1\xB0W / 0\xB0S,0\xB0"
                                                                       "E / 0\xB0S,0\xB0"
                                                                       "E / 0\xB0S,0\xB0"
                                                                       "E");
        QTest::addRow("corners win over the area text")
            << 0 << QList<int>{60, 0, 0, 0, 0, 0, 0, 0} << QByteArray("IGNORED")
            << QByteArray("0\xB0S,1\xB0"
                          "E / 0\xB0S,0\xB0"
                          "E / 0\xB0S,0\xB0"
                          "E / 0\xB0S,0\xB0"
                          "E");
        QTest::addRow("named area with whole scale")
            << 30000000 << QList<int>{0, 0, 0, 0, 0, 0, 0, 0} << QByteArray("NORTHERN HEMISPHERE")
            << QByteArray("1:30 Mil. NORTHERN HEMISPHERE");
        QTest::addRow("named area without scale")
            << 0 << QList<int>{0, 0, 0, 0, 0, 0, 0, 0} << QByteArray("SEE NOTES") << QByteArray("SEE NOTES");
        QTest::addRow("nothing at all") << 0 << QList<int>{0, 0, 0, 0, 0, 0, 0, 0} << QByteArray() << QByteArray();
        QTest::addRow("scale but no area")
            << 20000000 << QList<int>{0, 0, 0, 0, 0, 0, 0, 0} << QByteArray() << QByteArray();
        QTest::addRow("extreme corner values") << 0 << QList<int>{INT_MIN, INT_MAX, 0, 0, 0, 0, 0, 0} << QByteArray()
                                               << QByteArray("35791394\xB0S,35791394\xB0W / 0\xB0S,0\xB0"
                                                             "E / 0\xB0S,0\xB0"
                                                             "E / 0\xB0S,0\xB0"
                                                             "E");
    }
    void areaText()
    {
        QFETCH(int, scale);
        QFETCH(QList<int>, corners);
        QFETCH(QByteArray, areaText);
        QFETCH(QByteArray, expected);
        ListRecord r;
        r.setScale(scale);
        for (int k = 1; k <= 4; ++k)
            r.setCorner(k, corners[2 * (k - 1)], corners[2 * (k - 1) + 1]);
        r.setAreaText(areaText);
        QCOMPARE(entryCellText(r, 4), expected);
    }

    void notesText()
    {
        QCOMPARE(composeNotes(QByteArray()), QByteArray("\n NOTE:\n\n\t"));
        QCOMPARE(composeNotes("A\nB\nC\nD"), QByteArray("\n NOTE:\n\n\tA\n\tB\n\tC\n\tD\n"));
        QCOMPARE(countLineFeeds("A\nB\nC\nD"), 3);
        // 4,099 line feeds double in size: the text stops at the limit, never beyond.
        const QByteArray full(4099, '\n');
        const QByteArray composed = composeNotes(full);
        QCOMPARE(composed.size(), kNotesTextLimit);
        QVERIFY(composed.startsWith("\n NOTE:\n\n\t\n\t\n\t"));
    }

    // Titles as the lists show them, deliberate spellings included.
    void columns_data()
    {
        QTest::addColumn<bool>("frequencies");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("align");
        const int left = int(ColumnAlign::Left), right = int(ColumnAlign::Right), centre = int(ColumnAlign::Centre);
        QTest::addRow("call sign") << true << 0 << "CALL SIGN" << 88 << right;
        QTest::addRow("frequencies, one U") << true << 1 << "FREQENCIES" << 102 << right;
        QTest::addRow("times") << true << 2 << "TIMES" << 668 << left;
        QTest::addRow("emission") << true << 3 << "EMISSION" << 81 << centre;
        QTest::addRow("power") << true << 4 << "POWER" << 65 << right;
        QTest::addRow("time, in UTC") << false << 0 << "UTC" << 45 << right;
        QTest::addRow("contents, no T") << false << 1 << "Contens" << 523 << left;
        QTest::addRow("rpm / ioc") << false << 2 << "RPM / IOC" << 81 << centre;
        QTest::addRow("valid, with T") << false << 3 << "valit" << 54 << centre;
        QTest::addRow("map resolution / area") << false << 4 << "Map Resolution / Area" << 300 << left;
    }
    void columns()
    {
        QFETCH(bool, frequencies);
        QFETCH(int, column);
        QFETCH(QString, title);
        QFETCH(int, width);
        QFETCH(int, align);
        const ListColumn &c = frequencies ? frqColumn(column) : entryColumn(column);
        QCOMPARE(QString::fromLatin1(c.title), title);
        QCOMPARE(c.defaultWidth, width);
        QCOMPARE(int(c.align), align);
    }

    void layout_data()
    {
        QTest::addColumn<int>("frqRows");
        QTest::addColumn<bool>("hscroll");
        QTest::addColumn<int>("entryRows");
        QTest::addColumn<int>("lineFeeds"); // -1: no notes
        QTest::addColumn<int>("formHeight");
        QTest::addColumn<QList<int>>("heights"); // frequency list, entry list, notes, scroll height
        QTest::addRow("6 frequencies, 43 entries")
            << 6 << false << 43 << 3 << 300 << QList<int>{106, 624, 112, 60 + 106 + 624 + 112};
        QTest::addRow("with horizontal scroll range")
            << 6 << true << 43 << 3 << 300 << QList<int>{122, 624, 112, 60 + 122 + 624 + 112};
        QTest::addRow("empty station, no notes") << 0 << false << 0 << -1 << 300 << QList<int>{22, 22, 1, 302};
        QTest::addRow("form taller than its content") << 1 << false << 2 << 0 << 900 << QList<int>{36, 50, 70, 902};
    }
    void layout()
    {
        QFETCH(int, frqRows);
        QFETCH(bool, hscroll);
        QFETCH(int, entryRows);
        QFETCH(int, lineFeeds);
        QFETCH(int, formHeight);
        QFETCH(QList<int>, heights);
        FormLayoutInput in;
        in.width = 800;
        in.height = formHeight;
        in.headerHeight = 60;
        in.frqRows = frqRows;
        in.frqRowHeight = 14;
        in.frqHasHorizontalScroll = hscroll;
        in.entryRows = entryRows;
        in.entryRowHeight = 14;
        in.hasNotes = lineFeeds >= 0;
        in.notesLineFeeds = qMax(0, lineFeeds);
        const FormLayoutResult out = layoutScheduleForm(in);
        QCOMPARE(out.header, QRect(0, 0, 800, 60));
        QCOMPARE(out.frqList, QRect(0, 60, 800, heights[0]));
        QCOMPARE(out.entryList, QRect(0, 60 + heights[0], 800, heights[1]));
        if (lineFeeds >= 0)
            QCOMPARE(out.notes, QRect(0, 60 + heights[0] + heights[1], 800, heights[2]));
        else
            QCOMPARE(out.notes, QRect(-10, -10, 1, 1));
        QCOMPARE(out.scrollSize, QSize(784, heights[3]));
    }
};

QTEST_GUILESS_MAIN(TestScheduleColumns)
#include "TestScheduleColumns.moc"
