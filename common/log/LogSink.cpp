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

} // namespace orvane
