// My position: a fix that stops is lost after its seconds and never passed on as the boat's
// position, a typed one never is; fixes from gpsd (gpsfake playing an NMEA log that moves the
// boat east) and from an NMEA feed over TCP arrive and the boat moves; the end of the feed is a
// lost fix; the watch list's position items follow the boat by whole miles.
#include "OwnPosition.h"
#include "PositionFeed.h"
#include "WatchList.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <functional>
#include <unistd.h>

using namespace orvane;

namespace {

QString checksum(const QByteArray &body)
{
    int c = 0;
    for (char ch : body)
        c ^= static_cast<unsigned char>(ch);
    return QStringLiteral("%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
}

// RMC and GGA sentences a second apart at 54.5N, the boat going east 0.2' a second from 10.25E.
QByteArray boatLog(int seconds)
{
    QByteArray log;
    for (int i = 0; i < seconds; ++i) {
        const QByteArray time = QByteArray("0330") + QByteArray::number(i).rightJustified(2, '0') + ".00";
        const QByteArray lon = "010" + QByteArray::number(15.0 + i * 0.2, 'f', 3).rightJustified(6, '0');
        for (const QByteArray &body : {"GPRMC," + time + ",A,5430.000,N," + lon + ",E,6.0,090.0,150126,,,A",
                                       "GPGGA," + time + ",5430.000,N," + lon + ",E,1,08,0.9,10.0,M,46.9,M,,"})
            log += "$" + body + "*" + checksum(body).toLatin1() + "\r\n";
    }
    return log;
}

QDateTime at(int seconds)
{
    return QDateTime(QDate(2026, 12, 15), QTime(3, 30), Qt::UTC).addSecs(seconds);
}

} // namespace

class TestOwnPosition : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lostFixIsNoPosition();
    void fixesFromALiveFeed_data();
    void fixesFromALiveFeed();
    void watchPositionsFollowTheBoat();
};

void TestOwnPosition::lostFixIsNoPosition()
{
    OwnPosition p;
    QVERIFY(!p.current());
    QCOMPARE(p.statusText(), QStringLiteral("Position: none"));
    p.setSource(PositionSource::Gpsd, QStringLiteral("gpsd localhost:2947"));
    QVERIFY(p.lost() && !p.current());
    p.takeFix({{600, -3270}, at(0), 90, 6});
    QVERIFY(!p.lost());
    QCOMPARE(p.current()->lonMinutes, 600.0);
    p.check(at(OwnPosition::LostAfterSeconds));
    QVERIFY(p.current()); // ten seconds: still held
    p.check(at(OwnPosition::LostAfterSeconds + 1));
    QVERIFY(p.lost());
    QVERIFY(!p.current());                          // never the old position as the boat's
    QCOMPARE(p.last()->position.lonMinutes, 600.0); // kept, with its time, for the map and the status
    QVERIFY2(p.statusText().startsWith(QLatin1String("NO FIX since 03:30:00 UTC")), qPrintable(p.statusText()));
    p.takeFix({{601, -3270}, at(20), NAN, NAN});
    QVERIFY(!p.lost() && p.current());
    p.noFix(QStringLiteral("the GPS has no fix"));
    QVERIFY(!p.current());
    // A typed position holds however long: nothing says it went.
    p.setTyped({600, -3270}, at(0));
    p.check(at(100000));
    QVERIFY(p.current() && !p.lost());
}

void TestOwnPosition::fixesFromALiveFeed_data()
{
    QTest::addColumn<int>("source");
    QTest::addRow("gpsd, gpsfake playing the log") << int(PositionSource::Gpsd);
    QTest::addRow("NMEA 0183 over TCP") << int(PositionSource::NmeaTcp);
}

void TestOwnPosition::fixesFromALiveFeed()
{
    QFETCH(int, source);
    QTemporaryDir dir;
    QProcess gpsfake;
    // gpsfake and the daemon it starts in a process group of their own, ended together whatever
    // the test's outcome: neither outlives it.
    gpsfake.setChildProcessModifier([] { ::setsid(); });
    const auto endFeed = [&gpsfake] {
        if (gpsfake.state() == QProcess::NotRunning)
            return;
        ::kill(-pid_t(gpsfake.processId()), SIGKILL);
        gpsfake.waitForFinished(5000);
    };
    struct AtEnd {
        std::function<void()> run;
        ~AtEnd() { run(); }
    } atEnd{endFeed};
    QTcpServer server;
    QPointer<QTcpSocket> client;
    PositionSettings settings;
    settings.source = PositionSource(source);
    // A minute of fixes: time enough for a daemon under load to find the device first.
    const QByteArray log = boatLog(60);
    if (settings.source == PositionSource::Gpsd) {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("gpsfake"));
        if (program.isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("gpsd"),
                                              {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")})
                   .isEmpty())
            QSKIP("gpsfake or gpsd is not installed (Debian: gpsd, gpsd-clients): the gpsd path is not tested");
        QFile file(dir.filePath(QStringLiteral("boat.nmea")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(log) == log.size());
        file.close();
        const int port = 29000 + int(QCoreApplication::applicationPid() % 900);
        // Once through, a sentence every 0.1 s: the boat moves east for about twelve seconds.
        gpsfake.start(program, {QStringLiteral("-1"), QStringLiteral("-q"), QStringLiteral("-c"), QStringLiteral("0.1"),
                                QStringLiteral("-P"), QString::number(port), file.fileName()});
        QVERIFY(gpsfake.waitForStarted());
        settings.gpsd = QStringLiteral("127.0.0.1:%1").arg(port);
    } else {
        QVERIFY(server.listen(QHostAddress::LocalHost));
        settings.nmeaTcp = QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
        connect(&server, &QTcpServer::newConnection, this, [&] {
            client = server.nextPendingConnection();
            // Two sentences each 150 ms, then the feed goes quiet (the plotter switched off).
            auto *timer = new QTimer(client);
            auto lines = std::make_shared<QList<QByteArray>>(log.split('\n'));
            connect(timer, &QTimer::timeout, client, [lines, c = client.data(), timer] {
                for (int k = 0; k < 2 && !lines->isEmpty(); ++k)
                    c->write(lines->takeFirst() + '\n');
                if (lines->isEmpty())
                    timer->stop();
            });
            timer->start(150);
        });
    }
    PositionFeed feed;
    QVERIFY(feed.apply(settings, QDateTime::currentDateTimeUtc()));
    OwnPosition *p = feed.position();
    QTRY_VERIFY_WITH_TIMEOUT(p->current().has_value(), 15000);
    const double firstLon = p->current()->lonMinutes;
    QCOMPARE(p->current()->latMinutes, -(54 * 60 + 30.0)); // south positive
    QVERIFY(firstLon >= 615 && firstLon <= 619);
    // The boat moves east with the log.
    QTRY_VERIFY_WITH_TIMEOUT(p->current() && p->current()->lonMinutes >= firstLon + 1.0, 15000);
    QVERIFY(std::fabs(p->last()->speedKnots - 6.0) < 0.1);
    QVERIFY(std::fabs(p->last()->courseDegrees - 90.0) < 0.1);
    // The feed ends (the daemon gone, the plotter's connection closed): lost at once, said so,
    // and no position passed on.
    if (settings.source == PositionSource::Gpsd) {
        endFeed();
    } else {
        QVERIFY(client);
        client->disconnectFromHost();
    }
    // A daemon left silent (its feed gone) is lost after the seconds a fix may lag: those are
    // let pass on the clock the check is given.
    QTRY_VERIFY_WITH_TIMEOUT(
        p->lost()
            || (QTest::qWait(1500),
                p->check(QDateTime::currentDateTimeUtc().addSecs(OwnPosition::LostAfterSeconds + 1)), p->lost()),
        10000);
    QVERIFY(!p->current());
    QVERIFY2(p->statusText().startsWith(QLatin1String("NO FIX")), qPrintable(p->statusText()));
}

void TestOwnPosition::watchPositionsFollowTheBoat()
{
    WatchList list;
    WatchItem follows;
    follows.kind = WatchKind::Position;
    follows.position = QStringLiteral("54N 10E");
    follows.followsBoat = true;
    WatchItem fixed = follows;
    fixed.followsBoat = false;
    list.items << follows << fixed;
    // 3 nm away: stays; 6 nm: moves, the other item never.
    QVERIFY(!followBoat(&list, {600, -3243}, 5));
    QCOMPARE(list.items[0].position, QStringLiteral("54N 10E"));
    QVERIFY(followBoat(&list, {600, -3246}, 5));
    QCOMPARE(list.items[0].position, formatPosition({600, -3246}));
    QCOMPARE(list.items[1].position, QStringLiteral("54N 10E"));
    QVERIFY(list.items[0].describe().contains(QLatin1String("following the boat")));
    // Kept in the file and read back.
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("ORVANE.INI"));
    QVERIFY(saveWatchList(ini, list));
    const WatchList back = loadWatchList(ini);
    QVERIFY(back.items[0].followsBoat && !back.items[1].followsBoat);
}

QTEST_GUILESS_MAIN(TestOwnPosition)
#include "TestOwnPosition.moc"
