#include "WatchPage.h"

#include "FrequencyText.h"

#include <QRegularExpression>
#include <QUrl>

namespace orvane {
namespace {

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

} // namespace

void WatchPageData::publish(WatchPageSnapshot snapshot)
{
    auto next = std::make_shared<WatchPageSnapshot>(std::move(snapshot));
    const QMutexLocker lock(&m_mutex);
    next->version = ++m_version;
    m_current = std::move(next);
}

std::shared_ptr<const WatchPageSnapshot> WatchPageData::current() const
{
    const QMutexLocker lock(&m_mutex);
    return m_current;
}

QString withoutFolders(const QString &line)
{
    // A path starts with '/' at the start of the line or after a space, bracket, quote or '='
    // and runs to the next space, comma, closing mark, or colon before a space ("PATH: why").
    static const QRegularExpression path(QStringLiteral("(^|[\\s(\\[=\"'])(/(?:[^\\s,;:)\\]\"']|:(?!\\s|$))*)"));
    QString out;
    qsizetype last = 0;
    for (auto it = path.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(line).mid(last, m.capturedStart(2) - last);
        QString p = m.captured(2);
        while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
            p.chop(1);
        out += p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
        last = m.capturedEnd(2);
    }
    out += QStringView(line).mid(last);
    return out;
}

QByteArray watchPageScript()
{
    return QByteArray(kScript);
}

QByteArray watchPageHtml(const WatchPageView &view)
{
    const QDateTime &now = view.now;
    QString h;
    h += QStringLiteral(
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>Orvane capture</title><style>"
        "body{font-family:sans-serif;margin:1em;background:#f4f6f8;color:#123}"
        "table{border-collapse:collapse;width:100%}td,th{padding:.3em .5em;border-bottom:1px solid "
        "#ccd;text-align:left}"
        ".missed{color:#999}.countdown{font-weight:bold;white-space:nowrap}"
        ".warning{color:#fff;background:#b00020;padding:.4em .6em;font-weight:bold}"
        "#gallery{display:flex;flex-wrap:wrap;gap:1em}figure{margin:0;width:300px}"
        "figure img{width:300px;border:1px solid #99a;background:#fff}figcaption{font-size:.8em;word-break:break-all}"
        "pre{background:#fff;border:1px solid #ccd;padding:.5em;overflow-x:auto;font-size:.8em}"
        "</style></head>\n");
    h += QStringLiteral("<body data-now=\"%1\">\n<h1>Orvane capture</h1>\n").arg(now.toString(Qt::ISODate));
    h += QStringLiteral("<p id=\"state\">%1 &mdash; %2 UTC</p>\n")
             .arg(esc(view.state), now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    for (const QString &w : view.warnings)
        h += QStringLiteral("<p class=\"warning\">%1</p>\n").arg(esc(view.hideFolders ? withoutFolders(w) : w));

    h += QStringLiteral(
        "<h2>Next captures</h2>\n<table id=\"next\"><tr><th>UTC</th><th>Starts</th><th>Station</th><th>Chart</th>"
        "<th>Frequency</th><th>RPM/IOC</th><th></th></tr>\n");
    for (const PlannedCapture &c : view.upcoming) {
        const QString frequency =
            c.frequencyHz > 0 ? frequencyText(c.frequencyHz, c.dialHz, !c.dialRuleKnown) : QStringLiteral("-");
        h += QStringLiteral(
                 "<tr%1><td>%2</td><td><span class=\"countdown\" data-when=\"%3\">%4</span></td><td>%5</td><td>%6</td>"
                 "<td>%7</td><td>%8/%9</td><td>%10</td></tr>\n")
                 .arg(c.missed ? QStringLiteral(" class=\"missed\"") : QString(),
                      c.when.toString(QStringLiteral("HHmm")), c.when.toString(Qt::ISODate), countdownText(now, c.when),
                      esc(c.stationName), esc(c.contents), frequency)
                 .arg(c.rpm)
                 .arg(c.ioc)
                 .arg(c.missed ? esc(QStringLiteral("missed: ") + c.missedReason) : QString());
    }
    if (view.upcoming.isEmpty())
        h += QStringLiteral("<tr><td colspan=\"7\">Nothing watched in the next 24 hours.</td></tr>\n");
    h += QStringLiteral("</table>\n<h2>Last pictures</h2>\n<div id=\"gallery\">\n");
    for (int i = 0; i < view.pictures.size() && i < kPagePictures; ++i) {
        const QString url =
            QStringLiteral("/pictures/") + QString::fromLatin1(QUrl::toPercentEncoding(view.pictures[i].name));
        h += QStringLiteral(
                 "<figure><a href=\"%1\"><img src=\"%1\" alt=\"%2\"></a><figcaption>%2</figcaption></figure>\n")
                 .arg(esc(url), esc(view.pictures[i].name));
    }
    if (view.pictures.isEmpty())
        h += QStringLiteral("<p>No pictures yet.</p>\n");
    h += QStringLiteral("</div>\n<h2>Log</h2>\n<pre id=\"log\">");
    for (const QString &line : view.logTail)
        h += esc(view.hideFolders ? withoutFolders(line) : line) + QLatin1Char('\n');
    h += QStringLiteral("</pre>\n<script src=\"/countdown.js\"></script>\n</body></html>\n");
    return h.toUtf8();
}

} // namespace orvane
