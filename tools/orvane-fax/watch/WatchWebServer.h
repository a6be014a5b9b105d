// The service's read-only web page: next captures with countdowns, the last pictures, the
// state and the log tail. GET only; a picture is served only when it is one of the pictures
// listed in the folder, so no request reaches a file outside it.
#pragma once

#include "CapturePlan.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QTcpServer>

#include <functional>

namespace orvane {

// What the page shows, read afresh for each request.
struct WatchPageSource {
    std::function<QDateTime()> now;
    std::function<QString()> state;
    std::function<QList<PlannedCapture>()> upcoming;
    std::function<QStringList()> logTail;
    QString pictureDir;
};

// The HTML of the page (tested without a server).
QByteArray watchPageHtml(const WatchPageSource &source);

// Accepts at most `limit` connections at once (a busy answer for the rest) and closes any
// connection after `maxSeconds`, so that idle or slow clients cannot hold the service.
class LimitedTcpServer : public QTcpServer {
    Q_OBJECT
public:
    LimitedTcpServer(int limit, int maxSeconds, QObject *parent = nullptr);
    int openConnections() const { return m_open; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    int m_limit;
    int m_maxSeconds;
    int m_open = 0;
};

class WatchWebServer {
public:
    explicit WatchWebServer(WatchPageSource source);
    // The port listened on (a free one for port 0), or 0 with `error`.
    quint16 listen(const QHostAddress &address, quint16 port, QString *error);

private:
    WatchPageSource m_source;
    QHttpServer m_server;
    LimitedTcpServer *m_tcp = nullptr;
};

} // namespace orvane
