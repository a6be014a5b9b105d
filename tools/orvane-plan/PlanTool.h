// The orvane-plan command line.
#pragma once

#include <QStringList>
#include <QTextStream>

namespace orvane {

// Exit status: 0 broadcasts found, 1 none in the window, 2 usage or position error,
// 3 data unreadable, 4 an output file could not be written.
int runPlanTool(const QStringList &arguments, QTextStream &out, QTextStream &err);

} // namespace orvane
