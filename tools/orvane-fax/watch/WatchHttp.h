// The little HTTP the service's page speaks: a request's head read strictly (GET and HEAD
// without a body are all the page answers), and the head of an answer.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <utility>

namespace orvane {

// Longest request head taken; a longer one is answered 431 and the connection closed.
inline constexpr qsizetype kMaxHttpHead = 16 * 1024;

struct HttpRequestHead {
    int status = 0;         // 0: a request to answer; else the error to answer with (400, 505)
    QByteArray method;      // as sent: "GET", "HEAD", "DELETE"...
    QByteArray target;      // "/pictures/X.png?x", as sent
    int minorVersion = 1;   // HTTP/1.0 or HTTP/1.1
    bool keepAlive = false; // HTTP/1.1 without "Connection: close"
    bool hasBody = false;   // Content-Length above 0 or a Transfer-Encoding
};

// Where the head in `buffer` ends: the index just past its blank line, -1 while it has not all
// come. Empty lines before the request line belong to the head.
qsizetype httpHeadEnd(QByteArrayView buffer);

// The request line and header lines of a head (up to its blank line). Lines end with CR LF or
// LF alone; folded header lines, a method that is no token, a target with spaces or controls
// and a Content-Length that is no number are a bad request (400); a version other than 1.0 or
// 1.1 is 505.
HttpRequestHead parseHttpRequestHead(QByteArrayView head);

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// "HTTP/1.1 <status> <reason>", the headers, Content-Length and Connection, and the blank line.
QByteArray httpResponseHead(int status, const HttpHeaders &headers, qint64 contentLength, bool keepAlive);

// "OK", "Not Found", ... for the statuses the page gives.
QByteArray httpReason(int status);

} // namespace orvane
