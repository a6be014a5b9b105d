// A chart's corners as the map outlines them: carried past the date line, rectified unless of
// class 'Z', wrapped back above 10801 minutes, and cut into the pieces either side of 180 degrees.
#include "ChartArea.h"

#include <QtTest>

using namespace orvane;

class TestChartArea : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void adjustForDrawing_data()
    {
        QTest::addColumn<QList<int>>("corners"); // lon1, lat1 .. lon4, lat4 in minutes
        QTest::addColumn<char>("areaClass");
        QTest::addColumn<int>("part");
        QTest::addColumn<bool>("rectified");
        QTest::addColumn<QList<int>>("adjusted"); // the same order

        QTest::addRow("a rectangle stays") << QList<int>{-1200, -3300, 5400, -3300, 5400, 2100, -1200, 2100} << 'A' << 0
                                           << false << QList<int>{-1200, -3300, 5400, -3300, 5400, 2100, -1200, 2100};
        QTest::addRow("uneven corners are rectified")
            << QList<int>{-1200, -3300, 5400, -3000, 5000, 2100, -1000, 2400} << 'A' << 0 << true
            << QList<int>{-1200, -3300, 5400, -3300, 5400, 2400, -1200, 2400};
        QTest::addRow("class Z is taken as it is")
            << QList<int>{-1200, -3300, 5400, -3000, 5000, 2100, -1000, 2400} << 'Z' << 0 << false
            << QList<int>{-1200, -3300, 5400, -3000, 5000, 2100, -1000, 2400};
        const QList<int> dateLine{9000, -3000, -9000, -3000, -9000, 600, 9000, 600};
        QTest::addRow("across the date line: whole") << dateLine << 'A' << 0 << false << dateLine;
        QTest::addRow("across the date line: west piece")
            << dateLine << 'A' << 1 << false << QList<int>{9000, -3000, 10800, -3000, 10800, 600, 9000, 600};
        QTest::addRow("across the date line: east piece")
            << dateLine << 'A' << 2 << false << QList<int>{-10800, -3000, -9000, -3000, -9000, 600, -10800, 600};
        // Carried to 10801 a corner stays east of the date line; at 10802 it wraps to the west.
        QTest::addRow("10801 is not wrapped") << QList<int>{9000, 0, -10799, 0, -10799, 600, 9000, 600} << 'A' << 0
                                              << false << QList<int>{9000, 0, 10801, 0, 10801, 600, 9000, 600};
        QTest::addRow("10802 is wrapped") << QList<int>{9000, 0, -10798, 0, -10798, 600, 9000, 600} << 'A' << 0 << false
                                          << QList<int>{9000, 0, -10798, 0, -10798, 600, 9000, 600};
    }

    void adjustForDrawing()
    {
        QFETCH(QList<int>, corners);
        QFETCH(char, areaClass);
        QFETCH(int, part);
        QFETCH(bool, rectified);
        QFETCH(QList<int>, adjusted);

        ListRecord entry;
        for (int k = 1; k <= 4; ++k)
            entry.setCorner(k, corners[2 * k - 2], corners[2 * k - 1]);
        entry.setAreaClass(areaClass);
        ChartQuad quad;
        QCOMPARE(adjustChartCorners(entry, ChartPart(part), &quad), rectified);
        QList<int> actual;
        for (int k = 0; k < 4; ++k)
            actual << quad.lon[k] << quad.lat[k];
        QCOMPARE(actual, adjusted);
        QCOMPARE(entry.lon(2), corners[2]); // the entry itself is left alone
    }
};

QTEST_GUILESS_MAIN(TestChartArea)
#include "TestChartArea.moc"
