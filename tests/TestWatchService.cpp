// The capture service as a process: the disk limit at start, a read-only page that turns
// away ../ paths, huge headers and crowds and keeps running, the page rendered by a real
// browser with its gallery and live countdowns, and SIGTERM in the middle of a capture.
#include "FaxDecoder.h"
#include "FaxEncoder.h"
#include "FaxImage.h"
#include "FaxTestCharts.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

constexpr int kRate = 8000;
const char *const kService = ORVANE_BINARY_DIR "/tools/orvane-fax/orvane-fax";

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
    void inputEndStopsTheService();
    void cleanupTestCase();

private:
    QString waitForLine(const QString &pattern, int timeoutMs = 20000);
    QByteArray request(const QByteArray &raw, int timeoutMs = 5000);

    QTemporaryDir m_dir;
    QString m_pictures;
    std::unique_ptr<QProcess> m_service;
    QString m_output;
    quint16 m_port = 0;
};

QString TestWatchService::waitForLine(const QString &pattern, int timeoutMs)
{
    const QRegularExpression re(pattern, QRegularExpression::MultilineOption);
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        m_output += QString::fromUtf8(m_service->readAllStandardOutput());
        const auto m = re.match(m_output);
        if (m.hasMatch())
            return m.captured(0);
        if (timer.elapsed() > timeoutMs || m_service->state() != QProcess::Running)
            return QString();
        m_service->waitForReadyRead(200);
    }
}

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
            const QRegularExpression length(QStringLiteral("Content-Length: (\\d+)"), QRegularExpression::CaseInsensitiveOption);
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
    m_pictures = m_dir.filePath(QStringLiteral("pictures"));
    QVERIFY(QDir().mkpath(m_pictures));
    // The watch list: Boston's surface analyses; margin 1 minute; 10 days or 1 MB of pictures.
    {
        QSettings s(m_dir.filePath(QStringLiteral("ORVANE.INI")), QSettings::IniFormat);
        s.setValue(QStringLiteral("WATCH/margin"), 1);
        s.setValue(QStringLiteral("WATCH/keepdays"), 10);
        s.setValue(QStringLiteral("WATCH/keepmb"), 1);
        s.beginWriteArray(QStringLiteral("WATCHLIST"), 1);
        s.setArrayIndex(0);
        s.setValue(QStringLiteral("kind"), QStringLiteral("contents"));
        s.setValue(QStringLiteral("station"), QStringLiteral("BOSTON"));
        s.setValue(QStringLiteral("contents"), QStringLiteral("SURFACE ANALYSIS"));
        s.endArray();
    }
    // Pictures already there: one past 10 days, three of 400 kB (the oldest beyond 1 MB), a
    // small one, the user's own file, and a link named like a picture that leads outside.
    auto picture = [&](const QString &name, int kilobytes) {
        QImage image(64, 48, QImage::Format_Grayscale8);
        image.fill(200);
        image.setText(QStringLiteral("StartTime"), QStringLiteral("2026-12-01T02:33:00Z")); // one of ours
        QVERIFY(image.save(m_pictures + QLatin1Char('/') + name));
        QFile f(m_pictures + QLatin1Char('/') + name);
        QVERIFY(f.open(QIODevice::Append));
        f.write(QByteArray(kilobytes * 1024, '\0')); // after IEND: still a PNG to a browser
    };
    picture(QStringLiteral("20261120T0233Z_BOSTON-MASSACHUSETTS_OLD.png"), 1);
    picture(QStringLiteral("20261212T0233Z_BOSTON-MASSACHUSETTS_A.png"), 400);
    picture(QStringLiteral("20261213T0233Z_BOSTON-MASSACHUSETTS_B.png"), 400);
    picture(QStringLiteral("20261214T0233Z_BOSTON-MASSACHUSETTS_C.png"), 400);
    picture(QStringLiteral("20261214T1453Z_BOSTON-MASSACHUSETTS_D.png"), 1);
    picture(QStringLiteral("holiday.png"), 10);
    QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("ORVANE.INI")), m_pictures + QStringLiteral("/20261214T2000Z_LINK.png")));

    m_service = std::make_unique<QProcess>();
    m_service->setProcessChannelMode(QProcess::SeparateChannels);
    m_service->start(QString::fromLatin1(kService),
                     {QStringLiteral("watch"), QStringLiteral("--settings"), m_dir.filePath(QStringLiteral("ORVANE.INI")), QStringLiteral("--data"),
                      QStringLiteral(ORVANE_BINARY_DIR "/data"), QStringLiteral("--out"), m_pictures, QStringLiteral("--device"),
                      QStringLiteral("-"), QStringLiteral("--raw"), QString::number(kRate), QStringLiteral("--port"), QStringLiteral("0"),
                      QStringLiteral("--clock"), QStringLiteral("2026-12-15T02:31:50Z")});
    QVERIFY(m_service->waitForStarted());
    const QString web = waitForLine(QStringLiteral("web page at http://127\\.0\\.0\\.1:(\\d+)/"));
    QVERIFY2(!web.isEmpty(), qPrintable(m_output + m_service->readAllStandardError()));
    m_port = quint16(web.section(QLatin1Char(':'), -1).remove(QLatin1Char('/')).toUInt());
    QVERIFY(m_port > 0);
}

void TestWatchService::diskLimitRemovesOldestFirst()
{
    QVERIFY(!waitForLine(QStringLiteral("removed 20261212T0233Z_BOSTON-MASSACHUSETTS_A.png")).isEmpty());
    const QRegularExpression removed(QStringLiteral("removed (\\S+)"));
    QStringList names;
    for (auto it = removed.globalMatch(m_output); it.hasNext();)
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
    QTest::addRow("post") << QByteArray("POST / HTTP/1.1\r\nHost: localhost\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabc");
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
    const QByteArray picture = request("GET /pictures/20261213T0233Z_BOSTON-MASSACHUSETTS_B.png HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    QVERIFY(picture.startsWith("HTTP/1.1 200"));
    QVERIFY(picture.contains("\x89PNG"));
}

void TestWatchService::hugeHeaderAndCrowd()
{
    const QByteArray huge = "GET / HTTP/1.1\r\nHost: localhost\r\nX-Filler: " + QByteArray(4 * 1024 * 1024, 'a') + "\r\n\r\n";
    QVERIFY(!request(huge, 10000).startsWith("HTTP/1.1 200"));

    // Two hundred clients connect at once and say nothing: the ones past the limit are told
    // to come back later.
    std::vector<std::unique_ptr<QTcpSocket>> crowd;
    for (int i = 0; i < 200; ++i) {
        crowd.push_back(std::make_unique<QTcpSocket>());
        crowd.back()->connectToHost(QHostAddress::LocalHost, m_port);
    }
    int busy = 0;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000 && busy < 168) {
        QTest::qWait(100);
        busy = 0;
        for (auto &s : crowd)
            busy += s->peek(12) == "HTTP/1.1 503" ? 1 : 0;
    }
    QVERIFY2(busy >= 168, qPrintable(QString::number(busy))); // all but the 32 let in
    crowd.clear();
    QTest::qWait(300);
    QCOMPARE(m_service->state(), QProcess::Running);
    QVERIFY(request("GET / HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n").startsWith("HTTP/1.1 200"));
}

void TestWatchService::pageInBrowser()
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    QVERIFY2(!chromium.isEmpty(), "chromium is not installed (tools/deps.sh)");
    QTemporaryDir profile;
    const QStringList common{QStringLiteral("--no-sandbox"), QStringLiteral("--headless"), QStringLiteral("--disable-gpu"),
                             QStringLiteral("--no-first-run"), QStringLiteral("--disable-background-networking"),
                             QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                             QStringLiteral("--user-data-dir=") + profile.path(), QStringLiteral("--virtual-time-budget=4000")};
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(m_port);
    QProcess browser;
    browser.start(chromium, common + QStringList{QStringLiteral("--dump-dom"), url});
    QVERIFY(browser.waitForFinished(60000));
    const QString dom = QString::fromUtf8(browser.readAllStandardOutput());
    QVERIFY2(dom.contains(QLatin1String("<h1>Orvane capture</h1>")), qPrintable(QString::fromUtf8(browser.readAllStandardError())));

    // The gallery: the pictures kept, newest first, loaded from the service.
    const QRegularExpression img(QStringLiteral("<img src=\"/pictures/([^\"]+)\""));
    QStringList shown;
    for (auto it = img.globalMatch(dom); it.hasNext();)
        shown << it.next().captured(1);
    QCOMPARE(shown, (QStringList{QStringLiteral("20261214T1453Z_BOSTON-MASSACHUSETTS_D.png"), QStringLiteral("20261214T0233Z_BOSTON-MASSACHUSETTS_C.png"),
                                 QStringLiteral("20261213T0233Z_BOSTON-MASSACHUSETTS_B.png")}));
    // The countdowns, counted by the page's script on the service's clock: the first
    // broadcast (0233) is under a minute and a half away at any moment of this test.
    const QRegularExpression countdown(QStringLiteral("data-when=\"([^\"]+)\">([^<]*)<"));
    auto m = countdown.match(dom);
    QVERIFY(m.hasMatch());
    QCOMPARE(m.captured(1), QStringLiteral("2026-12-15T02:33:00Z"));
    QVERIFY2(QRegularExpression(QStringLiteral("^(now|in [01]m\\d\\ds)$")).match(m.captured(2)).hasMatch(), qPrintable(m.captured(2)));
    QVERIFY(dom.contains(QLatin1String("SURFACE ANALYSIS (PART 1 NE ATLANTIC)")));

    const QString shot = QStringLiteral(ORVANE_BINARY_DIR "/tests/watch-page.png");
    QFile::remove(shot);
    browser.start(chromium, common + QStringList{QStringLiteral("--window-size=1000,900"), QStringLiteral("--screenshot=") + shot, url});
    QVERIFY(browser.waitForFinished(60000));
    QVERIFY(QFile::exists(shot));
}

void TestWatchService::sigtermMidCapture()
{
    // Armed a minute before the 0233 broadcast; the chart comes in on standard input.
    QVERIFY(!waitForLine(QStringLiteral("armed BOSTON, MASSACHUSETTS 0233"), 30000).isEmpty());
    const QImage chart = faxtest::drawTestChart(faxtest::Chart::NorthAtlantic, 1810, 600);
    orvane::FaxEncoderSettings s;
    s.sampleRate = kRate;
    const std::vector<float> signal = orvane::FaxEncoder::encode(s, chart.constBits(), chart.width(), chart.height(), int(chart.bytesPerLine()));
    // The start tone, the phasing and 60 lines of the picture, then the service is stopped.
    orvane::FaxEncoder encoder(s, chart.constBits(), chart.width(), chart.height(), int(chart.bytesPerLine()));
    const std::size_t part = std::size_t(encoder.pictureStartSample()) + std::size_t(kRate) * 30;
    QByteArray pcm(int(part * 2), '\0');
    for (std::size_t i = 0; i < part; ++i) {
        const auto v = qint16(qBound(-32767.0f, signal[i] * 32767.0f, 32767.0f));
        pcm[int(2 * i)] = char(v & 0xff);
        pcm[int(2 * i + 1)] = char((v >> 8) & 0xff);
    }
    m_service->write(pcm);
    QVERIFY2(!waitForLine(QStringLiteral("receiving BOSTON"), 30000).isEmpty(), qPrintable(m_output));
    while (m_service->bytesToWrite() > 0 && m_service->waitForBytesWritten(5000)) {
    }
    QTest::qWait(1000); // the service decodes what it was given
    ::kill(pid_t(m_service->processId()), SIGTERM);
    QVERIFY(m_service->waitForFinished(15000));
    QCOMPARE(m_service->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_service->exitCode(), 0);
    m_output += QString::fromUtf8(m_service->readAllStandardOutput());
    QVERIFY2(m_output.contains(QLatin1String("incomplete (stopped)")), qPrintable(m_output));
    QVERIFY(m_output.contains(QLatin1String(" stopped on a signal")));

    // Dated by its start tone, which came as soon as the capture was armed.
    const QRegularExpressionMatch saved =
        QRegularExpression(QStringLiteral(" saved .* -> (\\S+)$"), QRegularExpression::MultilineOption).match(m_output);
    QVERIFY2(saved.hasMatch(), qPrintable(m_output));
    const QString path = saved.captured(1);
    QCOMPARE(path, m_pictures + QStringLiteral("/20261215T0232Z_BOSTON-MASSACHUSETTS_PRELIMINARY-SURFACE-ANALYSIS.png"));
    const QImage picture(path);
    QVERIFY2(!picture.isNull(), qPrintable(m_output));
    QCOMPARE(picture.text(QLatin1String(orvane::FaxTag::Incomplete)), QStringLiteral("yes"));
    QCOMPARE(picture.width(), 1810);
    QVERIFY2(picture.height() > 20 && picture.height() < 80, qPrintable(QString::number(picture.height())));
    // No temporary file left beside it: B, C, D, the user's own and the new one.
    QCOMPARE(QDir(m_pictures).entryList(QDir::Files | QDir::NoSymLinks | QDir::Hidden).size(), 5);
}

void TestWatchService::inputEndStopsTheService()
{
    // Nothing can be captured without sound: the service says so and ends with status 1, for
    // systemd to start it again.
    QProcess service;
    service.start(QString::fromLatin1(kService),
                  {QStringLiteral("watch"), QStringLiteral("--settings"), m_dir.filePath(QStringLiteral("ORVANE.INI")), QStringLiteral("--data"),
                   QStringLiteral(ORVANE_BINARY_DIR "/data"), QStringLiteral("--out"), m_pictures, QStringLiteral("--device"),
                   QStringLiteral("-"), QStringLiteral("--port"), QStringLiteral("0")});
    QVERIFY(service.waitForStarted());
    service.closeWriteChannel();
    QVERIFY(service.waitForFinished(15000));
    QCOMPARE(service.exitCode(), 1);
    QVERIFY(service.readAllStandardOutput().contains("stopped without sound input"));
}

void TestWatchService::cleanupTestCase()
{
    if (m_service && m_service->state() != QProcess::NotRunning) {
        m_service->kill();
        m_service->waitForFinished(5000);
    }
}

QTEST_MAIN(TestWatchService) // the test chart draws text
#include "TestWatchService.moc"
