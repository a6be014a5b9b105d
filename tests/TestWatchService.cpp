// The capture service as a process: the disk limit at start, a read-only page that turns
// away ../ paths, huge headers and crowds and keeps running, the page rendered by a real
// browser with its gallery and live countdowns, SIGTERM in the middle of a capture and a kill
// that keeps the minute before it; and a table of ways a service can be started and stopped:
// its page's port taken, port 0, an address that does not resolve, a stop signal as its input
// ends, and a second program (service or viewer, with or without a runtime folder) on the same
// watch list; and how a picture in progress is tagged when its input ends, a stop comes with
// it or the terminal closes, and a log whose reader has gone.
#include "FaxDecoder.h"
#include "FaxImage.h"
#include "PictureFolder.h"
#include "ServiceFixture.h"
#include "ViewerWatch.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace servicetest;

// A port nobody listens on now.
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

// A picture of ours in the folder, dated by its name, `kilobytes` long.
void writePicture(const QString &path, int kilobytes)
{
    QImage image(64, 48, QImage::Format_Grayscale8);
    image.fill(200);
    image.setText(QStringLiteral("StartTime"), QStringLiteral("2026-12-01T02:33:00Z")); // one of ours
    QVERIFY(image.save(path));
    QFile f(path);
    QVERIFY(f.open(QIODevice::Append));
    f.write(QByteArray(kilobytes * 1024, '\0')); // after IEND: still a PNG to a browser
}

} // namespace

class TestWatchService : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void diskLimitRemovesOldestFirst();
    void hostileRequests_data();
    void hostileRequests();
    void hugeHeaderAndCrowd();
    void pageInBrowser();
    void sigtermMidCapture();
    void killMidCaptureKeepsTheMinuteBefore();
    void startAndStop_data();
    void startAndStop();
    void oneProgramPerWatchList_data();
    void oneProgramPerWatchList();
    void endingsMidPicture_data();
    void endingsMidPicture();
    void logReaderGone();

private:
    QString waitForLine(const QString &pattern, int timeoutMs = 20000)
    {
        return m_service.waitForLine(pattern, timeoutMs);
    }
    QByteArray request(const QByteArray &raw, int timeoutMs = 5000);

    QTemporaryDir m_dir;
    QString m_pictures;
    Service m_service;
    quint16 m_port = 0;
};

QByteArray TestWatchService::request(const QByteArray &raw, int timeoutMs)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_port);
    if (!socket.waitForConnected(timeoutMs))
        return "no connection";
    socket.write(raw);
    QByteArray reply;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs && socket.state() == QAbstractSocket::ConnectedState) {
        if (socket.waitForReadyRead(200))
            reply += socket.readAll();
        if (reply.contains("\r\n\r\n")) {
            const QRegularExpression length(QStringLiteral("Content-Length: (\\d+)"),
                                            QRegularExpression::CaseInsensitiveOption);
            const auto m = length.match(QString::fromLatin1(reply.left(reply.indexOf("\r\n\r\n"))));
            if (m.hasMatch() && reply.size() - reply.indexOf("\r\n\r\n") - 4 >= m.captured(1).toLongLong())
                break;
        }
    }
    return reply + socket.readAll();
}

void TestWatchService::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The watch lists' locks live below the home: this test's own, for it and its services.
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("home"))));
    qputenv("HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("home"))));
    m_pictures = m_dir.filePath(QStringLiteral("pictures"));
    QVERIFY(QDir().mkpath(m_pictures));
    writeWatchList(m_dir.filePath(QStringLiteral("ORVANE.INI")));
    // Pictures already there: one past 10 days, three of 400 kB (the oldest beyond 1 MB), a
    // small one, the user's own file, and a link named like a picture that leads outside.
    const auto picture = [&](const QString &name, int kilobytes) {
        writePicture(m_pictures + QLatin1Char('/') + name, kilobytes);
    };
    picture(QStringLiteral("20261120T0233Z_BOSTON-MASSACHUSETTS_OLD.png"), 1);
    picture(QStringLiteral("20261212T0233Z_BOSTON-MASSACHUSETTS_A.png"), 400);
    picture(QStringLiteral("20261213T0233Z_BOSTON-MASSACHUSETTS_B.png"), 400);
    picture(QStringLiteral("20261214T0233Z_BOSTON-MASSACHUSETTS_C.png"), 400);
    picture(QStringLiteral("20261214T1453Z_BOSTON-MASSACHUSETTS_D.png"), 1);
    picture(QStringLiteral("holiday.png"), 10);
    QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("ORVANE.INI")),
                        m_pictures + QStringLiteral("/20261214T2000Z_LINK.png")));

    const quint16 port = freePort();
    m_service.start(m_dir.filePath(QStringLiteral("ORVANE.INI")), m_pictures,
                    {QStringLiteral("--port"), QString::number(port)});
    QVERIFY(m_service.process.waitForStarted());
    const QString web = waitForLine(QStringLiteral("web page at http://127\\.0\\.0\\.1:(\\d+)/"));
    QVERIFY2(!web.isEmpty(), qPrintable(m_service.output + m_service.process.readAllStandardError()));
    m_port = quint16(web.section(QLatin1Char(':'), -1).remove(QLatin1Char('/')).toUInt());
    QCOMPARE(m_port, port);
}

void TestWatchService::diskLimitRemovesOldestFirst()
{
    QVERIFY(!waitForLine(QStringLiteral("removed 20261212T0233Z_BOSTON-MASSACHUSETTS_A.png")).isEmpty());
    const QRegularExpression removed(QStringLiteral("removed (\\S+)"));
    QStringList names;
    for (auto it = removed.globalMatch(m_service.output); it.hasNext();)
        names << it.next().captured(1);
    QCOMPARE(names, (QStringList{QStringLiteral("20261120T0233Z_BOSTON-MASSACHUSETTS_OLD.png"),
                                 QStringLiteral("20261212T0233Z_BOSTON-MASSACHUSETTS_A.png")}));
    QCOMPARE(QDir(m_pictures).entryList(QDir::Files | QDir::System).size(), 5); // B, C, D, holiday, the link
}

void TestWatchService::hostileRequests_data()
{
    QTest::addColumn<QByteArray>("raw");
    const QByteArray end = " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
    QTest::addRow("dot-dot") << "GET /pictures/../ORVANE.INI" + end;
    QTest::addRow("encoded dot-dot") << "GET /pictures/..%2FORVANE.INI" + end;
    QTest::addRow("encoded dots") << "GET /pictures/%2e%2e%2fORVANE.INI" + end;
    QTest::addRow("above the root") << "GET /../ORVANE.INI" + end;
    QTest::addRow("absolute path") << "GET /pictures/%2Fetc%2Fpasswd" + end;
    QTest::addRow("link named like a picture") << "GET /pictures/20261214T2000Z_LINK.png" + end;
    QTest::addRow("a name not listed") << "GET /pictures/20261212T0233Z_BOSTON-MASSACHUSETTS_A.png" + end;
    QTest::addRow("post") << QByteArray(
        "POST / HTTP/1.1\r\nHost: localhost\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabc");
    QTest::addRow("delete") << "DELETE /pictures/20261213T0233Z_BOSTON-MASSACHUSETTS_B.png" + end;
    QTest::addRow("garbage") << QByteArray("\x01\x02 nothing like HTTP\r\n\r\n");
}

void TestWatchService::hostileRequests()
{
    QFETCH(QByteArray, raw);
    const QByteArray reply = request(raw);
    QVERIFY2(!reply.startsWith("HTTP/1.1 200"), reply.left(200).constData());
    QVERIFY(!reply.contains("WATCHLIST"));
    QVERIFY(!reply.contains("root:"));
    QVERIFY(QFile::exists(m_pictures + QStringLiteral("/20261213T0233Z_BOSTON-MASSACHUSETTS_B.png")));
    // And the service still answers.
    QVERIFY(request("GET / HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n").startsWith("HTTP/1.1 200"));
    const QByteArray picture = request(
        "GET /pictures/20261213T0233Z_BOSTON-MASSACHUSETTS_B.png HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    QVERIFY(picture.startsWith("HTTP/1.1 200"));
    QVERIFY(picture.contains("\x89PNG"));
}

void TestWatchService::hugeHeaderAndCrowd()
{
    const QByteArray huge =
        "GET / HTTP/1.1\r\nHost: localhost\r\nX-Filler: " + QByteArray(4 * 1024 * 1024, 'a') + "\r\n\r\n";
    QVERIFY(!request(huge, 10000).startsWith("HTTP/1.1 200"));

    // Two hundred clients from one address connect at once and say nothing: the ones past the
    // share one address may hold are told to come back later.
    std::vector<std::unique_ptr<QTcpSocket>> crowd;
    for (int i = 0; i < 200; ++i) {
        crowd.push_back(std::make_unique<QTcpSocket>());
        crowd.back()->connectToHost(QHostAddress::LocalHost, m_port);
    }
    int busy = 0;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000 && busy < 192) {
        QTest::qWait(100);
        busy = 0;
        for (auto &s : crowd)
            busy += s->peek(12) == "HTTP/1.1 503" ? 1 : 0;
    }
    QVERIFY2(busy == 192, qPrintable(QString::number(busy))); // all but the 8 let in
    crowd.clear();
    QTest::qWait(300);
    QCOMPARE(m_service.process.state(), QProcess::Running);
    QVERIFY(request("GET / HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n").startsWith("HTTP/1.1 200"));
}

void TestWatchService::pageInBrowser()
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    QVERIFY2(!chromium.isEmpty(), "chromium is not installed (tools/deps.sh)");
    QTemporaryDir profile;
    const QStringList common{QStringLiteral("--no-sandbox"),
                             QStringLiteral("--headless"),
                             QStringLiteral("--disable-gpu"),
                             QStringLiteral("--no-first-run"),
                             QStringLiteral("--disable-background-networking"),
                             QStringLiteral("--disable-component-update"),
                             QStringLiteral("--disable-sync"),
                             QStringLiteral("--user-data-dir=") + profile.path(),
                             QStringLiteral("--virtual-time-budget=4000")};
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(m_port);
    QProcess browser;
    browser.start(chromium, common + QStringList{QStringLiteral("--dump-dom"), url});
    QVERIFY(browser.waitForFinished(60000));
    const QString dom = QString::fromUtf8(browser.readAllStandardOutput());
    QVERIFY2(dom.contains(QLatin1String("<h1>Orvane capture</h1>")),
             qPrintable(QString::fromUtf8(browser.readAllStandardError())));

    // The gallery: the pictures kept, newest first, loaded from the service.
    const QRegularExpression img(QStringLiteral("<img src=\"/pictures/([^\"]+)\""));
    QStringList shown;
    for (auto it = img.globalMatch(dom); it.hasNext();)
        shown << it.next().captured(1);
    QCOMPARE(shown, (QStringList{QStringLiteral("20261214T1453Z_BOSTON-MASSACHUSETTS_D.png"),
                                 QStringLiteral("20261214T0233Z_BOSTON-MASSACHUSETTS_C.png"),
                                 QStringLiteral("20261213T0233Z_BOSTON-MASSACHUSETTS_B.png")}));
    // The countdowns, counted by the page's script on the service's clock: the first
    // broadcast (0233) is under a minute and a half away at any moment of this test.
    const QRegularExpression countdown(QStringLiteral("data-when=\"([^\"]+)\">([^<]*)<"));
    auto m = countdown.match(dom);
    QVERIFY(m.hasMatch());
    QCOMPARE(m.captured(1), QStringLiteral("2026-12-15T02:33:00Z"));
    QVERIFY2(QRegularExpression(QStringLiteral("^(now|in [01]m\\d\\ds)$")).match(m.captured(2)).hasMatch(),
             qPrintable(m.captured(2)));
    QVERIFY(dom.contains(QLatin1String("SURFACE ANALYSIS (PART 1 NE ATLANTIC)")));

    const QString shot = QStringLiteral(ORVANE_BINARY_DIR "/tests/watch-page.png");
    QFile::remove(shot);
    browser.start(chromium, common
                                + QStringList{QStringLiteral("--window-size=1000,900"),
                                              QStringLiteral("--screenshot=") + shot, url});
    QVERIFY(browser.waitForFinished(60000));
    QVERIFY(QFile::exists(shot));
}

void TestWatchService::sigtermMidCapture()
{
    // Armed a minute before the 0233 broadcast; the chart comes in on standard input: the
    // start tone, the phasing and 30 s (60 lines) of the picture, then the service is stopped.
    QVERIFY(!waitForLine(QStringLiteral("armed BOSTON, MASSACHUSETTS 0233"), 30000).isEmpty());
    m_service.process.write(chartPcm(30));
    QVERIFY2(!waitForLine(QStringLiteral("receiving BOSTON"), 30000).isEmpty(), qPrintable(m_service.output));
    while (m_service.process.bytesToWrite() > 0 && m_service.process.waitForBytesWritten(5000)) { }
    QTest::qWait(1000); // the service decodes what it was given
    m_service.signal(SIGTERM);
    QCOMPARE(m_service.finish(), 0);
    const QString &log = m_service.output;
    QVERIFY2(log.contains(QLatin1String("incomplete (stopped)")), qPrintable(log));
    QVERIFY(log.contains(QLatin1String(" stopped on a signal")));
    // How far the capture came, in the log: the start tone and the phasing as they were heard.
    QVERIFY2(QRegularExpression(
                 QStringLiteral(
                     "^\\S+ start-tone BOSTON, MASSACHUSETTS 0233 PRELIMINARY SURFACE ANALYSIS: start tone at "
                     "02:32:\\d\\d, IOC 576, 120 RPM$"),
                 QRegularExpression::MultilineOption)
                 .match(log)
                 .hasMatch(),
             qPrintable(log));
    QVERIFY2(QRegularExpression(QStringLiteral("^\\S+ phasing BOSTON, MASSACHUSETTS 0233 .*: phasing locked at "
                                               "02:32:\\d\\d, tuned -?\\d+\\.\\d Hz off"),
                                QRegularExpression::MultilineOption)
                 .match(log)
                 .hasMatch(),
             qPrintable(log));

    // Dated by its start tone, which came as soon as the capture was armed.
    const QRegularExpressionMatch saved =
        QRegularExpression(QStringLiteral(" saved .* -> (\\S+)$"), QRegularExpression::MultilineOption).match(log);
    QVERIFY2(saved.hasMatch(), qPrintable(log));
    const QString path = saved.captured(1);
    QCOMPARE(path,
             m_pictures + QStringLiteral("/20261215T0232Z_BOSTON-MASSACHUSETTS_PRELIMINARY-SURFACE-ANALYSIS.png"));
    const QImage picture(path);
    QVERIFY2(!picture.isNull(), qPrintable(log));
    QCOMPARE(picture.text(orvane::tag::Incomplete), QStringLiteral("yes"));
    QCOMPARE(picture.width(), 1810);
    QVERIFY2(picture.height() > 20 && picture.height() < 80, qPrintable(QString::number(picture.height())));
    // No temporary file left beside it: B, C, D, the user's own and the new one.
    QCOMPARE(QDir(m_pictures).entryList(QDir::Files | QDir::NoSymLinks | QDir::Hidden).size(), 5);
}

void TestWatchService::killMidCaptureKeepsTheMinuteBefore()
{
    // 75 s of picture, then SIGKILL, which nothing can catch: the picture so far was saved at
    // its first minute and is there, marked as in progress.
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("ORVANE.INI"));
    writeWatchList(ini);
    Service service;
    service.start(ini, dir.path(), {QStringLiteral("--port"), QStringLiteral("0")});
    QVERIFY(!service.waitForLine(QStringLiteral("armed BOSTON, MASSACHUSETTS 0233"), 30000).isEmpty());
    service.process.write(chartPcm(75));
    QVERIFY2(!service.waitForLine(QStringLiteral("receiving BOSTON"), 30000).isEmpty(), qPrintable(service.output));
    const QString path =
        dir.filePath(QStringLiteral("20261215T0232Z_BOSTON-MASSACHUSETTS_PRELIMINARY-SURFACE-ANALYSIS.png"));
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(path); }, 30000));
    service.signal(SIGKILL);
    QVERIFY(service.process.waitForFinished(5000));
    const QImage picture(path);
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.text(orvane::tag::Ended), QStringLiteral("in progress"));
    QCOMPARE(picture.text(orvane::tag::Incomplete), QStringLiteral("yes"));
    // A minute of lines at 120 a minute, the phasing's lines not among them.
    QVERIFY2(picture.height() >= 110 && picture.height() <= 125, qPrintable(QString::number(picture.height())));
}

void TestWatchService::startAndStop_data()
{
    QTest::addColumn<QString>(
        "page"); // "taken": a port in use; "zero": --port 0; "nowhere": a name that does not resolve
    QTest::addColumn<QString>("ending"); // "signal", "input": standard input closed, "both": closed, then a signal
    QTest::addColumn<QString>("webLine");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("lastLine");
    // The page's trouble is logged, and the captures go on without it.
    QTest::addRow("page's port taken") << "taken"
                                       << "signal"
                                       << "web no page: cannot listen on 127.0.0.1:%1 (" << 0 << "stopped on a signal";
    QTest::addRow("port 0: no page") << "zero"
                                     << "signal"
                                     << "web no page (port 0)" << 0 << "stopped on a signal";
    QTest::addRow("listen address unknown")
        << "nowhere"
        << "signal"
        << "web no page: cannot find the address no-such-host.invalid (" << 0 << "stopped on a signal";
    // Nothing can be captured without sound: status 1, for systemd to start it again...
    QTest::addRow("input ends") << "zero"
                                << "input"
                                << "web no page (port 0)" << 1 << "stopped without sound input";
    // ... but a stop signal that comes with it (systemd stops the recorder too) is a stop.
    QTest::addRow("stop signal as the input ends") << "zero"
                                                   << "both"
                                                   << "web no page (port 0)" << 0 << "stopped on a signal";
}

void TestWatchService::startAndStop()
{
    QFETCH(QString, page);
    QFETCH(QString, ending);
    QFETCH(QString, webLine);
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("ORVANE.INI"));
    writeWatchList(ini);
    QTcpServer taken;
    QStringList args;
    if (page == QLatin1String("taken")) {
        QVERIFY(taken.listen(QHostAddress::LocalHost));
        args << QStringLiteral("--port") << QString::number(taken.serverPort());
        webLine = webLine.arg(taken.serverPort());
    } else if (page == QLatin1String("zero")) {
        args << QStringLiteral("--port") << QStringLiteral("0");
    } else {
        args << QStringLiteral("--listen") << QStringLiteral("no-such-host.invalid") << QStringLiteral("--port")
             << QString::number(freePort());
    }
    Service service;
    service.start(ini, dir.path(), args);
    QVERIFY2(!service.waitForLine(QRegularExpression::escape(webLine)).isEmpty(), qPrintable(service.output));
    // Still running, and planning its captures.
    QVERIFY2(!service.waitForLine(QStringLiteral(" next BOSTON, MASSACHUSETTS 0233 ")).isEmpty(),
             qPrintable(service.output));
    QCOMPARE(service.process.state(), QProcess::Running);
    if (ending != QLatin1String("signal")) {
        service.process.closeWriteChannel();
        QVERIFY(!service.waitForLine(QStringLiteral(" input-ended standard input ended")).isEmpty());
    }
    if (ending != QLatin1String("input"))
        service.signal(SIGTERM);
    QFETCH(int, exitCode);
    const int code = service.finish();
    QVERIFY2(code == exitCode, qPrintable(QStringLiteral("exit %1\n").arg(code) + service.output
                                          + service.process.readAllStandardError()));
    QFETCH(QString, lastLine);
    QVERIFY2(service.output.trimmed().endsWith(lastLine), qPrintable(service.output));
}

void TestWatchService::oneProgramPerWatchList_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("throughLink"); // the second names the list through a link to it
    QTest::addColumn<bool>("noRuntime");   // the second runs without a runtime folder (sudo, su, cron, ssh)
    QTest::addRow("two services") << "service"
                                  << "service" << false << false;
    QTest::addRow("two services, one through a link") << "service"
                                                      << "service" << true << false;
    QTest::addRow("two services, one without a runtime folder") << "service"
                                                                << "service" << false << true;
    QTest::addRow("the viewer, then a service") << "viewer"
                                                << "service" << false << false;
    QTest::addRow("the viewer, then a service without a runtime folder") << "viewer"
                                                                         << "service" << false << true;
    QTest::addRow("a service, then the viewer") << "service"
                                                << "viewer" << false << false;
}

void TestWatchService::oneProgramPerWatchList()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, throughLink);
    QFETCH(bool, noRuntime);
    QTemporaryDir dir, runtime;
    // The first in a session with a runtime folder of its own.
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const auto restore = qScopeGuard([&] {
        if (oldRuntime.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", oldRuntime);
    });
    const QString ini = dir.filePath(QStringLiteral("ORVANE.INI"));
    writeWatchList(ini);
    QVERIFY(QFile::link(QStringLiteral(ORVANE_BINARY_DIR "/data"),
                        dir.filePath(QStringLiteral("data")))); // the viewer's layout
    const QString pictures = dir.filePath(QStringLiteral("pictures"));
    QVERIFY(QDir().mkpath(pictures));
    orvane::setReceivedPictureFolder(ini, pictures); // where the viewer's captures go too
    const QString secondIni = throughLink ? dir.filePath(QStringLiteral("link.ini")) : ini;
    if (throughLink)
        QVERIFY(QFile::link(ini, secondIni));

    const auto viewer = [&](const QString &settings) {
        auto watch = std::make_unique<orvane::ViewerWatch>(dir.path(), settings);
        watch->soundInput = [] { return QStringLiteral("-"); };
        watch->update();
        return watch;
    };
    Service service;
    std::unique_ptr<orvane::ViewerWatch> watch;
    // Its upkeep at the start, on a thread of its own, is over once this one has gone.
    writePicture(pictures + QStringLiteral("/20261119T0233Z_BOSTON-MASSACHUSETTS_FIRST.png"), 1);
    const QString firstUpkeep = QStringLiteral("removed 20261119T0233Z_BOSTON-MASSACHUSETTS_FIRST.png");
    if (first == QLatin1String("service")) {
        service.start(ini, pictures, {QStringLiteral("--port"), QStringLiteral("0")});
        QVERIFY(!service.waitForLine(QStringLiteral(" started ")).isEmpty());
        QVERIFY2(!service.waitForLine(firstUpkeep).isEmpty(), qPrintable(service.output));
    } else {
        watch = viewer(ini);
        QVERIFY(watch->running());
        QTRY_VERIFY_WITH_TIMEOUT(watch->log().join(QLatin1Char('\n')).contains(firstUpkeep), 20000);
    }
    // A picture due for removal by the first one's next upkeep, an hour away: the second
    // must not remove it (nor tune, nor capture).
    const QString old = pictures + QStringLiteral("/20261120T0233Z_BOSTON-MASSACHUSETTS_OLD.png");
    writePicture(old, 1);

    if (second == QLatin1String("service")) {
        Service again;
        if (noRuntime) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            again.process.setProcessEnvironment(env);
        }
        again.start(secondIni, pictures, {QStringLiteral("--port"), QStringLiteral("0")});
        QCOMPARE(again.finish(), 3);
        const QString error = QString::fromUtf8(again.process.readAllStandardError());
        QVERIFY2(error.contains(
                     QStringLiteral("orvane-fax watch: the watch list %1 is captured already by ").arg(secondIni)),
                 qPrintable(error));
        QVERIFY2(again.output.isEmpty(), qPrintable(again.output)); // no start, no upkeep, no capture
    } else {
        const std::unique_ptr<orvane::ViewerWatch> late = viewer(secondIni);
        QVERIFY(!late->running());
        QVERIFY2(late->log().join(QLatin1Char('\n')).contains(QLatin1String("is captured already by")),
                 qPrintable(late->log().join(QLatin1Char('\n'))));
    }
    QVERIFY(QFile::exists(old));
    // The first one still runs on.
    if (watch)
        QVERIFY(watch->running());
    else
        QCOMPARE(service.process.state(), QProcess::Running);
}

void TestWatchService::endingsMidPicture_data()
{
    QTest::addColumn<QString>("ending"); // "input": standard input closed; "both": closed, then SIGTERM; "hup"
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("ended"); // the picture's Ended tag
    QTest::addColumn<QString>("lastLine");
    QTest::addRow("the input ends") << "input" << 1 << "input ended"
                                    << "stopped without sound input";
    QTest::addRow("a stop comes with the input's end") << "both" << 0 << "stopped"
                                                       << "stopped on a signal";
    QTest::addRow("its terminal closes (SIGHUP)") << "hup" << 0 << "stopped"
                                                  << "stopped on a signal";
}

void TestWatchService::endingsMidPicture()
{
    QFETCH(QString, ending);
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("ORVANE.INI"));
    writeWatchList(ini);
    Service service;
    service.start(ini, dir.path(), {QStringLiteral("--port"), QStringLiteral("0")}, QStringLiteral("02:31:59"));
    QVERIFY(!service.waitForLine(QStringLiteral("armed BOSTON, MASSACHUSETTS 0233"), 30000).isEmpty());
    service.process.write(chartPcm(30));
    QVERIFY2(!service.waitForLine(QStringLiteral("receiving BOSTON"), 30000).isEmpty(), qPrintable(service.output));
    while (service.process.bytesToWrite() > 0 && service.process.waitForBytesWritten(5000)) { }
    if (ending == QLatin1String("hup")) {
        QTest::qWait(1000); // the service decodes what it was given
        service.signal(SIGHUP);
    } else {
        service.process.closeWriteChannel();
        QVERIFY(!service.waitForLine(QStringLiteral(" input-ended standard input ended")).isEmpty());
        if (ending == QLatin1String("both"))
            service.signal(SIGTERM);
    }
    QFETCH(int, exitCode);
    const int code = service.finish();
    QVERIFY2(code == exitCode, qPrintable(QStringLiteral("exit %1\n").arg(code) + service.output));
    QFETCH(QString, lastLine);
    QVERIFY2(service.output.trimmed().endsWith(lastLine), qPrintable(service.output));
    const QStringList pictures = QDir(dir.path()).entryList({QStringLiteral("*.png")}, QDir::Files);
    QCOMPARE(pictures.size(), 1);
    const QImage picture(dir.filePath(pictures[0]));
    QFETCH(QString, ended);
    QCOMPARE(picture.text(orvane::tag::Ended), ended);
    QCOMPARE(picture.text(orvane::tag::Incomplete), QStringLiteral("yes"));
}

void TestWatchService::logReaderGone()
{
    // The log read through a pipe whose reader goes (`| head`): the service captures on, its
    // lines go nowhere, and a stop still saves the picture.
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("ORVANE.INI"));
    writeWatchList(ini);
    const QString log = dir.filePath(QStringLiteral("log"));
    QVERIFY(::mkfifo(QFile::encodeName(log).constData(), 0600) == 0);
    int reader = ::open(QFile::encodeName(log).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(reader >= 0);
    Service service;
    service.process.setStandardOutputFile(log);
    service.start(ini, dir.path(), {QStringLiteral("--port"), QStringLiteral("0")}, QStringLiteral("02:31:59"));
    QByteArray seen;
    QVERIFY(QTest::qWaitFor(
        [&] {
            char buffer[4096];
            const ssize_t n = ::read(reader, buffer, sizeof buffer);
            if (n > 0)
                seen.append(buffer, n);
            return seen.contains(" armed BOSTON");
        },
        30000));
    ::close(reader); // head has had its lines
    service.process.write(chartPcm(30));
    while (service.process.bytesToWrite() > 0 && service.process.waitForBytesWritten(5000)) { }
    QTest::qWait(1000); // the service decodes what it was given, logging into the closed pipe
    QCOMPARE(service.process.state(), QProcess::Running);
    service.signal(SIGTERM);
    QCOMPARE(service.finish(), 0);
    const QStringList pictures = QDir(dir.path()).entryList({QStringLiteral("*.png")}, QDir::Files);
    QCOMPARE(pictures.size(), 1);
    QCOMPARE(QImage(dir.filePath(pictures[0])).text(orvane::tag::Ended), QStringLiteral("stopped"));
}

QTEST_MAIN(TestWatchService) // the test chart draws text
#include "TestWatchService.moc"
