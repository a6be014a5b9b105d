// The service's page: its HTML (every text escaped, folders hidden from other machines), the
// request heads it accepts, and the server on its own thread against clients that misbehave:
// half-open crowds from one address, a slow host holding every place from several addresses,
// heads that never end or never stop, methods it does not serve, HTTP/1.0 and "Connection:
// close", a port already taken, a name that does not resolve, a route that is a FIFO, and a
// service thread too busy to answer anything itself.
#include "CaptureFixtures.h"
#include "WatchHttp.h"
#include "WatchPage.h"
#include "WatchWebServer.h"

#include <QImage>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace orvane;

namespace {

// A fixed moment keeps the expected texts exact. A capture planned 1800 seconds later must show as
// "in 30m00s" with the time 2026-12-15T02:30:00Z.
const QDateTime kNow(QDate(2026, 12, 15), QTime(2, 0), Qt::UTC);

// What a client saw: the bytes, and whether the server closed the connection (and how).
struct Reply {
    QByteArray bytes;
    bool closed = false; // an orderly close
    bool reset = false;  // a reset: whatever was on its way is lost
};

// A client from `from` (any loopback address) that sends `raw` and reads until the server
// closes or `waitMs` pass. Plain sockets: it runs on any thread, with no event loop.
class Client {
public:
    Client(const char *from, quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local = {};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in server = {};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
        m_connected = ::bind(m_fd, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0
                      && ::connect(m_fd, reinterpret_cast<sockaddr *>(&server), sizeof server) == 0;
    }
    ~Client() { ::close(m_fd); }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    bool connected() const { return m_connected; }
    void send(const QByteArray &raw)
    {
        [[maybe_unused]] const auto n = ::send(m_fd, raw.constData(), size_t(raw.size()), MSG_NOSIGNAL);
    }

    // Reads until the server closes, `waitMs` pass, or `enough` says the bytes will do.
    Reply read(int waitMs, const std::function<bool(const QByteArray &)> &enough = {})
    {
        QElapsedTimer timer;
        timer.start();
        // The end of the connection is remembered between calls, so reading again after a close
        // returns at once. `enough` is asked before any waiting, and bytes from an earlier call
        // can already satisfy it.
        while (!m_reply.closed && !m_reply.reset && timer.elapsed() < waitMs && !(enough && enough(m_reply.bytes))) {
            pollfd p{m_fd, POLLIN, 0};
            // The time can run out between the loop's test and this line. A negative timeout would
            // make poll wait without limit, so at least 1 ms is passed. On a timeout or an
            // interrupted call the loop condition decides whether to go on.
            if (::poll(&p, 1, int(std::max<qint64>(1, waitMs - timer.elapsed()))) <= 0)
                continue;
            char buffer[65536];
            // poll has reported something to read, so this does not hold up the deadline. Zero
            // bytes mean the server closed in an orderly way. An error other than ECONNRESET sets
            // neither flag, and the loop then runs until the time is up.
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n > 0)
                m_reply.bytes.append(buffer, n);
            else if (n == 0)
                m_reply.closed = true;
            else if (errno == ECONNRESET)
                m_reply.reset = true;
        }
        // The result holds what has arrived since the connection was opened, not just during this
        // call. A caller can therefore still test how the first answer began after several reads.
        return m_reply;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
    Reply m_reply;
};

// Returns early only when the server closes, so the requests passed here use HTTP/1.0 or
// "Connection: close"; with a connection kept open each call would last the full waitMs. A failed
// connect is not reported and shows as an empty reply.
Reply exchange(quint16 port, const QByteArray &raw, int waitMs, const char *from = "127.0.0.1")
{
    Client c(from, port);
    c.send(raw);
    return c.read(waitMs);
}

// Whole answers in `bytes` (each head with its Content-Length of body; none for HEAD).
int answers(const QByteArray &bytes, bool heads = false)
{
    int n = 0;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype end = bytes.indexOf("\r\n\r\n", pos);
        if (end < 0)
            return n;
        const QByteArray head = bytes.mid(pos, end - pos);
        const qsizetype at = head.indexOf("Content-Length: ");
        // 16 is the length of "Content-Length: ", so the number starts at `at` + 16. An answer to
        // HEAD may state the length of a body that does not follow, so with `heads` the length
        // counts as 0 and the next answer is looked for right after the blank line.
        const qint64 length = heads || at < 0 ? 0 : head.mid(at + 16, head.indexOf("\r\n", at) - at - 16).toLongLong();
        // An answer whose body is cut short is not counted. With the blank line found at 100 and a
        // length of 50, at least 154 bytes must be there: 100, the 4 bytes of the blank line, and
        // the body.
        if (bytes.size() < end + 4 + length)
            return n;
        pos = end + 4 + length;
        ++n;
    }
}

} // namespace

class TestWatchPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void escapesEverything();
    void foldersHidden_data();
    void foldersHidden();
    void requestHeads_data();
    void requestHeads();
    void clients_data();
    void clients();
    void halfOpenCrowdFromOneAddress();
    void slowHostWithManyAddresses();
    void routeThatIsAFifo();
    void answersWhileTheServiceThreadIsBusy();
    void pageForOtherMachinesHidesFolders();
    void cannotListen_data();
    void cannotListen();

private:
    quint16 startServer(WatchWebServer &server, const QString &address);

    QTemporaryDir m_dir;
    std::shared_ptr<WatchPageData> m_data = std::make_shared<WatchPageData>();
    // Not advanced by the cases here, so the page's time stands still. Members are destroyed in
    // reverse order, so the data and the clock outlive m_server, whose thread works with them.
    ManualClock m_clock{kNow};
    WatchWebLimits m_limits;
    std::unique_ptr<WatchWebServer> m_server;
    quint16 m_port = 0;
};

// Asks for port 0, so that the system picks a free one and test runs do not collide. The port is
// then known only from the announced address. Returns 0 if none is announced within 10 seconds,
// which callers must check.
quint16 TestWatchPage::startServer(WatchWebServer &server, const QString &address)
{
    QString url;
    server.onListening = [&](const QString &u) { url = u; };
    server.start(address, 0);
    if (!QTest::qWaitFor([&] { return !url.isEmpty(); }, 10000))
        return 0;
    server.onListening = nullptr;
    return quint16(url.section(QLatin1Char(':'), -1).remove(QLatin1Char('/')).toUInt());
}

void TestWatchPage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QImage image(8, 8, QImage::Format_Grayscale8);
    image.fill(0);
    image.setText(QStringLiteral("StartTime"), QStringLiteral("2026-12-15T02:30:00Z")); // one of ours
    QVERIFY(image.save(m_dir.filePath(QStringLiteral("20261215T0230Z_BOSTON_A.png"))));
    WatchPageSnapshot s;
    s.state = QStringLiteral("Waiting for the next capture");
    s.logTail = QStringList{QStringLiteral("2026-12-15T01:00:00Z saved BOSTON 0030 A: 10 lines -> ") + m_dir.path()
                            + QStringLiteral("/20261215T0030Z_BOSTON_A.png")};
    s.warnings = QStringList{QStringLiteral("Cannot write in the picture folder ") + m_dir.path()
                             + QStringLiteral(": No space left on device")};
    s.pictureDir = m_dir.path();
    m_data->publish(s);
    // Short deadlines, so that the clients that wait for them do not wait long.
    m_limits.connections = 32;
    m_limits.perAddress = 8;
    m_limits.headMs = 1500;
    m_limits.writeMs = 5000;
    m_limits.retryMs = 300;
    m_server = std::make_unique<WatchWebServer>(m_data, m_clock, m_limits);
    m_port = startServer(*m_server, QStringLiteral("127.0.0.1"));
    QVERIFY(m_port > 0);
}

void TestWatchPage::escapesEverything()
{
    PlannedCapture c;
    c.when = kNow.addSecs(1800);
    c.stationName = QStringLiteral("<b>A&B</b>");
    c.contents = QStringLiteral("\"><script>alert(1)</script>");
    WatchPageView view;
    view.now = kNow;
    view.state = QStringLiteral("Waiting <now>");
    view.warnings = {QStringLiteral("No sound <since> now")};
    view.upcoming = {c};
    view.logTail = QStringList{QStringLiteral("saved <img src=x onerror=alert(1)>")};
    view.pictures = {PictureFile{QStringLiteral("20261215T0230Z_SAINT-ÉTIENNE_A.png"), kNow, 10}};
    const QString html = QString::fromUtf8(watchPageHtml(view));
    QVERIFY(!html.contains(QLatin1String("<script>alert")));
    QVERIFY(!html.contains(QLatin1String("<b>A")));
    QVERIFY(!html.contains(QLatin1String("<img src=x")));
    QVERIFY(html.contains(QLatin1String("&lt;b&gt;A&amp;B&lt;/b&gt;")));
    QVERIFY(html.contains(QLatin1String("Waiting &lt;now&gt;")));
    QVERIFY(html.contains(QLatin1String("<p class=\"warning\">No sound &lt;since&gt; now</p>")));
    QVERIFY(
        html.contains(QLatin1String("<span class=\"countdown\" data-when=\"2026-12-15T02:30:00Z\">in 30m00s</span>")));
    QVERIFY2(html.contains(QLatin1String("<img src=\"/pictures/20261215T0230Z_SAINT-%C3%89TIENNE_A.png\"")),
             qPrintable(html));
    // Scripts only from the service itself (the page's policy forbids inline ones).
    QCOMPARE(html.count(QLatin1String("<script")), 1);
    QVERIFY(html.contains(QLatin1String("<script src=\"/countdown.js\"></script>")));
}

void TestWatchPage::foldersHidden_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("shown");
    QTest::addRow("saved picture")
        << "saved BOSTON 0233 X: 900 lines -> /home/sea/Pictures/Radiofax/20261215T0233Z_BOSTON_X.png"
        << "saved BOSTON 0233 X: 900 lines -> 20261215T0233Z_BOSTON_X.png";
    QTest::addRow("start line")
        << "started 2 watch items from /home/sea/.local/share/orvane/ORVANE.INI, pictures in "
           "/home/sea/Pictures/Radiofax, sound /usr/bin/parec --raw, data /usr/share/orvane/DATA"
        << "started 2 watch items from ORVANE.INI, pictures in Radiofax, sound parec --raw, data DATA";
    QTest::addRow("in brackets and quotes")
        << "problem \"every chart covering the route /home/sea/route.txt\": cannot read the route (/home/sea/route.txt)"
        << "problem \"every chart covering the route route.txt\": cannot read the route (route.txt)";
    QTest::addRow("folder with a slash at the end") << "cannot write in the picture folder /mnt/fax/: full"
                                                    << "cannot write in the picture folder fax: full";
    QTest::addRow("no path") << "armed BOSTON 0233 at 02:33, 4235.0 kHz, 120/576"
                             << "armed BOSTON 0233 at 02:33, 4235.0 kHz, 120/576";
    QTest::addRow("a slash inside a word stays") << "HAMBURG/PINNEBERG 0430 SURFACE/WIND"
                                                 << "HAMBURG/PINNEBERG 0430 SURFACE/WIND";
}

void TestWatchPage::foldersHidden()
{
    QFETCH(QString, line);
    QTEST(withoutFolders(line), "shown");
    WatchPageView view;
    view.now = kNow;
    view.logTail = {line};
    view.hideFolders = true;
    QFETCH(QString, shown);
    // Checks the page as well as the function, so that hideFolders is known to reach the log. The
    // page escapes its text, so the "->" of a saved line has to be looked for as "-&gt;".
    QVERIFY(QString::fromUtf8(watchPageHtml(view)).contains(shown.toHtmlEscaped()));
}

void TestWatchPage::requestHeads_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<bool>("keepAlive");
    QTest::addColumn<bool>("hasBody");
    QTest::addRow("HTTP/1.1 stays open") << QByteArray("GET / HTTP/1.1\r\nHost: x\r\n\r\n") << 0 << QByteArray("GET")
                                         << true << false;
    QTest::addRow("Connection: close") << QByteArray("GET / HTTP/1.1\r\nConnection: Keep-Alive, Close\r\n\r\n") << 0
                                       << QByteArray("GET") << false << false;
    QTest::addRow("HTTP/1.0 closes, keep-alive or not")
        << QByteArray("GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n") << 0 << QByteArray("GET") << false << false;
    QTest::addRow("LF alone, empty lines before")
        << QByteArray("\r\n\nHEAD / HTTP/1.1\nHost: x\n\n") << 0 << QByteArray("HEAD") << true << false;
    QTest::addRow("a body by length") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\n") << 0
                                      << QByteArray("POST") << true << true;
    QTest::addRow("a body by encoding") << QByteArray("GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n") << 0
                                        << QByteArray("GET") << true << true;
    QTest::addRow("two lengths") << QByteArray("GET / HTTP/1.1\r\nContent-Length: 0\r\nContent-Length: 5\r\n\r\n")
                                 << 400 << QByteArray() << false << false;
    QTest::addRow("length not a number") << QByteArray("GET / HTTP/1.1\r\nContent-Length: -1\r\n\r\n") << 400
                                         << QByteArray() << false << false;
    QTest::addRow("folded header") << QByteArray("GET / HTTP/1.1\r\nX: a\r\n b\r\n\r\n") << 400 << QByteArray() << false
                                   << false;
    QTest::addRow("space in the target") << QByteArray("GET /a b HTTP/1.1\r\n\r\n") << 400 << QByteArray() << false
                                         << false;
    QTest::addRow("method no token") << QByteArray("G(T / HTTP/1.1\r\n\r\n") << 400 << QByteArray() << false << false;
    QTest::addRow("HTTP/2") << QByteArray("PRI * HTTP/2.0\r\n\r\n") << 505 << QByteArray() << false << false;
    QTest::addRow("not HTTP") << QByteArray("\x01\x02 nothing like HTTP\r\n\r\n") << 400 << QByteArray() << false
                              << false;
}

void TestWatchPage::requestHeads()
{
    QFETCH(QByteArray, head);
    // The end is the position just past the blank line. "GET / HTTP/1.1", "Host: x" and the blank
    // line make 27 bytes, so the answer is 27; with the last byte missing it is -1, meaning that
    // more must be read.
    QCOMPARE(httpHeadEnd(head), head.size());
    QCOMPARE(httpHeadEnd(head.chopped(1)), -1);
    const HttpRequestHead r = parseHttpRequestHead(head);
    QTEST(r.status, "status");
    if (r.status == 0) {
        QTEST(r.method, "method");
        QTEST(r.keepAlive, "keepAlive");
        QTEST(r.hasBody, "hasBody");
    }
}

void TestWatchPage::clients_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("answers");       // whole answers expected
    QTest::addColumn<QByteArray>("status"); // of the last one
    QTest::addColumn<bool>("closed");       // the server closed, in an orderly way, soon
    QTest::addColumn<QByteArray>("has");    // in the bytes
    const QByteArray get = "GET / HTTP/1.1\r\nHost: x\r\n";
    QTest::addRow("keep-alive: two answers, open")
        << QByteArray(get + "\r\n" + "GET /countdown.js HTTP/1.1\r\n\r\n") << 2 << QByteArray("HTTP/1.1 200") << false
        << QByteArray("Connection: keep-alive");
    QTest::addRow("Connection: close") << QByteArray(get + "Connection: close\r\n\r\n") << 1
                                       << QByteArray("HTTP/1.1 200") << true << QByteArray("<h1>Orvane capture</h1>");
    QTest::addRow("HTTP/1.0") << QByteArray("GET / HTTP/1.0\r\n\r\n") << 1 << QByteArray("HTTP/1.1 200") << true
                              << QByteArray("Connection: close");
    QTest::addRow("HEAD: headers only") << QByteArray("HEAD / HTTP/1.1\r\nConnection: close\r\n\r\n") << 1
                                        << QByteArray("HTTP/1.1 200") << true << QByteArray("Content-Type: text/html");
    QTest::addRow("HEAD of a picture") << QByteArray("HEAD /pictures/20261215T0230Z_BOSTON_A.png HTTP/1.0\r\n\r\n") << 1
                                       << QByteArray("HTTP/1.1 200") << true << QByteArray("Content-Type: image/png");
    QTest::addRow("a picture") << QByteArray("GET /pictures/20261215T0230Z_BOSTON_A.png HTTP/1.0\r\n\r\n") << 1
                               << QByteArray("HTTP/1.1 200") << true << QByteArray("\x89PNG");
    QTest::addRow("POST with a body") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc") << 1
                                      << QByteArray("HTTP/1.1 405") << true << QByteArray("Allow: GET, HEAD");
    QTest::addRow("DELETE") << QByteArray("DELETE /pictures/20261215T0230Z_BOSTON_A.png HTTP/1.1\r\n\r\n") << 1
                            << QByteArray("HTTP/1.1 405") << true << QByteArray("Allow: GET, HEAD");
    QTest::addRow("a method nobody knows")
        << QByteArray("BREW / HTTP/1.1\r\n\r\n") << 1 << QByteArray("HTTP/1.1 405") << true << QByteArray();
    QTest::addRow("GET with a body") << QByteArray("GET / HTTP/1.1\r\nContent-Length: 2\r\n\r\nab") << 1
                                     << QByteArray("HTTP/1.1 400") << true << QByteArray();
    QTest::addRow("not HTTP") << QByteArray("\x01\x02 nothing like HTTP\r\n\r\n") << 1 << QByteArray("HTTP/1.1 400")
                              << true << QByteArray();
    QTest::addRow("a path outside") << QByteArray("GET /pictures/..%2F..%2Fetc%2Fpasswd HTTP/1.0\r\n\r\n") << 1
                                    << QByteArray("HTTP/1.1 404") << true << QByteArray();
    // The head never ends: told so when its time is up.
    QTest::addRow("head never ends") << QByteArray(get) << 1 << QByteArray("HTTP/1.1 408") << true << QByteArray();
    QTest::addRow("head never stops") << QByteArray(get + "X-Filler: " + QByteArray(64 * 1024, 'a')) << 1
                                      << QByteArray("HTTP/1.1 431") << true << QByteArray();
}

void TestWatchPage::clients()
{
    QFETCH(QByteArray, raw);
    QFETCH(int, answers);
    QFETCH(QByteArray, status);
    QFETCH(bool, closed);
    QFETCH(QByteArray, has);
    const bool heads = QByteArrayView(raw).startsWith("HEAD");
    // Long enough for the head deadline, short of the idle one after a last answer.
    Client client("127.0.0.1", m_port);
    QVERIFY(client.connected());
    client.send(raw);
    const Reply r = client.read(closed ? 5000 : 800);
    // A server that closes with unread bytes waiting can cause a reset, which may destroy the
    // answer on its way. The rows with a body or an oversized head put this to the test.
    QVERIFY2(!r.reset, r.bytes.left(300).constData());
    // The leading colons are needed: the fetched column of the same name hides the function inside
    // this method.
    QCOMPARE(::answers(r.bytes, heads), answers);
    QVERIFY2(r.bytes.mid(r.bytes.lastIndexOf("HTTP/1.1 ")).startsWith(status), r.bytes.left(300).constData());
    QCOMPARE(r.closed, closed);
    QVERIFY2(r.bytes.contains(has), r.bytes.left(300).constData());
    if (heads)
        QVERIFY(r.bytes.endsWith("\r\n\r\n")); // no body after the head
    QVERIFY(!r.bytes.contains("root:"));
}

void TestWatchPage::halfOpenCrowdFromOneAddress()
{
    // A server of its own, so that no connection of another case counts, with time enough
    // for the steps below before the silent connections' deadline.
    WatchWebLimits limits = m_limits;
    // The silent connections must outlast the steps before their 408 is counted. Reading the 8
    // admitted ones takes 300 ms each, 2400 ms together, which the shared limit of 1500 ms would
    // cut off.
    limits.headMs = 4000;
    WatchWebServer server(m_data, m_clock, limits);
    const quint16 port = startServer(server, QStringLiteral("127.0.0.1"));
    QVERIFY(port > 0);
    // One client opens 200 connections and says nothing.
    std::vector<std::unique_ptr<Client>> crowd;
    for (int i = 0; i < 200; ++i) {
        crowd.push_back(std::make_unique<Client>("127.0.0.1", port));
        // Connecting succeeds even for clients over the limit, because the system completes the
        // handshake before the server turns them away. The refusal shows only in the bytes read
        // later.
        QVERIFY(crowd.back()->connected());
    }
    // Another client gets the page meanwhile.
    const Reply other = exchange(port, "GET / HTTP/1.1\r\nConnection: close\r\n\r\n", 3000, "127.0.0.2");
    QVERIFY2(other.bytes.startsWith("HTTP/1.1 200"), other.bytes.left(100).constData());
    // Those past the first client's share are told to come back later: a 503 they can read,
    // then an orderly close, even when they send their request after all.
    int busy = 0;
    for (auto &c : crowd) {
        const Reply r = c->read(300, [](const QByteArray &b) { return b.contains("\r\n\r\n"); });
        if (!r.bytes.startsWith("HTTP/1.1 503"))
            continue;
        ++busy;
        // Sending after the refusal is the hard part: if the server had simply closed its socket,
        // these bytes would provoke a reset, and the client could lose the 503.
        c->send("GET / HTTP/1.1\r\n\r\n");
        const Reply after = c->read(3000);
        QVERIFY(after.closed && !after.reset);
    }
    QCOMPARE(busy, 200 - limits.perAddress);
    // Its share comes back when the silent ones' time is up (408), and it is let in again.
    int timedOut = 0;
    // Refused clients return at once, still beginning with their 503, and are not counted. Only
    // the 8 that were let in and stayed silent can begin with 408.
    for (auto &c : crowd)
        timedOut += c->read(6000).bytes.startsWith("HTTP/1.1 408") ? 1 : 0;
    QCOMPARE(timedOut, limits.perAddress);
    crowd.clear();
    QVERIFY(exchange(port, "GET / HTTP/1.0\r\n\r\n", 5000).bytes.startsWith("HTTP/1.1 200"));
}

void TestWatchPage::slowHostWithManyAddresses()
{
    // One host on four addresses holds every place at its share of each (8 x 4 = 32), with
    // heads that never end, and opens a new one for each it loses. A reader from a fifth
    // address still gets the page every time.
    WatchWebLimits limits = m_limits;
    limits.headMs = 30000; // the slow heads outlast the test
    WatchWebServer server(m_data, m_clock, limits);
    const quint16 port = startServer(server, QStringLiteral("any"));
    QVERIFY(port > 0);
    const char *const hostAddresses[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
    std::vector<std::unique_ptr<Client>> held[4];
    int refusedReader = 0;
    for (int round = 0; round < 50; ++round) {
        for (int a = 0; a < 4; ++a) {
            auto &mine = held[a];
            // The ones told to go (503, closed) are opened again at once.
            mine.erase(std::remove_if(mine.begin(), mine.end(),
                                      [](const std::unique_ptr<Client> &c) {
                                          const Reply r = c->read(1, [](const QByteArray &b) { return !b.isEmpty(); });
                                          return r.closed || r.reset || !r.bytes.isEmpty();
                                      }),
                       mine.end());
            while (mine.size() < size_t(limits.perAddress)) {
                mine.push_back(std::make_unique<Client>(hostAddresses[a], port));
                QVERIFY(mine.back()->connected());
                mine.back()->send("GET / HTTP/1.1\r\nX-Slow: ");
            }
        }
        const Reply reader = exchange(port, "GET / HTTP/1.1\r\nConnection: close\r\n\r\n", 5000, "127.0.0.9");
        refusedReader += reader.bytes.startsWith("HTTP/1.1 200") ? 0 : 1;
    }
    QCOMPARE(refusedReader, 0);
}

void TestWatchPage::routeThatIsAFifo()
{
    // A watch item's route is a FIFO nobody writes: the page plans the coming captures without
    // waiting for it, on a thread that answers every client.
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("route.txt"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const ScheduleFiles data = testing::captureData();
    auto published = std::make_shared<WatchPageData>();
    WatchPageSnapshot s;
    s.state = QStringLiteral("Waiting for the next capture");
    s.schedule = &data.schedule;
    WatchItem route;
    route.kind = WatchKind::Route;
    route.routeFile = fifo; // not read with the list: the page's plan reads it
    s.list.items << route;
    published->publish(s);
    WatchWebServer server(published, m_clock, m_limits);
    const quint16 port = startServer(server, QStringLiteral("127.0.0.1"));
    QVERIFY(port > 0);
    const Reply r = exchange(port, "GET / HTTP/1.1\r\nConnection: close\r\n\r\n", 5000);
    // Should the page have opened it and waited, a writer comes and lets it go before the end.
    const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0)
        ::close(writer);
    QVERIFY2(r.bytes.startsWith("HTTP/1.1 200"), r.bytes.left(100).constData());
}

void TestWatchPage::answersWhileTheServiceThreadIsBusy()
{
    // This thread stands for the service's, busy reading sound and never returning to its
    // event loop while a client asks for the page.
    std::atomic<bool> done{false};
    // Written by the client thread and read here only after join(), so it needs no lock. `done` is
    // atomic because this thread polls it meanwhile.
    Reply reply;
    std::thread client([&] {
        reply = exchange(m_port, "GET / HTTP/1.1\r\nConnection: close\r\n\r\n", 5000);
        done = true;
    });
    QElapsedTimer timer;
    timer.start();
    // Sleeps without handling events, which is the point: an answer that needed this thread's
    // event loop would not come. The limit is twice the client's own 5 seconds.
    while (!done && timer.elapsed() < 10000)
        QThread::msleep(5);
    client.join();
    QVERIFY2(reply.bytes.startsWith("HTTP/1.1 200"), reply.bytes.left(100).constData());
    QVERIFY(reply.bytes.contains("Waiting for the next capture"));
}

void TestWatchPage::pageForOtherMachinesHidesFolders()
{
    const QByteArray request = "GET / HTTP/1.0\r\n\r\n";
    const QByteArray local = exchange(m_port, request, 5000).bytes;
    QVERIFY(local.contains(m_dir.path().toUtf8() + "/20261215T0030Z_BOSTON_A.png"));
    WatchWebServer any(m_data, m_clock, m_limits);
    const quint16 port = startServer(any, QStringLiteral("any"));
    QVERIFY(port > 0);
    const QByteArray shared = exchange(port, request, 5000).bytes;
    QVERIFY2(shared.contains("A: 10 lines -&gt; 20261215T0030Z_BOSTON_A.png"), shared.constData());
    QVERIFY2(shared.contains("<p class=\"warning\">Cannot write in the picture folder "
                             + QFileInfo(m_dir.path()).fileName().toUtf8() + ": No space"),
             shared.constData());
    QVERIFY(!shared.contains(m_dir.path().toUtf8()));
}

void TestWatchPage::cannotListen_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("why");
    QTest::addRow("port taken") << "127.0.0.1"
                                << "cannot listen on 127.0.0.1:%1 (";
    QTest::addRow("no such host") << "no-such-host.invalid"
                                  << "cannot find the address no-such-host.invalid (";
}

void TestWatchPage::cannotListen()
{
    QFETCH(QString, address);
    QFETCH(QString, why);
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost));
    const quint16 port = taken.serverPort();
    WatchWebServer server(m_data, m_clock, m_limits);
    QStringList failed;
    QString url;
    server.onFailed = [&](const QString &w) { failed << w; };
    server.onListening = [&](const QString &u) { url = u; };
    server.start(address, port);
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 10000);
    QVERIFY2(failed[0].startsWith(why.contains(QLatin1String("%1")) ? why.arg(port) : why), qPrintable(failed[0]));
    // Told once; tried again until it can listen.
    taken.close();
    if (address == QLatin1String("127.0.0.1")) {
        // With the port free again the server must get it by its own retry, since start() is not
        // called a second time.
        QTRY_COMPARE_WITH_TIMEOUT(url, QStringLiteral("http://127.0.0.1:%1/").arg(port), 10000);
        QVERIFY(exchange(port, "GET / HTTP/1.0\r\n\r\n", 5000).bytes.startsWith("HTTP/1.1 200"));
    } else {
        // Four retry intervals, 1200 ms, leave room for several failed attempts. The count after
        // this must still be 1, so repeated failures are not reported again.
        QTest::qWait(4 * m_limits.retryMs);
        QVERIFY(url.isEmpty());
    }
    QCOMPARE(failed.size(), 1);
}

QTEST_GUILESS_MAIN(TestWatchPage)
#include "TestWatchPage.moc"
