// Until the watch command sits in orvane-fax: the same service as a program of its own.
#include "WatchCommand.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return orvane::runWatchCommand(app.arguments().mid(1), out, err);
}
