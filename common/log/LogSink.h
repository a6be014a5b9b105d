// The program's log: one line per step, error lines counted. The pane that shows it lives in
// the UI library (LogCtrl); the sequences only see this interface, so tests can record lines.
#pragma once

#include <QString>

namespace orvane {

class LogSink {
public:
    virtual ~LogSink();

    // Appends a normal line; with the line end it is followed by "\n\r".
    void AppendLine(const QString &text, bool withLineEnd);
    // Appends an error line (shown in red) and adds 1 to g_errorCount.
    void AppendError(const QString &text, bool withLineEnd);

    // Longest formed line, in characters; a longer one is cut there rather than refused, so that
    // the reader still sees which step it belongs to.
    static constexpr int MaxLineLength = 1023;

    // The line as it is appended: the text, then "\n\r" when asked for, cut to MaxLineLength.
    static QString FormLine(const QString &text, bool withLineEnd);

protected:
    // Adds the formed line at the end of the log; `error` asks for the error colour.
    virtual void insertLine(const QString &line, bool error) = 0;
};

// The five error lines that end a failed run, around `banner` ("!  INSTALL NOT OK  !"), with the
// number of error lines written before them.
void AppendFailureSummary(LogSink &log, const QString &banner);

// The one log of the process, set when a dialog attaches its pane.
extern LogSink *g_log;
// Error lines appended since the running sequence last set it to 0.
extern int g_errorCount;

} // namespace orvane
