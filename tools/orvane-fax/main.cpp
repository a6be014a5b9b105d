// orvane-fax: receive radiofax charts from recordings, and make the signal from a picture.
#include "FaxTool.h"
#include "StopSignals.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Ctrl-C, a stop from the system or the terminal closing end a decode with the picture so
    // far saved, and the service with its capture saved; a closed pipe on the output is no stop.
    orvane::installStopSignals();
    QTextStream out(stdout);
    QTextStream err(stderr);
    return orvane::runFaxTool(app.arguments().mid(1), out, err, nullptr, &orvane::stopRequested());
}
