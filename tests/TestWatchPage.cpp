// The service page's HTML: texts from the data, the log and the folder are escaped, picture
// links are percent-encoded names in the picture route, countdowns carry their UTC time.
#include "WatchWebServer.h"

#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

using namespace orvane;

class TestWatchPage : public QObject {
    Q_OBJECT
private slots:
    void escapesEverything();
};

void TestWatchPage::escapesEverything()
{
    QTemporaryDir dir;
    QImage image(8, 8, QImage::Format_Grayscale8);
    image.fill(0);
    image.setText(QStringLiteral("StartTime"), QStringLiteral("2026-12-15T02:30:00Z")); // one of ours
    QVERIFY(image.save(dir.filePath(QStringLiteral("20261215T0230Z_SAINT-ÉTIENNE_A.png"))));
    const QDateTime now(QDate(2026, 12, 15), QTime(2, 0), Qt::UTC);
    PlannedCapture c;
    c.when = now.addSecs(1800);
    c.stationName = QStringLiteral("<b>A&B</b>");
    c.contents = QStringLiteral("\"><script>alert(1)</script>");
    WatchPageSource source;
    source.now = [&] { return now; };
    source.state = [] { return QStringLiteral("Waiting <now>"); };
    source.upcoming = [&] { return QList<PlannedCapture>{c}; };
    source.logTail = [] { return QStringList{QStringLiteral("saved <img src=x onerror=alert(1)>")}; };
    source.pictureDir = dir.path();
    const QString html = QString::fromUtf8(watchPageHtml(source));
    QVERIFY(!html.contains(QLatin1String("<script>alert")));
    QVERIFY(!html.contains(QLatin1String("<b>A")));
    QVERIFY(!html.contains(QLatin1String("<img src=x")));
    QVERIFY(html.contains(QLatin1String("&lt;b&gt;A&amp;B&lt;/b&gt;")));
    QVERIFY(html.contains(QLatin1String("Waiting &lt;now&gt;")));
    QVERIFY(html.contains(QLatin1String("<span class=\"countdown\" data-when=\"2026-12-15T02:30:00Z\">in 30m00s</span>")));
    QVERIFY2(html.contains(QLatin1String("<img src=\"/pictures/20261215T0230Z_SAINT-%C3%89TIENNE_A.png\"")), qPrintable(html));
    // Scripts only from the service itself (the page's policy forbids inline ones).
    QCOMPARE(html.count(QLatin1String("<script")), 1);
    QVERIFY(html.contains(QLatin1String("<script src=\"/countdown.js\"></script>")));
}

QTEST_GUILESS_MAIN(TestWatchPage)
#include "TestWatchPage.moc"
