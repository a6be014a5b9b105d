// `orvane-fax watch`: the capture service's command line.
#pragma once

#include <QStringList>
#include <QTextStream>

namespace orvane {

// Runs until SIGTERM, SIGINT or SIGHUP; needs a QCoreApplication. Exit status 0 after a clean
// stop, 1 when the sound input ended, 2 for a usage error, 3 when the service cannot start
// (data, input, another program on the watch list). A page that cannot listen and a picture
// folder that cannot be written are logged and tried again, not fatal.
int runWatchCommand(const QStringList &arguments, QTextStream &out, QTextStream &err);

} // namespace orvane
