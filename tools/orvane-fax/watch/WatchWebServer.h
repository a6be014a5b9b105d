// The service's read-only web page, served on a thread of its own so that no client, however
// many or slow, delays the thread that reads the sound. GET and HEAD of three kinds of path:
// the page, its script, and a picture by a name the folder's own listing gives (so no request
// reaches a file outside it). Every connection has a deadline for its request and for taking
// its answer; one address holds only a few of the connections, and those turned away are told
// so (503) before the connection is closed.
#pragma once

#include "CaptureParts.h"
#include "WatchPage.h"

#include <QObject>
#include <QThread>

#include <functional>
#include <memory>

namespace orvane {

struct WatchWebLimits {
    int connections = 32;   // open at once
    int perAddress = 8;     // open at once from one address (an IPv6 /64 is one address)
    int headMs = 10000;     // for a request's head to come whole, and for an idle connection
    int writeMs = 60000;    // for an answer to be taken by the client
    int retryMs = 60000;    // a page that cannot listen tries again after this
    int pageCacheMs = 1000; // the page is made at most this often, however many ask
};

class WatchWebServer : public QObject {
public:
    // `data`: what the service publishes; `clock`: the service's clock (read on the page's
    // thread, so it must be safe there: the system clock with a fixed offset is).
    WatchWebServer(std::shared_ptr<const WatchPageData> data, const Clock &clock, WatchWebLimits limits = {},
                   QObject *parent = nullptr);
    ~WatchWebServer() override;

    // Starts the page's thread, which finds `address` ("any"; empty: 127.0.0.1; an address or a
    // host name) and listens on `port` (0: any free one). What came of it is told on this object's
    // thread: onListening with the page's URL, or onFailed with why (once; it tries again
    // every retryMs, telling onListening when it can).
    void start(const QString &address, quint16 port);

    std::function<void(const QString &url)> onListening;
    std::function<void(const QString &why)> onFailed;

    class Worker;

private:
    QThread m_thread;
    Worker *m_worker = nullptr; // lives on m_thread
};

} // namespace orvane
