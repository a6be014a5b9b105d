// The log pane: a read-only text pane to which the running sequence appends its lines, error
// lines in red.
#pragma once

#include "LogSink.h"

#include <QTextEdit>

namespace orvane {

class LogCtrl : public QTextEdit, public LogSink {
    Q_OBJECT
public:
    explicit LogCtrl(QWidget *parent = nullptr);

    // Makes this pane the program's log (g_log).
    void Attach();

    static QColor ErrorColour() { return QColor(255, 0, 0); }

protected:
    void insertLine(const QString &line, bool error) override;
};

} // namespace orvane
