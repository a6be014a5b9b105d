#include "WatchHttp.h"

namespace orvane {
namespace {

bool tokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool token(QByteArrayView s)
{
    if (s.isEmpty())
        return false;
    for (char c : s)
        if (!tokenChar(c))
            return false;
    return true;
}

QByteArrayView trimmed(QByteArrayView s)
{
    while (!s.isEmpty() && (s.front() == ' ' || s.front() == '\t'))
        s = s.sliced(1);
    while (!s.isEmpty() && (s.back() == ' ' || s.back() == '\t'))
        s.chop(1);
    return s;
}

} // namespace

qsizetype httpHeadEnd(QByteArrayView buffer)
{
    qsizetype pos = 0;
    // Empty lines before the request line are passed over, as HTTP asks.
    while (pos < buffer.size() && (buffer[pos] == '\r' || buffer[pos] == '\n'))
        ++pos;
    for (qsizetype i = pos; i < buffer.size(); ++i) {
        if (buffer[i] != '\n')
            continue;
        // A line end followed by an empty line (CR LF or LF).
        if (i + 1 < buffer.size() && buffer[i + 1] == '\n')
            return i + 2;
        if (i + 2 < buffer.size() && buffer[i + 1] == '\r' && buffer[i + 2] == '\n')
            return i + 3;
    }
    return -1;
}

HttpRequestHead parseHttpRequestHead(QByteArrayView head)
{
    HttpRequestHead r;
    r.status = 400;
    QList<QByteArrayView> lines;
    for (qsizetype pos = 0; pos < head.size();) {
        qsizetype lf = head.indexOf('\n', pos);
        if (lf < 0)
            lf = head.size();
        QByteArrayView line = head.sliced(pos, lf - pos);
        if (line.endsWith('\r'))
            line.chop(1);
        pos = lf + 1;
        if (line.isEmpty() && lines.isEmpty())
            continue; // before the request line
        if (line.isEmpty())
            break; // the blank line
        lines << line;
    }
    if (lines.isEmpty())
        return r;

    const QByteArrayView requestLine = lines.first();
    const qsizetype sp1 = requestLine.indexOf(' ');
    const qsizetype sp2 = sp1 < 0 ? -1 : requestLine.indexOf(' ', sp1 + 1);
    if (sp1 <= 0 || sp2 <= sp1 + 1 || requestLine.indexOf(' ', sp2 + 1) >= 0)
        return r;
    const QByteArrayView method = requestLine.first(sp1);
    const QByteArrayView target = requestLine.sliced(sp1 + 1, sp2 - sp1 - 1);
    const QByteArrayView version = requestLine.sliced(sp2 + 1);
    if (!token(method) || method.size() > 32)
        return r;
    for (char c : target)
        if (uchar(c) <= 0x20 || uchar(c) == 0x7f)
            return r;
    if (version == "HTTP/1.1")
        r.minorVersion = 1;
    else if (version == "HTTP/1.0")
        r.minorVersion = 0;
    else if (version.startsWith("HTTP/") && version.size() >= 6 && version[5] >= '0' && version[5] <= '9') {
        r.status = 505;
        return r;
    } else {
        return r;
    }

    bool close = r.minorVersion == 0; // HTTP/1.0: answered and closed, keep-alive or not
    qint64 contentLength = -1;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = lines[i];
        const qsizetype colon = line.indexOf(':');
        // A folded line (starting with a space) or a name that is no token.
        if (colon <= 0 || !token(line.first(colon)))
            return r;
        const QByteArray name = line.first(colon).toByteArray().toLower();
        const QByteArrayView value = trimmed(line.sliced(colon + 1));
        if (name == "connection") {
            for (const QByteArray &option : value.toByteArray().split(','))
                if (trimmed(option).compare("close", Qt::CaseInsensitive) == 0)
                    close = true;
        } else if (name == "content-length") {
            if (value.isEmpty() || value.size() > 18)
                return r;
            qint64 n = 0;
            for (char c : value) {
                if (c < '0' || c > '9')
                    return r;
                n = n * 10 + (c - '0');
            }
            if (contentLength >= 0 && contentLength != n)
                return r; // two lengths: no telling where the body ends
            contentLength = n;
        } else if (name == "transfer-encoding") {
            r.hasBody = true;
        }
    }
    r.hasBody = r.hasBody || contentLength > 0;
    r.method = method.toByteArray();
    r.target = target.toByteArray();
    r.keepAlive = !close;
    r.status = 0;
    return r;
}

QByteArray httpReason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    }
    return "Error";
}

QByteArray httpResponseHead(int status, const HttpHeaders &headers, qint64 contentLength, bool keepAlive)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + httpReason(status) + "\r\n";
    for (const auto &[name, value] : headers)
        out += name + ": " + value + "\r\n";
    out += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    return out;
}

} // namespace orvane
