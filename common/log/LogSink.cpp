#include "LogSink.h"

namespace orvane {

LogSink *g_log = nullptr;
int g_errorCount = 0;

LogSink::~LogSink() = default;

QString LogSink::FormLine(const QString &text, bool withLineEnd)
{
    QString line = withLineEnd ? text + QStringLiteral("\n\r") : text;
    if (line.size() > MaxLineLength)
        line.truncate(MaxLineLength);
    return line;
}

void LogSink::AppendLine(const QString &text, bool withLineEnd)
{
    insertLine(FormLine(text, withLineEnd), false);
}

void LogSink::AppendError(const QString &text, bool withLineEnd)
{
    insertLine(FormLine(text, withLineEnd), true);
    ++g_errorCount;
}

void AppendFailureSummary(LogSink &log, const QString &banner)
{
    const int errors = g_errorCount;
    log.AppendError(QStringLiteral("\n-----------------------------------"), true);
    log.AppendError(banner, true);
    log.AppendError(QStringLiteral("       %1 x ERROR").arg(errors), true);
    log.AppendError(banner, true);
    log.AppendError(QStringLiteral("-----------------------------------"), true);
}

} // namespace orvane
