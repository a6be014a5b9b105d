// The capture service's page under load, seen from the thread that reads the sound: that
// thread takes a block of sound every 10 ms (as the recorder delivers it) while 32 clients ask
// for the page of a day's plan (every chart of every station: several hundred rows) as fast as
// they are answered. Measured twice in one run, alternately: with the page on its own thread
// (as the service serves it) and with the page made and sent on the sound thread (as a server
// on the service's event loop would). Prints the longest wait between two blocks of sound in
// each and their ratio. Run: build/bench/bench_watchpage [seconds per round, default 3]
#include "CapturePlan.h"
#include "ScheduleFiles.h"
#include "WatchHttp.h"
#include "WatchPage.h"
#include "WatchWebServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace orvane;

namespace {

constexpr int kClients = 32;

// One client: asks, reads the whole answer, asks again, until told to stop.
void client(quint16 port, const std::atomic<bool> *stop, std::atomic<long> *answers)
{
    while (!*stop) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        timeval t{0, 200000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
            const char request[] = "GET / HTTP/1.0\r\n\r\n";
            [[maybe_unused]] const auto sent = ::send(fd, request, sizeof request - 1, MSG_NOSIGNAL);
            char buffer[65536];
            long got = 0;
            ssize_t n;
            while (!*stop && (n = ::recv(fd, buffer, sizeof buffer, 0)) != 0)
                got += n > 0 ? n : 0;
            if (got > 0)
                ++*answers;
        }
        ::close(fd);
    }
}

// The page made and sent on the calling thread's event loop, one answer per connection.
class PageOnThisThread : public QTcpServer {
public:
    explicit PageOnThisThread(std::shared_ptr<WatchPageData> data)
        : m_data(std::move(data))
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            if (!socket->readAll().contains("\r\n\r\n"))
                return;
            const auto s = m_data->current();
            WatchPageView view;
            view.now = QDateTime::currentDateTimeUtc();
            view.state = s->state;
            view.upcoming = planCaptures(*s->schedule, s->list, view.now, 24);
            const QByteArray html = watchPageHtml(view);
            socket->write(httpResponseHead(200, {}, html.size(), false) + html);
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    std::shared_ptr<WatchPageData> m_data;
};

struct Round {
    qint64 longestGapMs = 0;
    long answers = 0;
};

// Reads "sound" every 10 ms on this thread for `seconds` while the clients ask on `port`.
Round measure(quint16 port, int seconds)
{
    std::atomic<bool> stop{false};
    std::atomic<long> answers{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back(client, port, &stop, &answers);
    Round r;
    QElapsedTimer clock, since;
    clock.start();
    since.start();
    QTimer sound;
    QObject::connect(&sound, &QTimer::timeout, [&] { r.longestGapMs = std::max(r.longestGapMs, since.restart()); });
    sound.start(10);
    while (clock.elapsed() < seconds * 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    stop = true;
    // The clients' last questions are let through before they are joined.
    while (std::any_of(clients.begin(), clients.end(), [](const std::thread &t) { return t.joinable(); })) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        for (std::thread &t : clients)
            if (t.joinable()) {
                t.join();
                break;
            }
    }
    r.answers = answers;
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    ScheduleFiles files;
    QString error;
    if (!files.load(QStringLiteral(ORVANE_BINARY_DIR "/data"), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    WatchPageSnapshot snapshot;
    snapshot.state = QStringLiteral("Waiting for the next capture");
    WatchItem every;
    every.kind = WatchKind::Contents; // every chart of every station
    snapshot.list.items << every;
    snapshot.schedule = &files.schedule;
    const int rows = int(planCaptures(files.schedule, snapshot.list, QDateTime::currentDateTimeUtc(), 24).size());
    auto data = std::make_shared<WatchPageData>();
    data->publish(snapshot);

    SystemClock clock;
    WatchWebServer own(data, clock);
    quint16 ownPort = 0;
    own.onListening = [&](const QString &url) {
        ownPort = quint16(url.section(QLatin1Char(':'), -1).remove(QLatin1Char('/')).toUInt());
    };
    own.start(QStringLiteral("127.0.0.1"), 0);
    while (!ownPort)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    PageOnThisThread here(data);
    here.setListenBacklogSize(256);
    if (!here.listen(QHostAddress::LocalHost)) {
        std::fprintf(stderr, "cannot listen\n");
        return 1;
    }

    std::printf("plan of %d rows, %d clients, %d s per round\n", rows, kClients, seconds);
    Round own1 = measure(ownPort, seconds), here1 = measure(here.serverPort(), seconds);
    Round own2 = measure(ownPort, seconds), here2 = measure(here.serverPort(), seconds);
    const qint64 ownGap = std::max(own1.longestGapMs, own2.longestGapMs),
                 hereGap = std::max(here1.longestGapMs, here2.longestGapMs);
    std::printf("page on its own thread:   longest wait between sound blocks %4lld ms (%ld pages)\n", (long long)ownGap,
                own1.answers + own2.answers);
    std::printf("page on the sound thread: longest wait between sound blocks %4lld ms (%ld pages)\n",
                (long long)hereGap, here1.answers + here2.answers);
    std::printf("ratio (sound thread / own thread): %.1f\n", double(hereGap) / double(std::max<qint64>(1, ownGap)));
    return 0;
}
