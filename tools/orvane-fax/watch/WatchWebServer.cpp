#include "WatchWebServer.h"

#include "PictureFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpServerResponse>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace orvane {
namespace {

constexpr int kGalleryPictures = 12;
constexpr qint64 kMaxPictureBytes = 64 * 1024 * 1024;
// Requests here are short GETs without a body: a client sending more than this over one
// connection gets an error and is cut off, whatever the HTTP parser would put up with.
constexpr qint64 kMaxRequestBytes = 32 * 1024;

QString esc(const QString &s)
{
    return s.toHtmlEscaped();
}

// Updates every countdown each second from the service's clock, and the page each minute.
const char kScript[] = R"(
(function () {
  var skew = Date.parse(document.body.dataset.now) - Date.now();
  function pad(n) { return (n < 10 ? '0' : '') + n; }
  function tick() {
    var now = Date.now() + skew;
    document.querySelectorAll('.countdown').forEach(function (el) {
      var s = Math.round((Date.parse(el.dataset.when) - now) / 1000);
      el.textContent = s <= 0 ? 'now' : s < 3600 ? 'in ' + Math.floor(s / 60) + 'm' + pad(s % 60) + 's'
                                                : 'in ' + Math.floor(s / 3600) + 'h' + pad(Math.floor(s / 60) % 60) + 'm';
    });
  }
  tick();
  setInterval(tick, 1000);
  setTimeout(function () { location.reload(); }, 60000);
})();
)";

QHttpServerResponse withHeaders(QHttpServerResponse response)
{
    response.setHeader("Cache-Control", "no-store");
    response.setHeader("X-Content-Type-Options", "nosniff");
    response.setHeader("Content-Security-Policy",
                       "default-src 'none'; img-src 'self'; script-src 'self'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'");
    return response;
}

} // namespace

QByteArray watchPageHtml(const WatchPageSource &source)
{
    const QDateTime now = source.now();
    QString h;
    h += QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                        "<title>Orvane capture</title><style>"
                        "body{font-family:sans-serif;margin:1em;background:#f4f6f8;color:#123}"
                        "table{border-collapse:collapse;width:100%}td,th{padding:.3em .5em;border-bottom:1px solid #ccd;text-align:left}"
                        ".missed{color:#999}.countdown{font-weight:bold;white-space:nowrap}"
                        "#gallery{display:flex;flex-wrap:wrap;gap:1em}figure{margin:0;width:300px}"
                        "figure img{width:300px;border:1px solid #99a;background:#fff}figcaption{font-size:.8em;word-break:break-all}"
                        "pre{background:#fff;border:1px solid #ccd;padding:.5em;overflow-x:auto;font-size:.8em}"
                        "</style></head>\n");
    h += QStringLiteral("<body data-now=\"%1\">\n<h1>Orvane capture</h1>\n").arg(now.toString(Qt::ISODate));
    h += QStringLiteral("<p id=\"state\">%1 &mdash; %2 UTC</p>\n").arg(esc(source.state()), now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));

    h += QStringLiteral("<h2>Next captures</h2>\n<table id=\"next\"><tr><th>UTC</th><th>Starts</th><th>Station</th><th>Chart</th>"
                        "<th>Frequency</th><th>RPM/IOC</th><th></th></tr>\n");
    const QList<PlannedCapture> next = source.upcoming();
    for (const PlannedCapture &c : next) {
        const QString frequency = c.frequencyHz > 0
            ? QStringLiteral("%1 kHz (dial %2)").arg(c.frequencyHz / 1000.0, 0, 'f', 1).arg(c.dialHz / 1000.0, 0, 'f', 1)
            : QStringLiteral("-");
        h += QStringLiteral("<tr%1><td>%2</td><td><span class=\"countdown\" data-when=\"%3\">%4</span></td><td>%5</td><td>%6</td>"
                            "<td>%7</td><td>%8/%9</td><td>%10</td></tr>\n")
                 .arg(c.missed ? QStringLiteral(" class=\"missed\"") : QString(), c.when.toString(QStringLiteral("HHmm")),
                      c.when.toString(Qt::ISODate), countdownText(now, c.when), esc(c.stationName), esc(c.contents), frequency)
                 .arg(c.rpm)
                 .arg(c.ioc)
                 .arg(c.missed ? esc(QStringLiteral("missed: ") + c.missedReason) : QString());
    }
    if (next.isEmpty())
        h += QStringLiteral("<tr><td colspan=\"7\">Nothing watched in the next 24 hours.</td></tr>\n");
    h += QStringLiteral("</table>\n<h2>Last pictures</h2>\n<div id=\"gallery\">\n");
    const QList<PictureFile> pictures = listPictures(source.pictureDir);
    for (int i = 0; i < pictures.size() && i < kGalleryPictures; ++i) {
        const QString url = QStringLiteral("/pictures/") + QString::fromLatin1(QUrl::toPercentEncoding(pictures[i].name));
        h += QStringLiteral("<figure><a href=\"%1\"><img src=\"%1\" alt=\"%2\"></a><figcaption>%2</figcaption></figure>\n")
                 .arg(esc(url), esc(pictures[i].name));
    }
    if (pictures.isEmpty())
        h += QStringLiteral("<p>No pictures yet.</p>\n");
    h += QStringLiteral("</div>\n<h2>Log</h2>\n<pre id=\"log\">");
    for (const QString &line : source.logTail())
        h += esc(line) + QLatin1Char('\n');
    h += QStringLiteral("</pre>\n<script src=\"/countdown.js\"></script>\n</body></html>\n");
    return h.toUtf8();
}

LimitedTcpServer::LimitedTcpServer(int limit, int maxSeconds, QObject *parent)
    : QTcpServer(parent), m_limit(limit), m_maxSeconds(maxSeconds)
{
}

void LimitedTcpServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    if (m_open >= m_limit) {
        socket->write("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\nRetry-After: 5\r\n\r\n");
        socket->flush(); // a short answer on a fresh socket: out at once
        socket->disconnectFromHost();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(2000, socket, &QObject::deleteLater);
        return;
    }
    ++m_open;
    connect(socket, &QObject::destroyed, this, [this] { --m_open; });
    // Connected before the HTTP server's own handler, so this one sees the bytes first.
    auto received = std::make_shared<qint64>(0);
    connect(socket, &QTcpSocket::readyRead, socket, [socket, received] {
        if (*received > kMaxRequestBytes) {
            socket->readAll(); // already refused: the server never sees the rest
            return;
        }
        *received += socket->bytesAvailable();
        if (*received > kMaxRequestBytes) {
            socket->readAll();
            socket->write("HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
        }
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(m_maxSeconds * 1000, socket, [socket] { socket->abort(); socket->deleteLater(); });
    addPendingConnection(socket);
}

WatchWebServer::WatchWebServer(WatchPageSource source) : m_source(std::move(source))
{
    m_server.route(QStringLiteral("/"), QHttpServerRequest::Method::Get,
                   [this] { return withHeaders(QHttpServerResponse("text/html; charset=utf-8", watchPageHtml(m_source))); });
    m_server.route(QStringLiteral("/countdown.js"), QHttpServerRequest::Method::Get,
                   [] { return withHeaders(QHttpServerResponse("text/javascript", QByteArray(kScript))); });
    m_server.route(QStringLiteral("/pictures/<arg>"), QHttpServerRequest::Method::Get, [this](const QString &arg) {
        // Only a name the folder's own listing gives; never a path built from the request.
        const QString name = QUrl::fromPercentEncoding(arg.toUtf8());
        for (const PictureFile &p : listPictures(m_source.pictureDir)) {
            if (p.name != name)
                continue;
            QFile file(QFileInfo(m_source.pictureDir + QLatin1Char('/') + p.name).absoluteFilePath());
            if (file.size() > kMaxPictureBytes || !file.open(QIODevice::ReadOnly))
                break;
            return withHeaders(QHttpServerResponse("image/png", file.readAll()));
        }
        return withHeaders(QHttpServerResponse(QHttpServerResponder::StatusCode::NotFound));
    });
}

quint16 WatchWebServer::listen(const QHostAddress &address, quint16 port, QString *error)
{
    m_tcp = new LimitedTcpServer(32, 30, &m_server);
    // A crowd beyond the kernel's default queue would be dropped unanswered; queued, it is told "busy".
    m_tcp->setListenBacklogSize(256);
    if (!m_tcp->listen(address, port)) {
        *error = QStringLiteral("cannot listen on %1:%2: %3").arg(address.toString()).arg(port).arg(m_tcp->errorString());
        return 0;
    }
    m_server.bind(m_tcp);
    return m_tcp->serverPort();
}

} // namespace orvane
