#include "WatchWebServer.h"

#include "WatchHttp.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace orvane {
namespace {

// A host name's lookup, done on a thread of its own.
struct NameLookup {
    std::mutex mutex;
    bool done = false;
    QHostAddress address;
    QString error;
};

constexpr qint64 kMaxPictureBytes = 64 * 1024 * 1024;
// A picture goes out in pieces, so that a connection holds little memory however big it is.
constexpr qint64 kChunkBytes = 64 * 1024;
// A connection being closed is read (and the bytes dropped) this long, so that a request
// still coming does not turn the close into a reset that loses the answer.
constexpr int kLingerMs = 2000;
// Turned-away connections lingering at once; past this a crowd is cut off at once.
constexpr int kMaxLingering = 256;

const HttpHeaders &commonHeaders()
{
    static const HttpHeaders headers{
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"},
        {"Content-Security-Policy", "default-src 'none'; img-src 'self'; script-src 'self'; style-src 'unsafe-inline'; "
                                    "base-uri 'none'; form-action 'none'"},
    };
    return headers;
}

// One key per client: an IPv4 address, or the /64 of an IPv6 one (a host may use any of it).
QByteArray addressKey(const QHostAddress &address)
{
    bool v4 = false;
    const quint32 ip4 = address.toIPv4Address(&v4);
    if (v4)
        return QHostAddress(ip4).toString().toLatin1();
    Q_IPV6ADDR ip6 = address.toIPv6Address();
    for (int i = 8; i < 16; ++i)
        ip6[i] = 0;
    return QHostAddress(ip6).toString().toLatin1();
}

// A picture file opened for reading, never through a link; null when it is none.
std::unique_ptr<QFile> openPicture(const QString &dir, const QString &name, qint64 *size)
{
    if (dir.isEmpty() || !isListedPicture(dir, name)) // no folder yet: not the working folder
        return nullptr;
    const QByteArray path = QFile::encodeName(dir + QLatin1Char('/') + name);
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st = {};
    auto file = std::make_unique<QFile>();
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxPictureBytes
        || !file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    *size = st.st_size;
    return file;
}

} // namespace

class WatchWebServer::Worker : public QObject {
public:
    Worker(std::shared_ptr<const WatchPageData> data, const Clock &clock, WatchWebLimits limits)
        : m_data(std::move(data))
        , m_clock(clock)
        , m_limits(limits)
    {
        m_uptime.start();
    }
    ~Worker() override;

    void begin(const QString &address, quint16 port);
    QByteArray page();
    const WatchWebLimits &limits() const { return m_limits; }
    QString pictureDir() const
    {
        const auto snapshot = m_data->current();
        return snapshot ? snapshot->pictureDir : QString();
    }

    // A connection being closed may linger while there are few such; false: close it at once.
    bool startLinger(QObject *connection)
    {
        if (m_lingering >= kMaxLingering)
            return false;
        ++m_lingering;
        connect(connection, &QObject::destroyed, this, [this] { --m_lingering; });
        return true;
    }

    std::function<void(const QString &)> listening;
    std::function<void(const QString &)> failed;

private:
    class Listener;
    void lookUp();
    void listenOn(const QHostAddress &address);
    void fail(const QString &why);
    void accept(qintptr descriptor);
    void makeWayFor(const QByteArray &key);

    std::shared_ptr<const WatchPageData> m_data;
    const Clock &m_clock;
    WatchWebLimits m_limits;
    QString m_address;
    quint16 m_port = 0;
    QTcpServer *m_listener = nullptr;
    bool m_failTold = false;
    bool m_hideFolders = true;
    int m_open = 0;
    int m_lingering = 0;
    QHash<QByteArray, int> m_perAddress;
    // The connections that count, by address key, oldest first.
    QHash<QByteArray, QList<QObject *>> m_byAddress;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QElapsedTimer m_uptime;
    QByteArray m_page;
    quint64 m_pageVersion = 0;
    qint64 m_pageAt = -1;
};

namespace {

// One client connection on the page's thread: requests read one after the other, each
// answered whole before the next is read.
class Connection : public QObject {
public:
    enum class Phase {
        Head,    // waiting for a request's head
        Writing, // an answer going out
        Closing, // the answer sent, the connection being closed
    };

    Connection(WatchWebServer::Worker *worker, QTcpSocket *socket)
        : QObject(worker)
        , m_worker(worker)
        , m_socket(socket)
    {
        m_socket->setParent(this);
        m_deadline.setSingleShot(true);
        connect(m_socket, &QTcpSocket::readyRead, this, [this] { onRead(); });
        connect(m_socket, &QTcpSocket::bytesWritten, this, [this] { onWritten(); });
        connect(m_socket, &QTcpSocket::disconnected, this, [this] { deleteLater(); });
        connect(&m_deadline, &QTimer::timeout, this, [this] { onDeadline(); });
        m_deadline.start(m_worker->limits().headMs);
    }

    ~Connection() override { release(); }

    // Called once, when the connection no longer serves: its place in the limits is given back.
    std::function<void()> onRelease;

    // A client over the limits: told to come back later, then closed.
    void refuse()
    {
        m_deadline.stop();
        m_socket->write(httpResponseHead(503, {{"Retry-After", "10"}}, 0, false));
        m_phase = Phase::Writing;
        m_closeAfter = true;
        m_deadline.start(kLingerMs);
    }

    // Waiting for a request it has not sent whole (idle, or slow on purpose): the kind of
    // connection that can make way for a client of another address.
    bool waitingForHead() const { return m_phase == Phase::Head; }

    // Made way for a client of an address that holds fewer: told to come back later.
    void evict()
    {
        release();
        refuse();
    }

    // No time to linger: the answer is handed to the system and the connection closed.
    void refuseAtOnce()
    {
        m_socket->write(httpResponseHead(503, {{"Retry-After", "10"}}, 0, false));
        m_socket->flush();
        close();
    }

private:
    void onRead()
    {
        m_buffer += m_socket->readAll();
        if (m_phase == Phase::Closing) {
            m_buffer.clear();
            return;
        }
        if (m_phase == Phase::Head)
            readRequests();
        else if (m_buffer.size() > 2 * kMaxHttpHead)
            close(); // requests piling up while an answer is not taken
    }

    void readRequests()
    {
        while (m_phase == Phase::Head) {
            const qsizetype end = httpHeadEnd(m_buffer);
            if (end < 0 || end > kMaxHttpHead) {
                if (end > kMaxHttpHead || m_buffer.size() > kMaxHttpHead)
                    answer(431, "text/plain", "Request head too large\n", false, false);
                return;
            }
            const HttpRequestHead head = parseHttpRequestHead(QByteArrayView(m_buffer).first(end));
            m_buffer.remove(0, end);
            ++m_requests;
            handle(head);
        }
    }

    void handle(const HttpRequestHead &head)
    {
        if (head.status) {
            answer(head.status, "text/plain", httpReason(head.status) + '\n', false, false);
            return;
        }
        const bool isHead = head.method == "HEAD";
        if (head.method != "GET" && !isHead) {
            // Any body it has is not read: the connection ends with the answer.
            answer(405, "text/plain", "Only GET and HEAD\n", false, false, {{"Allow", "GET, HEAD"}});
            return;
        }
        if (head.hasBody) {
            answer(400, "text/plain", "A request with a body\n", false, false);
            return;
        }
        QByteArray path = head.target;
        const qsizetype query = path.indexOf('?');
        if (query >= 0)
            path.truncate(query);
        const bool keep = head.keepAlive;
        if (path == "/") {
            answer(200, "text/html; charset=utf-8", m_worker->page(), keep, isHead);
        } else if (path == "/countdown.js") {
            answer(200, "text/javascript", watchPageScript(), keep, isHead);
        } else if (path.startsWith("/pictures/")) {
            const QString name = QUrl::fromPercentEncoding(path.mid(10));
            qint64 size = 0;
            std::unique_ptr<QFile> file = openPicture(m_worker->pictureDir(), name, &size);
            if (!file) {
                answer(404, "text/plain", "Not found\n", keep, isHead);
                return;
            }
            HttpHeaders headers = commonHeaders();
            headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "image/png"));
            startAnswer(httpResponseHead(200, headers, size, keep), keep);
            if (!isHead) {
                m_file = std::move(file);
                m_fileLeft = size;
            }
            onWritten();
        } else {
            answer(404, "text/plain", "Not found\n", keep, isHead);
        }
    }

    void answer(int status, const QByteArray &type, const QByteArray &body, bool keepAlive, bool isHead,
                const HttpHeaders &extra = {})
    {
        HttpHeaders headers = commonHeaders();
        headers.append(std::pair<QByteArray, QByteArray>("Content-Type", type));
        headers += extra;
        startAnswer(httpResponseHead(status, headers, body.size(), keepAlive) + (isHead ? QByteArray() : body),
                    keepAlive);
    }

    void startAnswer(const QByteArray &bytes, bool keepAlive)
    {
        m_phase = Phase::Writing;
        m_closeAfter = !keepAlive;
        m_socket->write(bytes);
        m_deadline.start(m_worker->limits().writeMs);
    }

    void onWritten()
    {
        if (m_phase != Phase::Writing)
            return;
        // Piece by piece while the client takes them.
        while (m_file && m_fileLeft > 0 && m_socket->bytesToWrite() < 4 * kChunkBytes) {
            const QByteArray chunk = m_file->read(std::min(kChunkBytes, m_fileLeft));
            if (chunk.isEmpty()) { // the file got shorter: the length sent cannot be kept
                m_socket->abort();
                deleteLater();
                return;
            }
            m_fileLeft -= chunk.size();
            m_socket->write(chunk);
        }
        if ((m_file && m_fileLeft > 0) || m_socket->bytesToWrite() > 0)
            return;
        m_file.reset();
        if (m_closeAfter) {
            close();
            return;
        }
        m_phase = Phase::Head;
        m_deadline.start(m_worker->limits().headMs);
        readRequests(); // the next request may be here already
    }

    void onDeadline()
    {
        switch (m_phase) {
        case Phase::Head:
            if (m_buffer.isEmpty() && m_requests > 0)
                close(); // an idle connection after its answers: closed without a word
            else
                answer(408, "text/plain", "Request Timeout\n", false, false);
            return;
        case Phase::Writing:
            if (m_closeAfter && m_file == nullptr && m_socket->bytesToWrite() == 0) {
                close();
                return;
            }
            [[fallthrough]];
        case Phase::Closing:
            m_socket->abort();
            deleteLater();
            return;
        }
    }

    // The answer is out: no more is sent, what still comes is read and dropped for a while (a
    // close with unread bytes would be a reset, and the client could lose the answer).
    void close()
    {
        release();
        m_phase = Phase::Closing;
        m_buffer.clear();
        m_socket->flush();
        if (!m_worker->startLinger(this)) {
            m_socket->abort();
            deleteLater();
            return;
        }
        if (m_socket->bytesToWrite() == 0 && m_socket->socketDescriptor() >= 0)
            ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
        else
            m_socket->disconnectFromHost();
        m_deadline.start(kLingerMs);
    }

    void release()
    {
        if (onRelease)
            std::exchange(onRelease, nullptr)();
    }

    WatchWebServer::Worker *m_worker;
    QTcpSocket *m_socket;
    QTimer m_deadline;
    QByteArray m_buffer;
    Phase m_phase = Phase::Head;
    bool m_closeAfter = false;
    int m_requests = 0;
    std::unique_ptr<QFile> m_file;
    qint64 m_fileLeft = 0;
};

} // namespace

class WatchWebServer::Worker::Listener : public QTcpServer {
public:
    explicit Listener(Worker *worker)
        : QTcpServer(worker)
        , m_worker(worker)
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override { m_worker->accept(descriptor); }

private:
    Worker *m_worker;
};

WatchWebServer::Worker::~Worker()
{
    *m_alive = false; // its connections go after it, with no counts to give back to
}

void WatchWebServer::Worker::begin(const QString &address, quint16 port)
{
    m_address = address;
    m_port = port;
    lookUp();
}

void WatchWebServer::Worker::lookUp()
{
    if (m_address == QLatin1String("any"))
        return listenOn(QHostAddress(QHostAddress::Any));
    if (m_address.isEmpty())
        return listenOn(QHostAddress(QHostAddress::LocalHost));
    const QHostAddress numeric(m_address);
    if (!numeric.isNull())
        return listenOn(numeric);
    // A name: looked up on a thread of its own, so that a slow name server holds nothing up;
    // the answer is fetched from here, so that the lookup outliving the page does no harm.
    auto lookup = std::make_shared<NameLookup>();
    std::thread([lookup, name = QFile::encodeName(m_address)] {
        addrinfo hints = {};
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_ADDRCONFIG;
        addrinfo *found = nullptr;
        const int rc = ::getaddrinfo(name.constData(), nullptr, &hints, &found);
        QHostAddress address;
        if (rc == 0 && found)
            address.setAddress(found->ai_addr);
        if (found)
            ::freeaddrinfo(found);
        const std::lock_guard<std::mutex> lock(lookup->mutex);
        lookup->address = address;
        lookup->error = rc == 0 ? QString() : QString::fromLocal8Bit(::gai_strerror(rc));
        lookup->done = true;
    }).detach();
    auto *poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this, poll, lookup] {
        const std::lock_guard<std::mutex> lock(lookup->mutex);
        if (!lookup->done)
            return;
        poll->deleteLater();
        if (lookup->address.isNull())
            fail(QStringLiteral("cannot find the address %1 (%2)")
                     .arg(m_address, lookup->error.isEmpty() ? QStringLiteral("no address") : lookup->error));
        else
            listenOn(lookup->address);
    });
    poll->start(50);
}

void WatchWebServer::Worker::listenOn(const QHostAddress &address)
{
    auto *listener = new Listener(this);
    // A crowd beyond the kernel's usual queue would be dropped unanswered; queued, it is told "busy".
    listener->setListenBacklogSize(256);
    if (!listener->listen(address, m_port)) {
        const QString why = QStringLiteral("cannot listen on %1:%2 (%3)")
                                .arg(address.toString())
                                .arg(m_port)
                                .arg(listener->errorString());
        delete listener;
        fail(why);
        return;
    }
    m_listener = listener;
    // Only a page for this machine alone shows where its folders are.
    m_hideFolders = !address.isLoopback();
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
                             : address.toString();
    m_failTold = false;
    if (listening)
        listening(QStringLiteral("http://%1:%2/").arg(host).arg(m_listener->serverPort()));
}

void WatchWebServer::Worker::fail(const QString &why)
{
    if (!m_failTold && failed)
        failed(why);
    m_failTold = true;
    QTimer::singleShot(m_limits.retryMs, this, [this] { lookUp(); });
}

void WatchWebServer::Worker::accept(qintptr descriptor)
{
    auto *socket = new QTcpSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(int(descriptor));
        return;
    }
    const QByteArray key = addressKey(socket->peerAddress());
    auto *connection = new Connection(this, socket);
    // Full: a host with several addresses (or many hosts) may hold every place at its share
    // each. The address holding the most makes way with a connection that has not sent its
    // request, so that one that holds fewer, a reader of the page, gets in.
    if (m_open >= m_limits.connections && m_perAddress.value(key) < m_limits.perAddress)
        makeWayFor(key);
    if (m_open >= m_limits.connections || m_perAddress.value(key) >= m_limits.perAddress) {
        if (m_lingering >= kMaxLingering)
            connection->refuseAtOnce();
        else
            connection->refuse();
        return;
    }
    ++m_open;
    ++m_perAddress[key];
    m_byAddress[key].append(connection);
    connection->onRelease = [this, key, connection, alive = m_alive] {
        if (!*alive)
            return;
        --m_open;
        if (--m_perAddress[key] <= 0)
            m_perAddress.remove(key);
        QList<QObject *> &held = m_byAddress[key];
        held.removeOne(connection);
        if (held.isEmpty())
            m_byAddress.remove(key);
    };
}

void WatchWebServer::Worker::makeWayFor(const QByteArray &key)
{
    const int mine = m_perAddress.value(key);
    QByteArray most;
    int held = 0;
    for (auto it = m_perAddress.cbegin(); it != m_perAddress.cend(); ++it)
        if (it.value() > held || (it.value() == held && it.key() < most)) {
            held = it.value();
            most = it.key();
        }
    if (held <= mine + 1)
        return; // no fairer share to be had: the newcomer waits its turn
    for (QObject *c : m_byAddress.value(most)) {
        auto *connection = static_cast<Connection *>(c);
        if (connection->waitingForHead()) {
            connection->evict();
            return;
        }
    }
}

QByteArray WatchWebServer::Worker::page()
{
    const std::shared_ptr<const WatchPageSnapshot> snapshot = m_data->current();
    const quint64 version = snapshot ? snapshot->version : 0;
    const qint64 now = m_uptime.elapsed();
    // However many ask, the page is made at most so often: its plan and folder listing cost.
    if (m_pageAt >= 0 && version == m_pageVersion && now - m_pageAt < m_limits.pageCacheMs)
        return m_page;
    WatchPageView view;
    view.now = m_clock.nowUtc();
    view.hideFolders = m_hideFolders;
    if (snapshot) {
        view.state = snapshot->state;
        view.warnings = snapshot->warnings;
        view.logTail = snapshot->logTail;
        if (snapshot->schedule)
            view.upcoming = planCaptures(*snapshot->schedule, snapshot->list, view.now, 24, nullptr, snapshot->sdrRate);
        if (!snapshot->pictureDir.isEmpty())
            view.pictures = listPictures(snapshot->pictureDir, kPagePictures);
    }
    m_page = watchPageHtml(view);
    m_pageVersion = version;
    m_pageAt = now;
    return m_page;
}

WatchWebServer::WatchWebServer(std::shared_ptr<const WatchPageData> data, const Clock &clock, WatchWebLimits limits,
                               QObject *parent)
    : QObject(parent)
    , m_worker(new Worker(std::move(data), clock, limits))
{
    m_thread.setObjectName(QStringLiteral("watch page"));
    m_worker->moveToThread(&m_thread);
    // Told on this object's thread; dropped when it is gone.
    m_worker->listening = [this](const QString &url) {
        QMetaObject::invokeMethod(
            this,
            [this, url] {
                if (onListening)
                    onListening(url);
            },
            Qt::QueuedConnection);
    };
    m_worker->failed = [this](const QString &why) {
        QMetaObject::invokeMethod(
            this,
            [this, why] {
                if (onFailed)
                    onFailed(why);
            },
            Qt::QueuedConnection);
    };
}

WatchWebServer::~WatchWebServer()
{
    if (m_thread.isRunning()) {
        // Its sockets and timers are ended on their own thread.
        QMetaObject::invokeMethod(
            m_worker, [w = m_worker] { delete w; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    } else {
        delete m_worker;
    }
}

void WatchWebServer::start(const QString &address, quint16 port)
{
    m_thread.start();
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker, address, port] { w->begin(address, port); }, Qt::QueuedConnection);
}

} // namespace orvane
